#pragma once

// The inspector's row of large connect buttons, one per connection kind.
// A button's look tells whether the service was found open: highlighted
// when it was, faded when the probe found it closed (still clickable), and
// disabled while the device is offline (except the web button).

#include <QAbstractButton>
#include <QString>
#include <QWidget>
#include <string>
#include <vector>

#include "tidewell/records.h"

namespace tdw::app {

namespace bn = tdw::bindings;
class AppModel;

// How one connect button looks and behaves for a device.
struct ConnectButtonLook {
  bool enabled = true;
  bool highlighted = false;
  double opacity = 1.0; // applied on top of the dimming of a disabled button
  QString help;
  bool operator==(const ConnectButtonLook&) const = default;
};

ConnectButtonLook connectButtonLook(const bn::Device& device, bn::ConnectKind kind);

// One large button: the kind's symbol above its short label.
class ConnectButton final : public QAbstractButton {
  Q_OBJECT
 public:
  ConnectButton(bn::ConnectKind kind, QWidget* parent = nullptr);
  void setLook(const ConnectButtonLook& look);

  bn::ConnectKind kind() const { return kind_; }
  const ConnectButtonLook& look() const { return look_; }
  // The opacity the button is drawn with: the look's, times 0.4 when disabled.
  double drawnOpacity() const;
  // The primary colour's share in the background: 0.14 while pressed, else 0.06.
  double backgroundAlpha() const { return isDown() ? 0.14 : 0.06; }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  bn::ConnectKind kind_;
  ConnectButtonLook look_;
};

class ConnectButtons final : public QWidget {
  Q_OBJECT
 public:
  ConnectButtons(AppModel& model, const bn::Device& device, std::vector<bn::ConnectKind> kinds,
                 QWidget* parent = nullptr);
  void setDevice(const bn::Device& device);

  ConnectButton* button(bn::ConnectKind kind) const;

 private:
  AppModel& model_;
  bn::Device device_;
  std::vector<ConnectButton*> buttons_;
};

} // namespace tdw::app
