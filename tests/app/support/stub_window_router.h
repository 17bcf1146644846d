#pragma once

// A window router for tests: each opening goes to the hook given for it (a
// missing hook: nothing happens). It is the model's router while it lives.

#include <QPointer>
#include <functional>
#include <string>
#include <utility>

#include "model/app_model.h"
#include "model/window_router.h"

namespace tdw::app::testing {

class StubWindowRouter final : public WindowRouter {
 public:
  struct Hooks {
    std::function<void(const std::string& id)> open_window;
    std::function<void()> open_settings;
    std::function<void(const bn::outcome::BuiltinVnc& outcome, const std::string& device_key)> open_viewer;
  };

  StubWindowRouter(AppModel& model, Hooks hooks) : model_(&model), hooks_(std::move(hooks)) {
    model.setWindowRouter(this);
  }
  ~StubWindowRouter() override {
    if (model_ && model_->windowRouter() == this) model_->setWindowRouter(nullptr);
  }
  StubWindowRouter(const StubWindowRouter&) = delete;
  StubWindowRouter& operator=(const StubWindowRouter&) = delete;

  void openWindow(const std::string& id) override {
    if (hooks_.open_window) hooks_.open_window(id);
  }
  void openSettingsWindow() override {
    if (hooks_.open_settings) hooks_.open_settings();
  }
  void openViewer(const bn::outcome::BuiltinVnc& outcome, const std::string& device_key) override {
    if (hooks_.open_viewer) hooks_.open_viewer(outcome, device_key);
  }

 private:
  QPointer<AppModel> model_;
  Hooks hooks_;
};

} // namespace tdw::app::testing
