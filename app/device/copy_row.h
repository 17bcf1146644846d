#pragma once

// The value side of a labelled form row with a copy button: the value (or
// "–" without one, then no button), one line, shortened in the middle; the
// button copies the value and shows "{label} kopiert".

#include <QToolButton>
#include <QWidget>
#include <optional>

namespace tdw::app {

class AppModel;
class ElidedLabel;
class FormSection;

class CopyRow final : public QWidget {
  Q_OBJECT
 public:
  CopyRow(AppModel& model, const QString& label, const std::optional<QString>& value, bool mono,
          QWidget* parent = nullptr);

  // Adds a row labelled `label` to the section.
  static CopyRow* add(FormSection& section, AppModel& model, const QString& label,
                      const std::optional<QString>& value, bool mono);

  ElidedLabel* valueLabel() const { return value_label_; }
  QToolButton* copyButton() const { return copy_; }

 private:
  ElidedLabel* value_label_;
  QToolButton* copy_ = nullptr;
};

} // namespace tdw::app
