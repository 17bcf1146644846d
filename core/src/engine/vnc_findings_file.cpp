/*
 * Converts findings to and from the versioned JSON file and trims them to the writer's limits.
 * Reading is strict: a size-capped read of a regular file that is not a symbolic link, then a
 * parse in which any malformed device or port discards the whole file. Writing first drops devices
 * by age, then keeps the most recently seen ones within a device count and a byte budget,
 * estimated entry by entry from the serialized key and object, and hands the result to
 * os::replace_file.
 */
#include "engine/vnc_findings_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <boost/json.hpp>
#include <cerrno>
#include <limits>
#include <optional>
#include <system_error>
#include <utility>
#include <vector>

#include "error.h"
#include "os/unique_fd.h"
#include "util.h"
#include "os/atomic_file.h"

namespace tdw::engine {
namespace {

namespace json = boost::json;

// A file with any other version reads as holding no findings.
constexpr std::int64_t kVersion = 1;
constexpr off_t kMaxBytes = static_cast<off_t>(kVncFindingsReadLimit);

// A whole number of the given range, or none.
template <class T>
std::optional<T> whole(const json::value* v) {
  if (!v) return std::nullopt;
  std::error_code ec;
  const auto n = v->to_number<std::int64_t>(ec);
  // Only JSON integers count: a number written with a fraction or an exponent is refused even when
  // its value is whole.
  if (ec || !(v->is_int64() || v->is_uint64())) return std::nullopt;
  // A value that T cannot hold is refused, e.g. -1 for an unsigned latency.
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
  // Port 0 is refused like a missing port.
  if (!port || *port == 0 || !found_at) return std::nullopt;
  VncFinding finding{*port, std::nullopt, *found_at};
  if (const json::value* latency = o->if_contains("latency_ms")) {
    finding.latency_ms = whole<std::uint32_t>(latency);
    // A latency that is present but not a whole 32-bit unsigned number fails the whole finding,
    // not just that field.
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
  DeviceVncFindings device{std::string(address->get_string()), {}, 0};
  for (const json::value& p : ports->get_array()) {
    auto finding = finding_from(p);
    // One bad port discards the device, and vnc_findings_from_json then discards the whole file.
    if (!finding) return std::nullopt;
    device.ports.push_back(*finding);
    // Until a "seen_at" is read, the latest found_at stands for it.
    device.seen_at = std::max(device.seen_at, finding->found_at);
  }
  if (const json::value* seen = o->if_contains("seen_at")) {
    const auto seen_at = whole<Time>(seen);
    if (!seen_at) return std::nullopt;
    device.seen_at = *seen_at;
  }
  return device;
}

json::object device_json(const DeviceVncFindings& device) {
  json::array ports;
  for (const VncFinding& f : device.ports) {
    json::object port{{"port", f.port}};
    if (f.latency_ms) port["latency_ms"] = *f.latency_ms;
    port["found_at"] = f.found_at;
    ports.emplace_back(std::move(port));
  }
  // seen_at is always written, so files written here never rely on the found_at fallback.
  return json::object{{"address", device.address}, {"seen_at", device.seen_at}, {"ports", std::move(ports)}};
}

// When the device was last seen: a finding counts as a sighting.
Time last_seen(const DeviceVncFindings& device) {
  Time seen = device.seen_at;
  // A finding newer than seen_at counts as the sighting, e.g. seen_at 100 and a port found at 200
  // give 200.
  for (const VncFinding& f : device.ports) seen = std::max(seen, f.found_at);
  return seen;
}

std::optional<std::string> read_small_file(const std::filesystem::path& path) {
  // O_NOFOLLOW makes a symbolic link at the path fail to open, which reads as no findings.
  os::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
  if (fd.get() < 0) return std::nullopt;
  struct stat st {};
  // fstat refuses an oversized file before reading it; the loop checks the size again because the
  // file may grow while it is read.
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

} // namespace

std::string vnc_findings_to_json(const VncFindings& findings) {
  json::object devices;
  devices.reserve(findings.size());
  for (const auto& [key, device] : findings) devices[key] = device_json(device);
  return json::serialize(json::object{{"version", kVersion}, {"devices", std::move(devices)}});
}

bool keep_within_limits(VncFindings& findings, Time now) {
  const std::size_t before = findings.size();
  // First rule: a device whose last sighting is more than 30 days before `now` goes, whatever the
  // space left.
  std::erase_if(findings, [now](const auto& entry) {
    return util::seconds_after(last_seen(entry.second), now) > static_cast<std::uint64_t>(kVncFindingsKeptSecs);
  });

  // The most recently seen first, as long as they fit: each device takes
  // its key, a colon, its object and a comma in the file.
  struct Entry {
    Time seen;
    VncFindings::iterator it;
  };
  std::vector<Entry> entries;
  entries.reserve(findings.size());
  for (auto it = findings.begin(); it != findings.end(); ++it) entries.push_back({last_seen(it->second), it});
  // The stable sort keeps map key order among devices seen at the same time, so of those, the
  // earlier keys are kept first.
  std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.seen > b.seen; });
  // The budget starts from the size of the empty document: the version field and an empty devices
  // object.
  std::size_t bytes = vnc_findings_to_json({}).size();
  std::size_t kept = 0;
  for (const Entry& e : entries) {
    // The 2 covers the colon after the key and the comma between entries.
    const std::size_t size = json::serialize(json::value(json::string_view(e.it->first))).size() +
                             json::serialize(device_json(e.it->second)).size() + 2;
    // An entry that does not fit does not stop the loop: a later, smaller one may still fit within
    // the byte limit while fewer than 2000 are kept.
    if (kept < kVncFindingsMaxDevices && bytes + size <= kVncFindingsWriteLimit) {
      bytes += size;
      ++kept;
    } else {
      // Erasing from a map invalidates only the erased iterator, so those still in `entries` stay
      // usable.
      findings.erase(e.it);
    }
  }
  return findings.size() != before;
}

VncFindings vnc_findings_from_json(std::string_view text) {
  std::error_code ec;
  const json::value root = json::parse(json::string_view(text.data(), text.size()), ec);
  if (ec || !root.is_object()) return {};
  const json::object& o = root.get_object();
  const auto version = whole<std::int64_t>(o.if_contains("version"));
  const json::value* devices = o.if_contains("devices");
  // An absent or non-integer version gives an empty optional, which never equals kVersion.
  if (version != kVersion || !devices || !devices->is_object()) return {};
  VncFindings findings;
  for (const auto& [key, value] : devices->get_object()) {
    auto device = device_from(value);
    // Any bad device makes the whole file count as holding nothing, as the format promises.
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

void write_vnc_findings(const std::filesystem::path& dir, VncFindings findings, Time now) {
  std::error_code ec;
  // A missing cache folder is created first; a failure to create it becomes a CoreError.
  std::filesystem::create_directories(dir, ec);
  if (ec) throw CoreError::from_io_error(ec);
  // The findings are trimmed here too, so a caller that passes untrimmed findings still writes a
  // file within the reader's limit.
  keep_within_limits(findings, now);
  os::replace_file(dir / kVncFindingsFile, vnc_findings_to_json(findings), 0600);
}

} // namespace tdw::engine
