#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <boost/asio/awaitable.hpp>
#include <zlib.h>

#include "support/vnc_fake_target.h"
#include "vnc/decoders.h"
#include "vnc/reader.h"
#include "vnc/server_messages.h"

namespace tdw::vnc::testing {

// A server stream recorded from Xvnc by tests/vnc/tools/record_streams.py:
// the server messages after ServerInit of one connection.
struct RecordedStream {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> bytes;
};

inline RecordedStream load_recorded_stream(const std::string& path) {
  gzFile f = gzopen(path.c_str(), "rb");
  if (!f) {
    throw std::runtime_error("cannot open " + path);
  }
  std::vector<std::uint8_t> all;
  std::uint8_t chunk[1 << 16];
  int n = 0;
  while ((n = gzread(f, chunk, sizeof chunk)) > 0) {
    all.insert(all.end(), chunk, chunk + n);
  }
  gzclose(f);
  constexpr char kMagic[] = "TDWRFB1\n";
  if (n < 0 || all.size() < 12 || std::memcmp(all.data(), kMagic, 8) != 0) {
    throw std::runtime_error("not a recorded stream: " + path);
  }
  RecordedStream s;
  s.width = (all[8] << 8) | all[9];
  s.height = (all[10] << 8) | all[11];
  s.bytes.assign(all.begin() + 12, all.end());
  return s;
}

// What one replay saw.
struct ReplayStats {
  std::uint64_t updates = 0;
  // Where each server message starts in the stream.
  std::vector<std::size_t> message_starts;
};

// The session's side of a replay: the fake rectangle target, reading until
// `total` bytes are taken, counting updates and noting where each message
// starts.
class ReplayTarget : public MessageTarget {
public:
  ReplayTarget(FakeRectTarget& target, const ReceivedCounter& counter, std::size_t total, ReplayStats* stats)
      : target_(target), counter_(counter), total_(total), stats_(stats) {}

  bool keep_reading() override {
    const std::uint64_t at = counter_.load();
    if (stats_ && at < total_) {
      stats_->message_starts.push_back(at);
    }
    return at < total_;
  }
  void update_started() override {}
  void update_finished() override {
    if (stats_) {
      ++stats_->updates;
    }
  }
  void bell() override {}
  void clipboard(std::string) override {}

  LockedFramebuffer lock_framebuffer() override { return target_.lock_framebuffer(); }
  void resize(std::uint32_t width, std::uint32_t height) override { target_.resize(width, height); }
  void cursor(CursorShape shape) override { target_.cursor(std::move(shape)); }
  void set_encoding_name(std::string_view name) override { target_.set_encoding_name(name); }
  void set_screen_id(std::uint32_t id) override { target_.set_screen_id(id); }

private:
  FakeRectTarget& target_;
  const ReceivedCounter& counter_;
  std::size_t total_;
  ReplayStats* stats_;
};

// Reads the server messages of a stream with the session's own message
// reader, into the fake target.
inline boost::asio::awaitable<void> replay_messages(Reader& reader, const ReceivedCounter& counter,
                                                    FakeRectTarget& target, Decoders& decoders,
                                                    std::size_t total, ReplayStats* stats) {
  ReplayTarget replay(target, counter, total, stats);
  co_await read_server_messages(reader, replay, decoders);
}

} // namespace tdw::vnc::testing
