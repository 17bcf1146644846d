#pragma once

// A titled box with a selectable fixed-width text and a copy button. The
// button copies the text as "Key" when the title contains "Key", else as
// "Befehl" (the model then shows "Key kopiert" or "Befehl kopiert").

#include <QWidget>

class QLabel;
class QToolButton;

namespace tdw::app {

class AppModel;

class CopyBox final : public QWidget {
  Q_OBJECT
 public:
  CopyBox(AppModel& model, const QString& title, const QString& text, QWidget* parent = nullptr);

  void setContent(const QString& title, const QString& text);
  QString title() const;
  QString text() const;
  QToolButton* copyButton() const { return copy_; }

 private:
  AppModel& model_;
  QLabel* title_;
  QLabel* text_;
  QToolButton* copy_;
};

} // namespace tdw::app
