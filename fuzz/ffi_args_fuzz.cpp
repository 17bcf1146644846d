// The C interface's reading of encoded arguments on any bytes: the first byte
// picks one of the values that arguments and events carry, the rest is read
// as one whole value of it. A value that reads is written again and must give
// the same bytes.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>

#include "ffi/buffer.h"
#include "ffi/codec.h"
#include "ffi/wire.h"

namespace {

using namespace tdw::ffi;

template <class T>
void read_and_write_again(std::span<const std::uint8_t> bytes) {
  try {
    const T value = read_whole<T>(bytes);
    OwnedBuffer again(lower(value));
    const auto written = again.bytes();
    if (written.size() != bytes.size() || (!bytes.empty() && std::memcmp(written.data(), bytes.data(), bytes.size()) != 0))
      std::abort();
  } catch (const ReadError&) {
  }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::span<const std::uint8_t> bytes(data + 1, size - 1);
  namespace w = tdw::wire;
  switch (data[0] % 16) {
    case 0: read_and_write_again<w::ConnectKind>(bytes); break;
    case 1: read_and_write_again<w::CredentialScope>(bytes); break;
    case 2: read_and_write_again<w::Credential>(bytes); break;
    case 3: read_and_write_again<w::DeviceMeta>(bytes); break;
    case 4: read_and_write_again<w::NewPreAuthKey>(bytes); break;
    case 5: read_and_write_again<w::ServerProfile>(bytes); break;
    case 6: read_and_write_again<w::Settings>(bytes); break;
    case 7: read_and_write_again<w::VncConfig>(bytes); break;
    case 8: read_and_write_again<w::VncEvent>(bytes); break;
    case 9: read_and_write_again<w::OptConnectOptions>(bytes); break;
    case 10: read_and_write_again<w::OptText>(bytes); break;
    case 11: read_and_write_again<w::TextList>(bytes); break;
    case 12: read_and_write_again<w::Snapshot>(bytes); break;
    case 13: read_and_write_again<w::ConnectOutcome>(bytes); break;
    case 14: read_and_write_again<w::OptFrameUpdate>(bytes); break;
    default: read_and_write_again<w::HsPreAuthKeyList>(bytes); break;
  }
  return 0;
}
