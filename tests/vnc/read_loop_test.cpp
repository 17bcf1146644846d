#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/strand.hpp>

#include "support/vnc_event_recorder.h"
#include "support/vnc_memory_source.h"
#include "support/vnc_run_sync.h"
#include "vnc/client_messages.h"
#include "vnc/error.h"
#include "vnc/read_loop.h"
#include "vnc/reader.h"
#include "vnc/session_shared.h"
#include "vnc/writer_channel.h"

namespace tdw::vnc {
namespace {

// A server that floods empty FramebufferUpdates without waiting for requests
// leaves exactly one incremental update request waiting for the writer,
// however many updates arrive, and one frameReady for a viewer that does not
// take the frame.
TEST(ReadLoop, EmptyUpdateFloodKeepsOneRequestWaiting) {
  constexpr std::size_t kUpdates = 200000;
  std::vector<std::uint8_t> flood;
  for (std::size_t i = 0; i < kUpdates; ++i) flood.insert(flood.end(), {0, 0, 0, 0});
  boost::asio::io_context io;  // never run: nothing is written
  const Strand strand = boost::asio::make_strand(io);
  auto recorder = std::make_shared<test::VncEventRecorder>();
  SessionShared shared(recorder);
  shared.lock_framebuffer()->resize(640, 480);
  auto channel = WriterChannel::create(strand);
  Reader reader(std::make_unique<testing::MemorySource>(flood, 4093), shared.received());
  try {
    testing::run_sync(read_loop(reader, shared, *channel));
    FAIL() << "the loop ends only with the data";
  } catch (const VncError& e) {
    EXPECT_EQ(e.message(), "Verbindung vom Server geschlossen");
  }
  EXPECT_EQ(channel->queued_bytes(), WriterChannel::kUpdateRequestSize);
  EXPECT_EQ(recorder->count<events::FrameReady>(), 1u);
  EXPECT_EQ(shared.received()->load(), kUpdates * 4);
}

} // namespace
} // namespace tdw::vnc
