/*
 * Builds the main window's toolbar on the host window and deletes it with itself. From left to
 * right it holds the title block, a spring, one connect action per entry of kConnectEntries, a
 * separator, refresh, details and the search field. The search field and the model's search text
 * follow each other both ways. followSelection keeps a copy of the selected device whenever the
 * selection or the snapshot changes; the connect actions act on that copy, show only while device
 * items are shown and a device is selected, and are enabled only when it is online.
 */
#include "main_window/main_toolbar.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QToolBar>
#include <QVBoxLayout>

#include "kit/style.h"
#include "model/app_model.h"
#include "model/qt_text.h"
#include "model/symbols.h"

namespace tdw::app {
namespace {

// One connect button: the kind handed to the model's connect call, the button text, the icon
// symbol and the tooltip.
struct ConnectEntry {
  bn::ConnectKind kind;
  const char* label;
  const char* symbol;
  const char* help;
};
// The order of the entries is the order of the buttons and the index into connect_.
constexpr std::array<ConnectEntry, 3> kConnectEntries = {{
    {bn::ConnectKind::Ssh, "SSH", "terminal", "SSH verbinden"},
    {bn::ConnectKind::Vnc, "VNC", "display", "VNC verbinden"},
    {bn::ConnectKind::Web, "Web", "safari", "Im Browser öffnen"},
}};

} // namespace

MainToolbar::MainToolbar(AppModel& model, QMainWindow& host, QObject* parent)
    : QObject(parent), model_(model), bar_(new QToolBar(QStringLiteral("Werkzeugleiste"), &host)),
      title_(style::plainLabel(QString())), subtitle_(style::plainLabel(QString())) {
  bar_->setObjectName(QStringLiteral("mainToolbar"));
  bar_->setMovable(false);
  bar_->setFloatable(false);
  bar_->setContextMenuPolicy(Qt::PreventContextMenu);
  bar_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  bar_->setIconSize(QSize(16, 16));
  host.addToolBar(Qt::TopToolBarArea, bar_);

  auto* block = new QWidget;
  block->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
  auto* texts = new QVBoxLayout(block);
  texts->setContentsMargins(8, 2, 16, 2);
  texts->setSpacing(0);
  QFont title_font = style::font(style::TextStyle::Body, QFont::Bold);
  title_->setFont(title_font);
  subtitle_->setFont(style::font(style::TextStyle::Caption));
  style::setTextColor(*subtitle_, style::secondary(subtitle_->palette()));
  texts->addWidget(title_);
  texts->addWidget(subtitle_);
  title_block_ = bar_->addWidget(block);

  // The expanding spring pushes every later item to the right end of the bar.
  auto* spring = new QWidget;
  spring->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  bar_->addWidget(spring);

  for (std::size_t i = 0; i < kConnectEntries.size(); ++i) {
    const ConnectEntry& entry = kConnectEntries[i];
    QAction* action = bar_->addAction(symbolIcon(entry.symbol), QString::fromUtf8(entry.label));
    action->setToolTip(QString::fromUtf8(entry.help));
    // The kind is captured by value; the device used is the copy from the last followSelection,
    // and clicks do nothing while there is none.
    connect(action, &QAction::triggered, this, [this, kind = entry.kind] {
      if (device_) model_.connect(*device_, kind);
    });
    connect_[i] = action;
  }
  connect_separator_ = bar_->addSeparator();

  refresh_ = bar_->addAction(symbolIcon("arrow.clockwise"), QStringLiteral("Aktualisieren"));
  refresh_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_R));
  refresh_->setToolTip(QStringLiteral("Aktualisieren (Strg+R)"));
  connect(refresh_, &QAction::triggered, this, [this] { model_.refreshAll(); });

  details_ = bar_->addAction(symbolIcon("sidebar.trailing"), QStringLiteral("Details"));
  details_->setShortcut(QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_I));
  details_->setToolTip(QStringLiteral("Details ein-/ausblenden (Strg+Alt+I)"));
  connect(details_, &QAction::triggered, this, [this] { model_.setShowInspector(!model_.showInspector()); });

  search_ = new QLineEdit;
  search_->setPlaceholderText(QStringLiteral("Suchen"));
  search_->setClearButtonEnabled(true);
  search_->addAction(symbolIcon("magnifyingglass"), QLineEdit::LeadingPosition);
  search_->setFixedWidth(220);
  search_->setText(qs(model_.search()));
  auto* search_box = new QWidget;
  search_box->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
  auto* search_layout = new QHBoxLayout(search_box);
  search_layout->setContentsMargins(8, 0, 4, 0);
  search_layout->addWidget(search_);
  bar_->addWidget(search_box);
  connect(search_, &QLineEdit::textChanged, this, [this](const QString& text) { model_.setSearch(utf8(text)); });
  connect(&model_, &AppModel::searchChanged, this, [this] {
    const QString text = qs(model_.search());
    // Only a different text is written back, so a change that came from this field does not go
    // round again through textChanged.
    if (search_->text() != text) search_->setText(text);
  });

  connect(&model_, &AppModel::selectionChanged, this, &MainToolbar::followSelection);
  connect(&model_, &AppModel::snapshotChanged, this, &MainToolbar::followSelection);
  followSelection();
}

// The host is the bar's parent too; if the host has already destroyed it, the QPointer is null and
// the delete does nothing.
MainToolbar::~MainToolbar() { delete bar_; }

// A kind that is not in the table gives null.
QAction* MainToolbar::connectAction(bn::ConnectKind kind) const {
  for (std::size_t i = 0; i < kConnectEntries.size(); ++i) {
    if (kConnectEntries[i].kind == kind) return connect_[i];
  }
  return nullptr;
}

void MainToolbar::setDeviceItemsShown(bool shown) {
  device_items_shown_ = shown;
  refresh_->setVisible(shown);
  details_->setVisible(shown);
  // Refreshing the connect buttons as well makes them follow the new setting.
  followSelection();
}

void MainToolbar::setTitle(const QString& title, const QString& subtitle) {
  title_->setText(title);
  subtitle_->setText(subtitle);
  subtitle_->setVisible(!subtitle.isEmpty());
  // An empty title hides the whole block; an empty subtitle hides only its own line.
  title_block_->setVisible(!title.isEmpty());
}

void MainToolbar::followSelection() {
  const bn::Device* device = model_.device(model_.selection());
  // A copy, not a pointer, so the buttons keep a device even while the model moves to a new
  // snapshot.
  device_ = device ? std::optional<bn::Device>(*device) : std::nullopt;
  const bool shown = device_items_shown_ && device_.has_value();
  for (QAction* action : connect_) {
    action->setVisible(shown);
    // Buttons that are hidden still get their enabled state, so showing them again needs no
    // refresh.
    action->setEnabled(device_ && device_->online);
  }
  connect_separator_->setVisible(shown);
}

} // namespace tdw::app
