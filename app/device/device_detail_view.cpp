/*
 * Assembles the device inspector. It stacks the header, connect buttons, tab picker and a scroll
 * area holding the current tab page; all share the copy device_ and the MetaDraft. Each draft
 * change restarts a single-shot 500 ms timer whose timeout commits via device_meta::save, and
 * flush commits only while that timer runs. followSnapshot refreshes the copy and pushes it into
 * every part. updateTabs recomputes the offered tabs and the remembered choice, and rebuilds the
 * page only when the tab changes.
 */
#include "device/device_detail_view.h"

#include <QCoreApplication>
#include <QFrame>
#include <QVBoxLayout>

#include "device/access_tab.h"
#include "device/admin_tab.h"
#include "device/connect_buttons.h"
#include "device/detail_header.h"
#include "device/meta_draft.h"
#include "device/notes_tab.h"
#include "device/overview_tab.h"
#include "device/segmented_control.h"
#include "model/app_model.h"
#include "model/connect_kinds.h"
#include "model/device_meta_ops.h"
#include "model/qt_text.h"
#include "model/user_defaults.h"

namespace tdw::app {
namespace {

constexpr int kSaveDelayMs = 500;

// A key the model does not know yields a default device carrying just that key, so the view can
// still be built.
bn::Device deviceOrKey(const AppModel& model, const std::string& key) {
  if (const bn::Device* d = model.device(key)) return *d;
  bn::Device missing;
  missing.key = key;
  return missing;
}

} // namespace

DeviceDetailView::DeviceDetailView(AppModel& model, const std::string& device_key, QWidget* parent)
    : QWidget(parent),
      model_(model),
      key_(device_key),
      device_(deviceOrKey(model, device_key)),
      draft_(new MetaDraft(device_.meta, this)),
      header_(new DetailHeader(model, device_, *draft_)),
      connect_buttons_(new ConnectButtons(model, device_, {kConnectKinds.begin(), kConnectKinds.end()})),
      picker_(new SegmentedControl),
      scroll_(new QScrollArea) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  auto* top = new QVBoxLayout;
  top->setContentsMargins(16, 14, 16, 12);
  top->setSpacing(14);
  top->addWidget(header_);
  top->addWidget(connect_buttons_);
  picker_->setAccessibleName(QStringLiteral("Bereich"));
  top->addWidget(picker_);
  column->addLayout(top);

  auto* divider = new QFrame;
  divider->setFrameShape(QFrame::HLine);
  divider->setFrameShadow(QFrame::Plain);
  divider->setStyleSheet(QStringLiteral("color: palette(mid);"));
  column->addWidget(divider);

  scroll_->setWidgetResizable(true);
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  column->addWidget(scroll_, 1);

  save_timer_.setSingleShot(true);
  save_timer_.setInterval(kSaveDelayMs);
  connect(&save_timer_, &QTimer::timeout, this, &DeviceDetailView::commit);
  // Each change restarts the timer: edits at 0, 300 and 600 ms give one save at 1100 ms.
  connect(draft_, &MetaDraft::changed, this, [this] { save_timer_.start(); });
  // Quitting writes the pending save before the application goes down.
  connect(qApp, &QCoreApplication::aboutToQuit, this, &DeviceDetailView::flush);

  connect(picker_, &SegmentedControl::activated, this, [this](int index) {
    // The picker's labels come from tabs_ in updateTabs, so an index always names an entry there.
    chooseTab(tabs_[static_cast<std::size_t>(index)]);
  });
  connect(&model_, &AppModel::snapshotChanged, this, &DeviceDetailView::followSnapshot);
  connect(&model_, &AppModel::serversChanged, this, &DeviceDetailView::updateTabs);
  updateTabs();
}

DeviceDetailView::~DeviceDetailView() {
  // The last save may set the snapshot: this view no longer follows it.
  disconnect(&model_, nullptr, this, nullptr);
  // Writes a pending draft before the draft, a child of this view, is destroyed.
  flush();
}

void DeviceDetailView::hideEvent(QHideEvent* event) {
  flush();
  QWidget::hideEvent(event);
}

void DeviceDetailView::flush() {
  // Nothing pending means nothing written; commit itself saves even without pending edits.
  if (save_timer_.isActive()) commit();
}

void DeviceDetailView::commit() {
  // Stopping first keeps savePending false after a flush-driven commit.
  save_timer_.stop();
  device_meta::save(model_, key_, draft_->value());
}

void DeviceDetailView::followSnapshot() {
  const bn::Device* fresh = model_.device(key_);
  if (!fresh) return; // gone: the main window replaces this view
  // Parts are refreshed only when the snapshot differs; updateTabs runs either way.
  if (*fresh != device_) {
    device_ = *fresh;
    header_->setDevice(device_);
    connect_buttons_->setDevice(device_);
    // Only the live tab widget needs the new device; a tab shown later is built from device_.
    if (auto* overview = qobject_cast<OverviewTab*>(content_)) overview->setDevice(device_);
    if (auto* access = qobject_cast<AccessTab*>(content_)) access->setDevice(device_);
    if (auto* notes = qobject_cast<NotesTab*>(content_)) notes->setDevice(device_);
    if (auto* admin = qobject_cast<AdminTab*>(content_)) admin->setDevice(device_);
  }
  updateTabs();
}

void DeviceDetailView::updateTabs() {
  std::vector<InspectorTab> offered = offeredTabs(model_, device_);
  // The remembered tab is shared by every device, so one device may fall back to Overview while
  // the stored value stays.
  const InspectorTab wanted = chosenTab(defaults::textValue(defaults::kInspectorTab), offered);
  // Labels are reset only when the offered list changes.
  if (offered != tabs_) {
    tabs_ = std::move(offered);
    QStringList titles;
    for (InspectorTab tab : tabs_) titles << title(tab);
    picker_->setLabels(titles);
  }
  // The first call has no content and always builds a page.
  if (!content_ || wanted != current_) showTab(wanted);
}

void DeviceDetailView::chooseTab(InspectorTab tab) {
  // Remembers the choice, then lets updateTabs show it if it is offered.
  defaults::rememberText(defaults::kInspectorTab, qs(rawValue(tab)));
  updateTabs();
}

void DeviceDetailView::showTab(InspectorTab tab) {
  current_ = tab;
  // Moves the picker to the tab even when the tab was chosen from code.
  for (std::size_t i = 0; i < tabs_.size(); ++i) {
    if (tabs_[i] == tab) picker_->setCurrentIndex(static_cast<int>(i));
  }
  QWidget* tab_widget = nullptr;
  switch (tab) {
  case InspectorTab::Overview: tab_widget = new OverviewTab(model_, device_); break;
  case InspectorTab::Access: tab_widget = new AccessTab(model_, device_, *draft_); break;
  case InspectorTab::Notes: tab_widget = new NotesTab(device_, *draft_); break;
  case InspectorTab::Admin: tab_widget = new AdminTab(model_, device_); break;
  }
  auto* page = new QWidget;
  auto* padding = new QVBoxLayout(page);
  padding->setContentsMargins(16, 16, 16, 16);
  padding->addWidget(tab_widget);
  // content_ points at the tab itself, not at the padding page around it.
  content_ = tab_widget;
  // The old page may be the sender of what led here: it goes when control returns.
  if (QWidget* old = scroll_->takeWidget()) {
    old->hide();
    old->deleteLater();
  }
  scroll_->setWidget(page);
}

} // namespace tdw::app
