#include "handed_record.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <memory>
#include <optional>

#include "owned_fd.h"
#include "process_stat.h"
#include "socket_folders/socket_folders.h"
#include "write_all.h"

namespace tdw::helper {
namespace {

constexpr std::string_view kPrefix = "tdw-ssh-";
constexpr std::string_view kTemporary = ".new";
constexpr std::string_view kStored = "stored";
constexpr std::string_view kTyped = "typed";
constexpr std::string_view kStoredBefore = "stored-before";
constexpr std::string_view kPasswordTyped = "password-typed";

std::string record_name(pid_t pid, std::uint64_t start) {
  return std::string(kPrefix) + std::to_string(pid) + "-" + std::to_string(start);
}

// The ssh a record's name stands for; none for a name of another form.
struct RecordOwner {
  pid_t pid;
  std::uint64_t start;
};
std::optional<RecordOwner> owner_of(std::string_view name) {
  if (!name.starts_with(kPrefix)) return std::nullopt;
  name.remove_prefix(kPrefix.size());
  if (name.ends_with(kTemporary)) name.remove_suffix(kTemporary.size());
  RecordOwner owner{};
  const char* end = name.data() + name.size();
  const auto [dash, pid_error] = std::from_chars(name.data(), end, owner.pid);
  if (pid_error != std::errc() || dash == end || *dash != '-' || owner.pid <= 0) return std::nullopt;
  const auto [last, start_error] = std::from_chars(dash + 1, end, owner.start);
  if (start_error != std::errc() || last != end) return std::nullopt;
  return owner;
}

// Whether `word` is one of the blank-separated `words`.
bool has_word(std::string_view words, std::string_view word) {
  for (std::size_t at = 0; at <= words.size();) {
    const std::size_t blank = std::min(words.find(' ', at), words.size());
    if (words.substr(at, blank - at) == word) return true;
    at = blank + 1;
  }
  return false;
}

Handed parse(std::string_view text) {
  if (!text.ends_with('\n')) return {}; // not written whole
  text.remove_suffix(1);
  const std::string_view last = text.substr(0, text.find(' '));
  Handed handed;
  if (last == kStored) {
    handed.last = Given::StoredPassword;
  } else if (last == kTyped) {
    handed.last = Given::TypedAnswer;
  } else {
    return {};
  }
  handed.stored_password = handed.last == Given::StoredPassword || has_word(text, kStoredBefore);
  handed.typed_password = has_word(text, kPasswordTyped);
  return handed;
}

std::string text_of(const Handed& handed) {
  std::string text(handed.last == Given::StoredPassword ? kStored : kTyped);
  if (handed.stored_password && handed.last != Given::StoredPassword) text += " " + std::string(kStoredBefore);
  if (handed.typed_password) text += " " + std::string(kPasswordTyped);
  return text + "\n";
}

// A record is read only where it is a regular file of its own: never
// through a link, and never a FIFO or device put under its name, whose
// open or read could wait for ever.
Handed read_record(const std::string& path) {
  const OwnedFd file(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  struct stat status {};
  if (!file || ::fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode)) return {};
  std::array<char, 64> bytes{};
  const ssize_t n = ::read(file.get(), bytes.data(), bytes.size());
  return parse(std::string_view(bytes.data(), n > 0 ? static_cast<std::size_t>(n) : 0));
}

// Removes the records of ssh processes that have ended: no process has
// the id any more, or another one, started at another time.
void remove_stale(const std::string& folder) {
  const std::unique_ptr<DIR, int (*)(DIR*)> entries(::opendir(folder.c_str()), ::closedir);
  if (!entries) return;
  while (const dirent* entry = ::readdir(entries.get())) {
    const std::optional<RecordOwner> owner = owner_of(entry->d_name);
    if (!owner) continue;
    const std::optional<ProcessStat> stat = process_stat(owner->pid);
    if (!stat || stat->start != owner->start) ::unlinkat(::dirfd(entries.get()), entry->d_name, 0);
  }
}

} // namespace

HandedRecord HandedRecord::of(std::string_view socket, const CallingSsh& ssh) {
  const std::size_t slash = socket.rfind('/');
  if (ssh.kind() != CallingSsh::Kind::Ssh || !ssh.start_time() || slash == std::string_view::npos) {
    return {{}, {}, {}};
  }
  std::string folder(socket.substr(0, slash == 0 ? 1 : slash));
  if (!socket_folders::isPrivateFolder(folder)) return {{}, {}, {}};
  std::string name = record_name(ssh.pid(), *ssh.start_time());
  const Handed handed = read_record(folder + "/" + name);
  return {std::move(folder), std::move(name), handed};
}

void HandedRecord::note(Given given, bool for_password) const {
  if (folder_.empty() || given == Given::Nothing) return;
  Handed now = handed_;
  now.last = given;
  if (given == Given::StoredPassword) now.stored_password = true;
  if (given == Given::TypedAnswer && for_password) now.typed_password = true;
  remove_stale(folder_);
  const std::string path = folder_ + "/" + name_;
  const std::string temporary = path + std::string(kTemporary);
  {
    // Written as the record is read: whatever lies under the temporary name
    // (a FIFO, whose open would wait for a reader; a link) goes first, and
    // the file is a new regular one of tdw's own, or none.
    ::unlink(temporary.c_str());
    const OwnedFd file(
        ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600));
    if (!file || !write_all(file.get(), text_of(now))) {
      ::unlink(temporary.c_str());
      return;
    }
  }
  // Whole or not at all: the next call reads the old record or the new one.
  if (::rename(temporary.c_str(), path.c_str()) != 0) ::unlink(temporary.c_str());
}

} // namespace tdw::helper
