#pragma once

// A viewer session for UI tests: every operation is written to `calls` as
// text ("key 65 down", "pointer 3 4 1", …), frames wait in `frames` for
// take_frame (or it raises `take_error`), and the factory keeps each session's receiver so that a test
// can deliver events as the core would.

#include <cstdio>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "tidewell/errors.h"
#include "tidewell/vnc_session.h"
#include "viewer/vnc_bridge.h"

namespace tdw::app::testing {

namespace bn = tdw::bindings;

class FakeVncSession final : public bn::VncSessionApi {
 public:
  explicit FakeVncSession(bn::VncConfig made_with) : config(std::move(made_with)) {}

  void clipboard(const std::string& text) override { calls.push_back("clipboard " + text); }
  void disconnect() override { calls.push_back("disconnect"); }
  void key(std::uint32_t keysym, bool down) override {
    calls.push_back("key " + hex(keysym) + (down ? " down" : " up"));
  }
  void pointer(std::uint32_t x, std::uint32_t y, std::uint8_t buttons) override {
    calls.push_back("pointer " + std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(buttons));
  }
  void request_full_update() override { calls.push_back("request_full_update"); }
  void scroll(std::uint32_t x, std::uint32_t y, std::int32_t steps, bool horizontal) override {
    calls.push_back("scroll " + std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(steps) +
                    (horizontal ? " h" : " v"));
  }
  void send_ctrl_alt_del() override { calls.push_back("cad"); }
  void set_desktop_size(std::uint32_t width, std::uint32_t height) override {
    calls.push_back("size " + std::to_string(width) + " " + std::to_string(height));
  }
  void set_quality(std::uint8_t quality) override { calls.push_back("quality " + std::to_string(quality)); }
  bn::VncStats stats() override { return stats_value; }
  std::optional<bn::FrameUpdate> take_frame() override {
    calls.push_back("take_frame");
    if (take_error) throw *take_error;
    if (frames.empty()) return std::nullopt;
    bn::FrameUpdate frame = std::move(frames.front());
    frames.pop_front();
    return frame;
  }
  void type_text(const std::string& text) override { calls.push_back("type " + text); }

  static std::string hex(std::uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%X", value);
    return text;
  }

  bn::VncConfig config;
  std::vector<std::string> calls;
  std::deque<bn::FrameUpdate> frames;
  // What take_frame raises instead, as the core does without memory for a frame.
  std::optional<bn::CoreError> take_error;
  bn::VncStats stats_value;
};

// Makes fake sessions and remembers them with their receivers.
struct FakeSessions {
  struct Made {
    std::shared_ptr<FakeVncSession> session;
    std::shared_ptr<bn::VncDelegate> receiver;
  };
  std::vector<Made> made;

  SessionFactory factory() {
    return [this](const bn::VncConfig& config, std::shared_ptr<bn::VncDelegate> receiver) {
      auto session = std::make_shared<FakeVncSession>(config);
      made.push_back({session, std::move(receiver)});
      return std::shared_ptr<bn::VncSessionApi>(session);
    };
  }
  FakeVncSession& last() { return *made.back().session; }
  // Delivers an event through the newest session's receiver, as the core does.
  void deliver(const bn::VncEvent& event, std::size_t index = SIZE_MAX) {
    made.at(index == SIZE_MAX ? made.size() - 1 : index).receiver->on_event(event);
  }
};

} // namespace tdw::app::testing
