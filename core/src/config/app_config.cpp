#include "config/app_config.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <optional>
#include <system_error>

#include "config/config_format.h"
#include "error.h"

namespace tdw {

namespace {

constexpr const char* kFileName = "config.json";
constexpr const char* kTempName = ".config.json.tmp";

// Closes a file descriptor when it goes out of scope.
class Fd {
public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  // Close now and report the result (a delayed write error shows here).
  int close() {
    const int rc = ::close(fd_);
    fd_ = -1;
    return rc;
  }

private:
  int fd_;
};

// The whole content of `path`; none when it does not exist.
std::optional<std::string> read_file(const std::filesystem::path& path) {
  Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) {
    if (errno == ENOENT) return std::nullopt;
    throw CoreError::from_errno(errno);
  }
  std::string content;
  char buffer[64 * 1024];
  for (;;) {
    const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw CoreError::from_errno(errno);
    }
    if (n == 0) break;
    content.append(buffer, static_cast<std::size_t>(n));
  }
  return content;
}

AppConfig parse(std::string_view content) {
  json::Result<AppConfig> result = config::from_json(content);
  if (!result) throw CoreError::config("JSON: " + result.error().text());
  AppConfig config = std::move(result).value();
  config.version = 1;
  return config;
}

void write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      throw CoreError::from_errno(errno);
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

// Write `bytes` to `path` (created or truncated) and flush them to storage.
void write_durably(const std::filesystem::path& path, std::string_view bytes) {
  Fd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
  if (fd.get() < 0) throw CoreError::from_errno(errno);
  write_all(fd.get(), bytes);
  if (::fsync(fd.get()) != 0) throw CoreError::from_errno(errno);
  if (fd.close() != 0) throw CoreError::from_errno(errno);
}

// Make a rename inside `dir` durable. File systems that cannot flush a
// directory say so with EINVAL; that is not a failure of the save.
void sync_directory(const std::filesystem::path& dir) {
  Fd fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.get() < 0) throw CoreError::from_errno(errno);
  if (::fsync(fd.get()) != 0 && errno != EINVAL) throw CoreError::from_errno(errno);
}

// One save at a time: concurrent saves would share the temporary file.
std::mutex& save_mutex() {
  static std::mutex mutex;
  return mutex;
}

} // namespace

AppConfig AppConfig::load(const std::filesystem::path& dir) {
  const std::optional<std::string> content = read_file(dir / kFileName);
  if (!content) return AppConfig{};
  return parse(*content);
}

void AppConfig::save(const AppConfig& config, const std::filesystem::path& dir) {
  const std::lock_guard lock(save_mutex());

  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec) throw CoreError::from_io_error(ec);
  const std::filesystem::path final_path = dir / kFileName;
  const std::filesystem::path temp_path = dir / kTempName;

  AppConfig copy = config;
  std::erase_if(copy.devices, [](const auto& entry) { return entry.second.is_default(); });
  for (ServerProfile& server : copy.servers) server.has_api_key = false;
  const std::string bytes = config::to_json(copy);

  // A file that this program cannot read (damaged, or written by hand) holds
  // content the user may still need: keep it rather than replace it.
  if (const std::optional<std::string> existing = read_file(final_path)) parse(*existing);

  write_durably(temp_path, bytes);
  if (::rename(temp_path.c_str(), final_path.c_str()) != 0) throw CoreError::from_errno(errno);
  sync_directory(dir);
}

} // namespace tdw
