#include "config/app_config.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>

#include "config/config_format.h"
#include "error.h"
#include "os/unique_fd.h"
#include "os/atomic_file.h"

namespace tdw {

namespace {

constexpr const char* kFileName = "config.json";

// The whole content of `path`; none when it does not exist.
std::optional<std::string> read_file(const std::filesystem::path& path) {
  os::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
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

// A save that a system call ended names what failed; the text of a file
// that does not read as a configuration stays as loading gives it.
CoreError not_saved(const CoreError& failure) {
  return CoreError::config("Einstellungen nicht gespeichert: " + failure.detail());
}

// One save at a time within the process: the check of the file in place and
// its replacement go together.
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

  const std::filesystem::path final_path = dir / kFileName;
  AppConfig copy = config;
  std::erase_if(copy.devices, [](const auto& entry) { return entry.second.is_default(); });
  for (ServerProfile& server : copy.servers) server.has_api_key = false;
  const std::string bytes = config::to_json(copy);

  std::optional<std::string> existing;
  try {
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (ec) throw CoreError::from_io_error(ec);
    existing = read_file(final_path);
  } catch (const CoreError& e) {
    throw not_saved(e);
  }
  // A file that this program cannot read (damaged, or written by hand) holds
  // content the user may still need: keep it rather than replace it.
  if (existing) parse(*existing);

  try {
    os::replace_file(final_path, bytes, 0666);
  } catch (const CoreError& e) {
    throw not_saved(e);
  }
}

} // namespace tdw
