#pragma once

// A symbol followed by a plain-text label, both in one colour (a status
// line such as "Direkt" with its bolt, or "Im Schlüsselbund" with its lock).

#include <QLabel>
#include <QWidget>
#include <string>

namespace tdw::app {

class SymbolLabel final : public QWidget {
  Q_OBJECT
 public:
  SymbolLabel(std::string symbol, const QString& text, const QColor& color, const QFont& font,
              QWidget* parent = nullptr);

  QString text() const { return text_->text(); }
  const std::string& symbol() const { return symbol_; }

 private:
  std::string symbol_;
  QLabel* icon_;
  QLabel* text_;
};

} // namespace tdw::app
