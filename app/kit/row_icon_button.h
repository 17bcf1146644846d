#pragma once

// A small square icon button (24 × 20) for hovered device rows: a tinted
// symbol on a faint rounded background; a click runs the owner's action.

#include <QAbstractButton>
#include <QColor>
#include <functional>
#include <string>

namespace tdw::app {

class RowIconButton final : public QAbstractButton {
  Q_OBJECT
 public:
  RowIconButton(std::string symbol, const QString& help, const QColor& tint, std::function<void()> action,
                QWidget* parent = nullptr);

  const std::string& symbol() const { return symbol_; }
  QSize sizeHint() const override { return {24, 20}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::string symbol_;
  QColor tint_;
};

} // namespace tdw::app
