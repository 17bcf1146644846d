#pragma once

#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <boost/asio/awaitable.hpp>
#include <zlib.h>

#include "support/vnc_memory_source.h"
#include "vnc/decoders.h"
#include "vnc/handle_rect.h"
#include "vnc/reader.h"
#include "vnc/rect_target.h"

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
  std::uint64_t rects = 0;
  std::map<std::int32_t, std::uint64_t> rects_by_encoding;
  // Where each server message starts in the stream.
  std::vector<std::size_t> message_starts;
};

// Reads the server messages of a stream as the session's read loop does and
// hands every rectangle to handle_rect.
inline boost::asio::awaitable<void> replay_messages(Reader& reader, const ReceivedCounter& counter,
                                                    RectTarget& target, Decoders& decoders,
                                                    std::size_t total, ReplayStats* stats) {
  while (counter.load() < total) {
    if (stats) {
      stats->message_starts.push_back(counter.load());
    }
    const std::uint8_t type = co_await reader.u8();
    switch (type) {
    case 0: {
      co_await reader.skip(1);
      const std::uint16_t count = co_await reader.u16();
      for (std::uint16_t i = 0; i < count; ++i) {
        const RectHeader r = co_await read_rect_header(reader);
        if (stats) {
          ++stats->rects;
          ++stats->rects_by_encoding[r.encoding];
        }
        if (!co_await handle_rect(reader, target, decoders, r)) {
          break;
        }
      }
      if (stats) {
        ++stats->updates;
      }
      break;
    }
    case 1: {
      co_await reader.skip(3);
      const std::uint16_t n = co_await reader.u16();
      co_await reader.skip(6u * n);
      break;
    }
    case 2:
    case 150:
      break;
    case 3: {
      co_await reader.skip(3);
      const auto len = static_cast<std::int32_t>(co_await reader.u32());
      co_await reader.skip(len < 0 ? -static_cast<std::int64_t>(len) : len);
      break;
    }
    case 248: {
      co_await reader.skip(7);
      const std::uint8_t len = co_await reader.u8();
      co_await reader.skip(len);
      break;
    }
    default:
      throw std::runtime_error("unknown server message " + std::to_string(type));
    }
  }
}

} // namespace tdw::vnc::testing
