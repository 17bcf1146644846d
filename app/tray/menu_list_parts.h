#pragma once

// The parts of the tray window's list besides the rows: the section titles
// ("FAVORITEN", "ONLINE 3"), the clickable header of the offline section
// with its turning chevron, the loading state and the empty state.

#include <QAbstractButton>
#include <QString>
#include <QVariantAnimation>
#include <QWidget>
#include <optional>

class QLabel;

namespace tdw::app {

// The title in capitals and, when given, a faint count.
class SectionTitle final : public QWidget {
  Q_OBJECT
 public:
  explicit SectionTitle(const QString& title, QWidget* parent = nullptr);
  void setCount(std::optional<int> count);
  QString text() const; // "ONLINE 3"

 private:
  QLabel* title_;
  QLabel* count_;
};

// "› OFFLINE 4": a click expands or collapses the offline rows.
class OfflineHeader final : public QAbstractButton {
  Q_OBJECT
 public:
  explicit OfflineHeader(QWidget* parent = nullptr);
  void setCount(int count);
  // Points down while the offline rows are shown; the turn is animated.
  void setExpanded(bool expanded);
  bool isExpanded() const { return expanded_; }
  QString text() const;

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  int count_ = 0;
  bool expanded_ = false;
  double angle_ = 0.0;
  QVariantAnimation turn_;
};

// A busy indicator with room around it, shown until the first snapshot.
class LoadingState final : public QWidget {
  Q_OBJECT
 public:
  explicit LoadingState(QWidget* parent = nullptr);
};

// A symbol, a title and an optional orange error line, centred.
class EmptyState final : public QWidget {
  Q_OBJECT
 public:
  explicit EmptyState(QWidget* parent = nullptr);
  void set(const QString& symbol, const QString& title, const std::optional<QString>& error);

  const QString& symbol() const { return symbol_; }
  QString title() const;
  std::optional<QString> error() const;

 protected:
  void changeEvent(QEvent* event) override;

 private:
  void paintSymbol();

  QString symbol_;
  QLabel* icon_;
  QLabel* title_;
  QLabel* error_;
};

} // namespace tdw::app
