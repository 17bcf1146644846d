#include "demo/folder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <system_error>
#include <vector>

#include "error.h"

namespace tdw::demo {
namespace fs = std::filesystem;

namespace {

[[noreturn]] void refuse(const fs::path& folder) {
  throw CoreError::config("Der Demo-Ordner „" + folder.string() +
                          "“ ist kein eigener Ordner mit Modus 0700 und wird nicht verwendet");
}

} // namespace

fs::path folder_path() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime != nullptr && runtime[0] == '/') return fs::path(runtime) / "tidewell-demo";
  std::error_code ec;
  fs::path tmp = fs::temp_directory_path(ec);
  if (ec) tmp = "/tmp";
  return tmp / ("tidewell-demo-" + std::to_string(getuid()));
}

void prepare_folder(const fs::path& folder) {
  std::error_code ec;
  if (folder.has_parent_path()) {
    fs::create_directories(folder.parent_path(), ec);
    if (ec) throw CoreError::from_io_error(ec);
  }
  const bool created = ::mkdir(folder.c_str(), 0700) == 0;
  if (!created && errno != EEXIST) throw CoreError::from_errno(errno);
  // The umask may have taken bits from a folder that was just made.
  if (created && ::chmod(folder.c_str(), 0700) != 0) throw CoreError::from_errno(errno);

  struct stat st {};
  if (::lstat(folder.c_str(), &st) != 0) throw CoreError::from_errno(errno);
  if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() || (st.st_mode & 07777) != 0700)
    refuse(folder);
  if (created) return;

  // A leftover of an earlier run: empty it. Removal failures are ignored; the
  // folder is the user's own and nobody else can add to it.
  std::vector<fs::path> leftovers;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    leftovers.push_back(it->path());
  for (const fs::path& leftover : leftovers) {
    std::error_code ignored;
    fs::remove_all(leftover, ignored);
  }
}

fs::path prepare_folder() {
  fs::path folder = folder_path();
  prepare_folder(folder);
  return folder;
}

} // namespace tdw::demo
