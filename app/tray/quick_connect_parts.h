#pragma once

// Small parts of the quick-connect card: the chip naming the action that
// Return performs, and a key hint (a key cap and what the key does).

#include <QString>
#include <QWidget>

#include "tidewell/enums.h"

namespace tdw::app {

namespace bn = tdw::bindings;

// The action's symbol and label on a capsule in the accent colour: stronger
// when the action was chosen with Tab, lighter when it is the default.
class ActionChip final : public QWidget {
  Q_OBJECT
 public:
  explicit ActionChip(QWidget* parent = nullptr);
  void setAction(bn::ConnectKind kind, bool chosen);

  bn::ConnectKind action() const { return kind_; }
  QString label() const;
  // The capsule's share of the accent colour: 0.25 chosen, 0.12 default.
  double backgroundAlpha() const { return chosen_ ? 0.25 : 0.12; }

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  bn::ConnectKind kind_ = bn::ConnectKind::Ssh;
  bool chosen_ = false;
};

// "[Tab] Aktion": the key on a faint cap, then its meaning.
class KeyHint final : public QWidget {
  Q_OBJECT
 public:
  KeyHint(const QString& key, const QString& label, QWidget* parent = nullptr);
  QString text() const { return key_ + QLatin1Char(' ') + label_; }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QFont capFont() const;
  QFont labelFont() const;

  QString key_;
  QString label_;
};

} // namespace tdw::app
