/*
 * Builds the window's content as a three-column splitter (sidebar, detail area, inspector) and
 * keeps the detail area's single page in step with the model. Each change of the core, the sidebar
 * choice or the inspector setting runs follow(). follow() picks the startup-failure page, the
 * admin page or the device table, in that order of precedence, and then shows or hides the
 * inspector. Switching pages throws the old page widget away and builds a new one, so at most one
 * of the three page pointers is set at a time. The toolbar's title and device items follow
 * whichever page is current.
 */
#include "main_window/main_view.h"

#include <QSplitter>
#include <QTableView>
#include <QVBoxLayout>
#include <variant>

#include "admin/admin_page.h"
#include "admin/admin_view.h"
#include "kit/toast_overlay.h"
#include "kit/toast_view.h"
#include "main_window/content_placeholder.h"
#include "main_window/device_table_view.h"
#include "main_window/detail_column.h"
#include "main_window/main_toolbar.h"
#include "main_window/sidebar_view.h"
#include "model/app_model.h"
#include "model/qt_text.h"

namespace tdw::app {
namespace {

// True only when a sidebar choice exists and it is the Admin alternative; with no choice, follow()
// falls back to the table.
bool isAdmin(const AppModel& model) {
  return model.sidebar() && std::holds_alternative<sidebar::Admin>(*model.sidebar());
}

} // namespace

MainView::MainView(AppModel& model, QMainWindow& host, QWidget* parent)
    : QWidget(parent), model_(model), toolbar_(new MainToolbar(model, host, this)),
      splitter_(new QSplitter(Qt::Horizontal, this)), sidebar_(new SidebarView(model)), detail_(new QWidget),
      inspector_(new DetailColumn(model)) {
  setMinimumSize(820, 480);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(splitter_);
  auto* detail_layout = new QVBoxLayout(detail_);
  detail_layout->setContentsMargins(0, 0, 0, 0);

  splitter_->setChildrenCollapsible(false);
  splitter_->addWidget(sidebar_);
  splitter_->addWidget(detail_);
  splitter_->addWidget(inspector_);
  // Of the three columns only the inspector (index 2) can collapse to zero, which the
  // splitterMoved handler below turns into closing it.
  splitter_->setCollapsible(2, true);
  // Only the detail column takes extra width when the view grows; the sidebar and the inspector
  // keep their sizes.
  splitter_->setStretchFactor(0, 0);
  splitter_->setStretchFactor(1, 1);
  splitter_->setStretchFactor(2, 0);
  // Starts from the window's default width of 1280 (230 + 710 + 340); QSplitter shares any
  // difference to its real width in proportion to these sizes.
  splitter_->setSizes({kSidebarWidth, 1280 - kSidebarWidth - kInspectorWidth, kInspectorWidth});
  // Dragging the inspector's edge all the way closes it.
  connect(splitter_, &QSplitter::splitterMoved, this, [this] {
    // Acts only while the inspector shows and its width has reached zero. The column is not hidden
    // here but through the model's setting, which follow() reads.
    if (inspector_->isVisible() && splitter_->sizes().value(2) == 0) model_.setShowInspector(false);
  });

  ToastOverlay::install(model_, *this);

  // A core that fails while the window already shows turns the list into why.
  connect(&model_, &AppModel::coreChanged, this, &MainView::follow);
  connect(&model_, &AppModel::sidebarChanged, this, &MainView::follow);
  connect(&model_, &AppModel::showInspectorChanged, this, &MainView::follow);
  // Builds the first page now, since page_ starts as None and no model signal has fired yet.
  follow();
}

MainView::~MainView() = default;

DeviceTableView* MainView::table() const { return table_; }
AdminView* MainView::admin() const { return admin_; }
ContentPlaceholder* MainView::startupFailure() const { return startup_; }

// isHidden rather than isVisible, so the answer holds even before the window itself is shown.
bool MainView::inspectorShown() const { return !inspector_->isHidden(); }

void MainView::follow() {
  // A startup error outranks the admin choice, and the admin choice outranks the table.
  if (model_.startupError()) {
    showPage(Page::Startup);
  } else if (isAdmin(model_)) {
    showPage(Page::Admin);
  } else {
    showPage(Page::Table);
  }
  // The inspector shows only beside the device table; on the admin or failure page it stays hidden
  // even when the model asks for it.
  presentInspector(page_ == Page::Table && model_.showInspector());
}

void MainView::showPage(Page page) {
  // Returns early for the same page, so the current widget and its state survive the repeated
  // signals that call follow().
  if (page == page_) return;
  page_ = page;
  // A page left behind is dropped: the list starts again in its first order.
  for (QWidget* old : {static_cast<QWidget*>(table_), static_cast<QWidget*>(admin_),
                       static_cast<QWidget*>(startup_)}) {
    if (old) {
      old->hide();
      // hide() takes the old page off screen at once; deleteLater defers its destruction to the
      // event loop.
      old->deleteLater();
    }
  }
  // Cleared by hand because deleteLater has not destroyed the widgets yet, so the QPointers would
  // still point at them.
  table_ = nullptr;
  admin_ = nullptr;
  startup_ = nullptr;
  QWidget* shown = nullptr;
  switch (page) {
  case Page::Table:
    table_ = new DeviceTableView(model_, detail_);
    connect(table_, &DeviceTableView::titleChanged, this, &MainView::updateTitle);
    shown = table_;
    break;
  case Page::Admin:
    admin_ = new AdminView(model_, detail_);
    connect(admin_, &AdminView::titleChanged, this, &MainView::updateTitle);
    shown = admin_;
    break;
  case Page::Startup:
    startup_ = new ContentPlaceholder("exclamationmark.octagon", QStringLiteral("Start fehlgeschlagen"),
                                      qs(model_.startupError().value_or("")), detail_);
    shown = startup_;
    break;
  // None builds nothing and leaves the detail area empty.
  case Page::None: break;
  }
  if (shown) {
    detail_->layout()->addWidget(shown);
    shown->show();
  }
  // The list takes the keyboard first, so Return connects at once.
  if (table_) table_->table()->setFocus();
  // The device actions in the toolbar appear only together with the table page.
  toolbar_->setDeviceItemsShown(page == Page::Table);
  // The startup page has no titleChanged signal, so this call is what clears the title for it.
  updateTitle();
}

void MainView::updateTitle() {
  // The null checks cover a page widget deleted elsewhere, whose QPointer then reads null while
  // page_ still names it.
  if (page_ == Page::Table && table_) {
    toolbar_->setTitle(table_->title(), table_->subtitle());
  } else if (page_ == Page::Admin && admin_) {
    toolbar_->setTitle(admin_->title(), admin_->subtitle());
  } else {
    toolbar_->setTitle({}, {});
  }
}

void MainView::presentInspector(bool shown) {
  // Nothing to do when the visibility already matches, so repeated follow() calls do not reset the
  // splitter sizes.
  if (shown == !inspector_->isHidden()) return;
  inspector_->setVisible(shown);
  if (!shown) return;
  // Back from closed: give it its width again, taken from the detail area.
  QList<int> sizes = splitter_->sizes();
  // Only when the column was dragged shut or is narrower than its minimum; a width kept from
  // before is left alone. Example: sizes {230, 710, 0} become {230, 370, 340}.
  if (sizes.value(2) < inspector_->minimumWidth()) {
    const int give = kInspectorWidth - sizes.value(2);
    // Clamped at zero so that a narrow detail column cannot get a negative size.
    sizes[1] = std::max(0, sizes[1] - give);
    sizes[2] = kInspectorWidth;
    splitter_->setSizes(sizes);
  }
}

} // namespace tdw::app
