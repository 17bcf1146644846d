#pragma once

// One session of the core's built-in VNC client, and the receiver of its
// events. No operation waits for the network: connection problems arrive as
// events (credentials_required, disconnected). No operation fails but
// take_frame, which raises the CoreError the core reports when it has no
// memory for the frame; any other failure the core reports stops the process.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "tidewell/detail/interface_signatures.h"
#include "tidewell/vnc.h"

namespace tdw::bindings {

// Receives a session's events on the core's threads: one at a time and in
// order for one session, while different sessions may deliver at the same
// time. The session reads nothing further until on_event returns, so hand the
// work over (for example to the main thread) and return promptly. The event
// is the receiver's to keep (a cursor image is megabytes, so it need not be
// copied).
class VncDelegate {
 public:
  virtual ~VncDelegate() = default;
  virtual void on_event(VncEvent event) = 0;
};

class VncSessionApi {
 public:
  virtual ~VncSessionApi() = default;

  // Queues the text as the client's clipboard.
  virtual void clipboard(const std::string& text) = 0;
  // Ends the session; later operations still return normally.
  virtual void disconnect() = 0;
  virtual void key(std::uint32_t keysym, bool down) = 0;
  virtual void pointer(std::uint32_t x, std::uint32_t y, std::uint8_t buttons) = 0;
  virtual void request_full_update() = 0;
  // Up to 20 wheel clicks at (x, y).
  virtual void scroll(std::uint32_t x, std::uint32_t y, std::int32_t steps, bool horizontal) = 0;
  virtual void send_ctrl_alt_del() = 0;
  // Limited to 320 … 8192 by 200 … 8192; a change arrives as a resized event.
  virtual void set_desktop_size(std::uint32_t width, std::uint32_t height) = 0;
  virtual void set_quality(std::uint8_t quality) = 0;
  virtual VncStats stats() = 0;
  // The rectangle changed since the last call, or none. Without memory for
  // it: CoreError, whose text names the remote screen's size; the change
  // waits for the next call.
  virtual std::optional<FrameUpdate> take_frame() = 0;
  // A key press and release per character.
  virtual void type_text(const std::string& text) = 0;
};

class VncSession final : public VncSessionApi {
 public:
  // Starts the session, which connects at once. The receiver is kept until
  // the core has let go of the session.
  static std::unique_ptr<VncSession> create(const VncConfig& config,
                                            std::shared_ptr<VncDelegate> receiver);

  VncSession(const VncSession&) = delete;
  VncSession& operator=(const VncSession&) = delete;
  // Releases this reference; the last one closes a session that is still connected.
  ~VncSession() override;

#define TDW_VNC_METHOD(op, result_class, result_type, checksum) \
  TDW_BINDINGS_RESULT_##result_class(result_type) op(TDW_BINDINGS_PARAMS(method_vncsession_##op)) override;
#include "tidewell_core_exports.def"

 private:
  explicit VncSession(std::uint64_t handle) noexcept : handle_(handle) {}
  std::uint64_t clone_handle() const;

  const std::uint64_t handle_;
};

} // namespace tdw::bindings
