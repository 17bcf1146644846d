/*
 * Shows the local Tailscale client's status at the foot of the sidebar, kept current from the
 * AppModel snapshot. The constructor builds a divider and a status line with a painted dot and two
 * labels, connects snapshotChanged to follow and calls follow once so the footer is right from the
 * start. follow stores the full second line in detail_text_ and leaves fitting it to layoutDetail,
 * which resizeEvent calls again whenever the width changes. The detail label therefore only ever
 * holds a cut version of detail_text_, never the text itself.
 */
#include "main_window/sidebar_footer.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include "kit/style.h"
#include "kit/toast_view.h"
#include "model/app_model.h"
#include "model/colors.h"
#include "model/qt_text.h"

namespace tdw::app {
namespace {
// Diameter of the status dot in pixels; layoutDetail also subtracts it when working out the room
// left for the detail text.
constexpr int kDot = 7;
}

// The error wins outright; otherwise a missing address or tailnet becomes an empty string, so the
// separator stays with one side blank.
QString localStatusDetail(const bn::LocalState& local) {
  if (local.error) return qs(*local.error);
  return qs(local.self_ip.value_or("")) + QStringLiteral(" · ") + qs(local.tailnet.value_or(""));
}

// A filled circle that exactly covers its fixed kDot square; setColor repaints it at once.
class SidebarFooter::Dot final : public QWidget {
 public:
  explicit Dot(QWidget* parent) : QWidget(parent) { setFixedSize(kDot, kDot); }
  void setColor(const QColor& color) {
    color_ = color;
    update();
  }
  const QColor& color() const { return color_; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // No pen, so the circle is fill only and the antialiased edge stays inside the square.
    painter.setPen(Qt::NoPen);
    painter.setBrush(color_);
    painter.drawEllipse(QRectF(0, 0, kDot, kDot));
  }

 private:
  QColor color_;
};

SidebarFooter::SidebarFooter(AppModel& model, QWidget* parent)
    : QWidget(parent), model_(model), line_(new QWidget(this)), dot_(new Dot(line_)),
      name_(style::plainLabel(QString(), line_)), detail_(style::plainLabel(QString(), line_)) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(4);
  auto* divider = new QFrame(this);
  divider->setFrameShape(QFrame::HLine);
  divider->setFrameShadow(QFrame::Plain);
  style::setTextColor(*divider, style::color(style::Role::Edge, palette()));
  layout->addWidget(divider);
  layout->addWidget(line_);

  auto* row = new QHBoxLayout(line_);
  row->setContentsMargins(12, 0, 12, 8);
  row->setSpacing(6);
  row->addWidget(dot_, 0, Qt::AlignVCenter);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(1);
  QFont name_font = style::font(style::TextStyle::Caption, QFont::Medium);
  name_->setFont(name_font);
  detail_->setFont(style::font(style::TextStyle::Caption2));
  style::setTextColor(*detail_, style::secondary(palette()));
  detail_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  // A minimum width of 1 stops the label from asking the layout for room to show its whole text;
  // layoutDetail fits the text to the width instead.
  detail_->setMinimumWidth(1);
  texts->addWidget(name_);
  texts->addWidget(detail_);
  row->addLayout(texts, 1);

  connect(&model_, &AppModel::snapshotChanged, this, &SidebarFooter::follow);
  follow();
}

QColor SidebarFooter::dotColor() const { return dot_->color(); }

void SidebarFooter::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  layoutDetail();
}

// At most two lines, the second cut with "…" when the text goes on.
void SidebarFooter::layoutDetail() {
  // Room for the text is the footer width minus the row's 12 and 12 margins, the dot and the 6
  // spacing, never below 40; a 220 wide footer gives 220 - 37 = 183.
  const int width = std::max(40, this->width() - 12 - 12 - kDot - 6);
  const auto& snapshot = model_.snapshot();
  // An error may wrap over two lines through toastLines; the normal address line is kept to one
  // line, cut at the right.
  if (snapshot && snapshot->local.error) {
    detail_->setText(toastLines(detail_text_, detail_->font(), width, 2).join(QLatin1Char('\n')));
  } else {
    detail_->setText(detail_->fontMetrics().elidedText(detail_text_, Qt::ElideRight, width));
  }
}

void SidebarFooter::follow() {
  const auto& snapshot = model_.snapshot();
  // Without a snapshot the whole status line hides, leaving only the divider.
  line_->setVisible(snapshot.has_value());
  if (!snapshot) return;
  const bn::LocalState& local = snapshot->local;
  dot_->setColor(local.error ? style::named(style::Named::Orange, palette()) : colors::online(palette()));
  name_->setText(local.self_name ? qs(*local.self_name) : QStringLiteral("Dieser Computer"));
  detail_text_ = localStatusDetail(local);
  // The text has changed, so it must be fitted again here; resizeEvent only covers changes of
  // width.
  layoutDetail();
  // Without a known version the tooltip is the prefix alone.
  line_->setToolTip(style::plainToolTip(QStringLiteral("Lokaler Tailscale-Client ") + qs(local.version.value_or(""))));
}

} // namespace tdw::app
