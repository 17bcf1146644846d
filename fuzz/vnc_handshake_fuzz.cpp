// The client's side of the RFB handshake against any server bytes: version,
// security choice, VNC and Apple Remote Desktop authentication, ServerInit.
// The first input byte says which credentials the client holds.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "support/vnc_memory_source.h"
#include "support/vnc_run_sync.h"
#include "vnc/byte_sink.h"
#include "vnc/error.h"
#include "vnc/handshake.h"
#include "vnc/reader.h"

namespace {

using namespace tdw::vnc;

class DiscardSink : public ByteSink {
 public:
  boost::asio::awaitable<void> write_all(std::span<const std::uint8_t>) override { co_return; }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::uint8_t flags = data[0];
  Reader reader(std::make_unique<testing::MemorySource>(std::vector<std::uint8_t>(data + 1, data + size)),
                nullptr);
  DiscardSink sink;
  HandshakeInput input;
  if (flags & 1) input.username = "user";
  if (flags & 2) input.password = "secret";
  input.shared = (flags & 4) != 0;
  input.random = [](std::size_t n) { return std::vector<std::uint8_t>(n, 0x5A); };
  try {
    (void)testing::run_sync(handshake(reader, sink, input));
  } catch (const VncError&) {
  }
  return 0;
}
