#pragma once

// A prompt for one line of text: a heading, a field that starts with the
// given text, "Abbrechen" and an action button that is enabled while the
// trimmed text is not empty. The action hands the trimmed text to the
// caller and closes the prompt at once; the caller reports its own outcome.

#include <QDialog>
#include <functional>

class QLineEdit;
class QPushButton;

namespace tdw::app {

class TextPromptSheet final : public QDialog {
  Q_OBJECT
 public:
  // `title`, `label` (the field's placeholder) and `action` are shown as
  // given, as plain text.
  TextPromptSheet(const QString& title, const QString& label, const QString& initial,
                  const QString& action, std::function<void(const QString&)> on_commit,
                  QWidget* parent);

  QLineEdit* field() const { return field_; }
  QPushButton* actionButton() const { return action_; }

 private:
  void commit();

  std::function<void(const QString&)> on_commit_;
  QLineEdit* field_;
  QPushButton* action_;
};

} // namespace tdw::app
