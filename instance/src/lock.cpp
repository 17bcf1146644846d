#include "instance/lock.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <filesystem>
#include <string_view>
#include <utility>

namespace tdw::instance {
namespace {

constexpr std::string_view kListening = "listening ";
constexpr std::string_view kNoSocket = "nosocket ";
// The word of a holder that has said nothing yet. Its first line is no
// process number, so that no mix of it with another word (a reader may
// meet one while a word is written over it) reads as a word.
constexpr std::string_view kNothingSaid = "-\n";
// The word is two short lines; anything longer is no word of ours.
constexpr std::size_t kMaxWord = 4096;

// Makes the missing folders of the path, each only for this user.
void makeFolders(const std::filesystem::path& folder) {
  if (folder.empty() || folder == folder.root_path()) return;
  struct stat info {};
  if (::stat(folder.c_str(), &info) == 0) return;
  makeFolders(folder.parent_path());
  ::mkdir(folder.c_str(), 0700);
}

bool alive(pid_t pid) { return pid > 0 && (::kill(pid, 0) == 0 || errno == EPERM); }

template <typename Number>
std::optional<Number> number(std::string_view text) {
  Number value{};
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::optional<Holder> parse(std::string_view word) {
  const std::size_t first = word.find('\n');
  if (first == std::string_view::npos) return std::nullopt;
  const auto pid = number<pid_t>(word.substr(0, first));
  std::string_view second = word.substr(first + 1);
  if (!pid || !second.ends_with('\n')) return std::nullopt;
  second.remove_suffix(1);
  if (second.find('\n') != std::string_view::npos) return std::nullopt;
  Holder holder;
  holder.pid = *pid;
  if (second.starts_with(kListening)) {
    holder.socket = std::string(second.substr(kListening.size()));
    if (holder.socket.empty() || holder.socket.front() != '/') return std::nullopt;
    return holder;
  }
  if (second.starts_with(kNoSocket)) {
    const auto error = number<int>(second.substr(kNoSocket.size()));
    if (!error) return std::nullopt;
    holder.state = Holder::State::NoSocket;
    holder.error = *error;
    return holder;
  }
  return std::nullopt;
}

} // namespace

std::optional<Holder> readHolder(const std::string& lock_path) {
  const int fd = ::open(lock_path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return std::nullopt;
  std::string word(kMaxWord + 1, '\0');
  std::size_t got = 0;
  while (got < word.size()) {
    const ssize_t n = ::pread(fd, word.data() + got, word.size() - got, static_cast<off_t>(got));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  ::close(fd);
  if (got > kMaxWord) return std::nullopt;
  word.resize(got);
  auto holder = parse(word);
  if (!holder || !alive(holder->pid)) return std::nullopt;
  return holder;
}

LockAttempt InstanceLock::take(const std::string& path) {
  makeFolders(std::filesystem::path(path).parent_path());
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return {Outcome::Unavailable, std::nullopt, errno};
  int locked;
  do {
    locked = ::flock(fd, LOCK_EX | LOCK_NB);
  } while (locked != 0 && errno == EINTR);
  if (locked != 0) {
    const int error = errno;
    ::close(fd);
    if (error == EWOULDBLOCK) return {Outcome::HeldElsewhere, std::nullopt, 0};
    return {Outcome::Unavailable, std::nullopt, error};
  }
  InstanceLock lock(fd, path);
  lock.write(kNothingSaid);
  return {Outcome::Taken, std::move(lock), 0};
}

InstanceLock::InstanceLock(InstanceLock&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), path_(std::move(other.path_)), keep_(std::exchange(other.keep_, false)) {}

InstanceLock& InstanceLock::operator=(InstanceLock&& other) noexcept {
  if (this != &other) {
    release();
    fd_ = std::exchange(other.fd_, -1);
    path_ = std::move(other.path_);
    keep_ = std::exchange(other.keep_, false);
  }
  return *this;
}

InstanceLock::~InstanceLock() { release(); }

void InstanceLock::release() {
  if (fd_ < 0 || keep_) return;
  write(kNothingSaid);
  ::close(std::exchange(fd_, -1));
}

int InstanceLock::announceListening(const std::string& socket_path) const {
  return write(std::to_string(::getpid()) + "\n" + std::string(kListening) + socket_path + "\n");
}

int InstanceLock::announceNoSocket(int error) const {
  return write(std::to_string(::getpid()) + "\n" + std::string(kNoSocket) + std::to_string(error) + "\n");
}

// Written over the word before, then the file is cut to the word's length:
// neither needs a block the file does not have yet. A reader may meet the
// word half written over the one before. A holder says once what it is,
// over the "-\n" of a lock just taken, and "-\n" goes over that when it
// gives the lock up: such a mix begins with "-", or is the new word's
// beginning without its last line feed, and reads as no word.
int InstanceLock::write(std::string_view word) const {
  if (fd_ < 0) return EBADF;
  std::size_t done = 0;
  while (done < word.size()) {
    const ssize_t n = ::pwrite(fd_, word.data() + done, word.size() - done, static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    if (n == 0) return EIO;
    done += static_cast<std::size_t>(n);
  }
  int cut;
  do {
    cut = ::ftruncate(fd_, static_cast<off_t>(word.size()));
  } while (cut != 0 && errno == EINTR);
  return cut == 0 ? 0 : errno;
}

} // namespace tdw::instance
