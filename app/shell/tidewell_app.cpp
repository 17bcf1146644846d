/*
 * Top-level object that owns the application's windows and routes between them. It registers
 * itself as the model's window router, then opens the main window and/or adds the tray icon at
 * start. It turns instance messages into window openings or URL actions. Windows are created on
 * first request and kept for reuse. Replies to senders go through answerFor, which maps a URL
 * outcome to an instance answer.
 */
#include "shell/tidewell_app.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

#include "desktop/hot_key_manager.h"
#include "desktop/taskbar_policy.h"
#include "desktop/term_signal.h"
#include "desktop/window_activation.h"
#include "instance/start_status.h"
#include "main_window/main_window.h"
#include "model/app_model.h"
#include "model/user_defaults.h"
#include "settings/settings_view.h"
#include "shell/tray_icon.h"
#include "shell/url_action.h"
#include "shell/url_dispatch.h"
#include "tray/menu_bar_view.h"
#include "tray/quick_connect_controller.h"
#include "viewer/viewer_windows.h"

namespace tdw::app {
namespace {

// Done falls through to the default answer. DeviceNotFound carries no text, and NoDeviceList
// carries the reason for the user.
instance::Answer answerFor(const UrlOutcome& outcome) {
  switch (outcome.kind) {
  case UrlOutcome::Kind::Done: break;
  case UrlOutcome::Kind::DeviceNotFound: return {instance::Answer::Kind::DeviceNotFound, {}};
  case UrlOutcome::Kind::NoDeviceList: return {instance::Answer::Kind::NoDeviceList, outcome.reason};
  }
  return {};
}

} // namespace

TidewellApp::TidewellApp(AppModel& model, QObject* parent) : QObject(parent), model_(model) {
  // The model calls back through this router; the destructor unregisters it so the model keeps no
  // dangling pointer.
  model_.setWindowRouter(this);
  TaskbarPolicy::shared().setShowInTaskbar(defaults::boolValue(defaults::kShowDockIcon, true));
  connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
    if (state == Qt::ApplicationActive) model_.refresh(false);
  });
}

TidewellApp::~TidewellApp() {
  // Clears the router only while it is still this object, so a router registered later stays in
  // place.
  if (model_.windowRouter() == this) model_.setWindowRouter(nullptr);
}

void TidewellApp::start(const std::optional<QString>& url) {
  // Order: signal handling first, then the hot key is bound to toggleQuickConnect and its stored
  // preset applied, then the model starts.
  term_ = std::make_unique<TermSignal>();
  HotKeyManager::shared().onTrigger = [this] { toggleQuickConnect(); };
  HotKeyManager::shared().apply(storedHotKeyPreset());
  model_.start();

  if (TaskbarPolicy::shared().showInTaskbar()) {
    // The main window opens in any case, so it does not wait for the
    // desktop's answer whether it has a tray (a D-Bus round trip).
    openWindow("main");
    // A zero-delay timer runs on the first turn of the event loop, which is why trayIcon() is null
    // until then.
    QTimer::singleShot(0, this, [this] {
      if (TrayIcon::available()) addTrayIcon();
    });
  } else if (TrayIcon::available()) {
    QTimer::singleShot(0, this, [this] { addTrayIcon(); });
  } else {
    // Without a tray there is no other way in: the main window opens anyway.
    openWindow("main");
  }
  // Runs after the windows are set up, with the default reply.
  if (url) handleMessage(*url);
}

void TidewellApp::addTrayIcon() {
  tray_ = std::make_unique<TrayIcon>(
      model_, TrayIconMenuActions{[] { QuickConnectController::shared().show(); }, [this] { openSettingsWindow(); }});
  tray_->show();
}

void TidewellApp::handleMessage(const QString& message, const InstanceReply& reply) {
  // "open" needs no URL parsing: the main window is shown and Done is answered.
  if (message == QLatin1String("open")) {
    openWindow("main");
    reply.answer(instance::Answer{});
    return;
  }
  const auto action = parseUrlAction(message);
  if (!action) {
    reply.answer({instance::Answer::Kind::NotDone, instance::unreadableText()});
    return;
  }
  // The reply is copied into the callbacks. senderWaits lets an action deferred for the snapshot
  // be dropped if the sender has stopped waiting.
  dispatchUrlAction(*action, model_,
                    UrlTargets{[this] { showPreviewMenu(); },
                               [](const std::optional<QString>& query) {
                                 QuickConnectController::shared().show(query);
                               },
                               [this](const std::optional<QString>& tab) { openSettings(tab); }},
                    [reply](const UrlOutcome& outcome) { reply.answer(answerFor(outcome)); },
                    [reply] { return reply.senderWaits(); });
}

void TidewellApp::openWindow(const std::string& id) {
  // Every id except "main" is ignored.
  if (id != "main") return;
  if (!main_) {
    main_ = std::make_unique<MainWindow>(
        model_, MainWindow::Actions{[] { QuickConnectController::shared().show(); },
                                    [this] { openSettingsWindow(); }, [] { QCoreApplication::quit(); }});
    TaskbarPolicy::shared().follow(*main_);
  }
  bringToFront(*main_);
}

void TidewellApp::openSettingsWindow() {
  // The panes show the core's settings, profiles and credentials as they
  // are when built: while the core starts, the window waits for it.
  if (model_.coreStarting()) {
    // QPointer makes the deferred retry do nothing if the application has been destroyed before
    // the core arrives.
    model_.whenCore([self = QPointer<TidewellApp>(this)] {
      if (self) self->openSettingsWindow();
    });
    return;
  }
  if (!settings_) {
    settings_ = std::make_unique<SettingsView>(model_);
    TaskbarPolicy::shared().follow(*settings_);
  }
  // Opening on a tab works by storing its tag first, also for an open window.
  settings_->showStoredTab();
  bringToFront(*settings_);
}

void TidewellApp::openViewer(const bn::outcome::BuiltinVnc& v, const std::string& device_key) {
  ViewerWindows::open(v.title, v.host, v.port, v.username, v.password, device_key);
}

void TidewellApp::showPreviewMenu() {
  if (!preview_) {
    preview_ = std::make_unique<QWidget>();
    preview_->setWindowTitle(QStringLiteral("Menü-Vorschau"));
    new QVBoxLayout(preview_.get());
    preview_->layout()->setContentsMargins(0, 0, 0, 0);
  }
  // Fresh content on every call.
  while (QLayoutItem* item = preview_->layout()->takeAt(0)) {
    delete item->widget();
    delete item;
  }
  preview_->layout()->addWidget(new MenuBarView(model_, preview_.get()));
  preview_->adjustSize();
  // Centres the preview on the primary screen's available area; without a screen it keeps its
  // position.
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    QRect frame = preview_->frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    preview_->move(frame.topLeft());
  }
  bringToFront(*preview_);
}

void TidewellApp::toggleQuickConnect() {
  QuickConnectController& quick = QuickConnectController::shared();
  // Hot-key toggle: hides the panel when it exists and is visible, otherwise asks the controller
  // to show it.
  if (quick.panel() && quick.panel()->isVisible()) {
    quick.panel()->hide();
  } else {
    quick.show();
  }
}

} // namespace tdw::app
