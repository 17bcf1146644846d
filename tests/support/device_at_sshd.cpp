/*
 * Fills a FakeEngine with one loopback device at the test sshd and sshd's user's credential, then
 * starts the engine's broker under dir/config and passes its result back unchanged.
 */
#include "support/device_at_sshd.h"

namespace tdw::test {

std::optional<std::string> put_device_at_sshd(FakeEngine& engine, const SshdServer& sshd,
                                              const std::filesystem::path& dir, const std::filesystem::path& helper,
                                              const std::string& password) {
  engine.cache = dir / "cache";
  engine.helper = helper;
  engine.credential = device_credential(sshd.user(), password);
  Device device;
  device.key = kDeviceAtSshd;
  device.name = "loopback";
  device.ipv4 = "127.0.0.1";
  device.meta.ssh_port = sshd.port();
  engine.devices.push_back(device);
  return engine.broker.start(dir / "config");
}

} // namespace tdw::test
