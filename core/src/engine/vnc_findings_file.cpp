#include "engine/vnc_findings_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <boost/json.hpp>
#include <cerrno>
#include <limits>
#include <optional>
#include <system_error>
#include <utility>

#include "error.h"

namespace tdw::engine {
namespace {

namespace json = boost::json;

constexpr std::int64_t kVersion = 1;
constexpr off_t kMaxBytes = 1 << 20;
constexpr std::string_view kTempFile = ".vnc-ports.json.tmp";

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
  int close() { return ::close(std::exchange(fd_, -1)); }

private:
  int fd_;
};

// A whole number of the given range, or none.
template <class T>
std::optional<T> whole(const json::value* v) {
  if (!v) return std::nullopt;
  std::error_code ec;
  const auto n = v->to_number<std::int64_t>(ec);
  if (ec || !(v->is_int64() || v->is_uint64())) return std::nullopt;
  if (n < static_cast<std::int64_t>(std::numeric_limits<T>::min()) ||
      n > static_cast<std::int64_t>(std::numeric_limits<T>::max())) {
    return std::nullopt;
  }
  return static_cast<T>(n);
}

std::optional<VncFinding> finding_from(const json::value& v) {
  const json::object* o = v.if_object();
  if (!o) return std::nullopt;
  const auto port = whole<Port>(o->if_contains("port"));
  const auto found_at = whole<Time>(o->if_contains("found_at"));
  if (!port || *port == 0 || !found_at) return std::nullopt;
  VncFinding finding{*port, std::nullopt, *found_at};
  if (const json::value* latency = o->if_contains("latency_ms")) {
    finding.latency_ms = whole<std::uint32_t>(latency);
    if (!finding.latency_ms) return std::nullopt;
  }
  return finding;
}

std::optional<DeviceVncFindings> device_from(const json::value& v) {
  const json::object* o = v.if_object();
  if (!o) return std::nullopt;
  const json::value* address = o->if_contains("address");
  const json::value* ports = o->if_contains("ports");
  if (!address || !address->is_string() || !ports || !ports->is_array()) return std::nullopt;
  DeviceVncFindings device{std::string(address->get_string()), {}};
  for (const json::value& p : ports->get_array()) {
    auto finding = finding_from(p);
    if (!finding) return std::nullopt;
    device.ports.push_back(*finding);
  }
  return device;
}

std::optional<std::string> read_small_file(const std::filesystem::path& path) {
  Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
  if (fd.get() < 0) return std::nullopt;
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > kMaxBytes) return std::nullopt;
  std::string content;
  char buffer[16 * 1024];
  for (;;) {
    const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::nullopt;
    }
    if (n == 0) break;
    content.append(buffer, static_cast<std::size_t>(n));
    if (content.size() > static_cast<std::size_t>(kMaxBytes)) return std::nullopt;
  }
  return content;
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

} // namespace

std::string vnc_findings_to_json(const VncFindings& findings) {
  json::object devices;
  for (const auto& [key, device] : findings) {
    json::array ports;
    for (const VncFinding& f : device.ports) {
      json::object port{{"port", f.port}};
      if (f.latency_ms) port["latency_ms"] = *f.latency_ms;
      port["found_at"] = f.found_at;
      ports.emplace_back(std::move(port));
    }
    devices[key] = json::object{{"address", device.address}, {"ports", std::move(ports)}};
  }
  return json::serialize(json::object{{"version", kVersion}, {"devices", std::move(devices)}});
}

VncFindings vnc_findings_from_json(std::string_view text) {
  std::error_code ec;
  const json::value root = json::parse(json::string_view(text.data(), text.size()), ec);
  if (ec || !root.is_object()) return {};
  const json::object& o = root.get_object();
  const auto version = whole<std::int64_t>(o.if_contains("version"));
  const json::value* devices = o.if_contains("devices");
  if (version != kVersion || !devices || !devices->is_object()) return {};
  VncFindings findings;
  for (const auto& [key, value] : devices->get_object()) {
    auto device = device_from(value);
    if (!device) return {};
    findings[std::string(key)] = std::move(*device);
  }
  return findings;
}

VncFindings read_vnc_findings(const std::filesystem::path& dir) {
  const auto text = read_small_file(dir / kVncFindingsFile);
  if (!text) return {};
  return vnc_findings_from_json(*text);
}

void write_vnc_findings(const std::filesystem::path& dir, const VncFindings& findings) {
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec) throw CoreError::from_io_error(ec);
  const std::filesystem::path temp = dir / kTempFile;
  const std::filesystem::path target = dir / kVncFindingsFile;
  const std::string bytes = vnc_findings_to_json(findings);
  try {
    Fd fd(::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (fd.get() < 0) throw CoreError::from_errno(errno);
    // A temporary file left by an older run may carry another mode.
    if (::fchmod(fd.get(), 0600) != 0) throw CoreError::from_errno(errno);
    write_all(fd.get(), bytes);
    if (::fsync(fd.get()) != 0) throw CoreError::from_errno(errno);
    if (fd.close() != 0) throw CoreError::from_errno(errno);
    if (::rename(temp.c_str(), target.c_str()) != 0) throw CoreError::from_errno(errno);
  } catch (const CoreError&) {
    ::unlink(temp.c_str());
    throw;
  }
}

} // namespace tdw::engine
