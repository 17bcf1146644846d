// A device whose names, tags, services and links look like markup shows
// them literally everywhere: labels in plain text, tooltips escaped, menu
// entries without mnemonics.

#include <gtest/gtest.h>

#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QSettings>
#include <QTextDocument>

#include "device/admin_tab.h"
#include "device/credentials_section.h"
#include "device/device_actions_menu.h"
#include "device/device_detail_view.h"
#include "kit/device_icon.h"
#include "kit/elided_label.h"
#include "device/detail_header.h"
#include "kit/service_badges.h"
#include "kit/toast_overlay.h"
#include "kit/toast_view.h"
#include "model/qt_text.h"
#include "model/user_defaults.h"
#include "support/model_fixture.h"

namespace tdw::app {
namespace {

using testing::drainEvents;
using testing::makeDevice;
using testing::makeSnapshot;

// The markup holds a bold tag and an image tag. Each check finds where it landed by searching for
// its "x.png" part, then expects the whole markup back verbatim.
const std::string kEvil = "<b>x</b><img src=\"x.png\">";
const QString kEvilQ = QString::fromStdString(kEvil);

// What a tooltip shows to the user.
QString shownToolTip(const QString& tip) {
  // Qt renders a tooltip as HTML only when Qt::mightBeRichText accepts it, and otherwise shows the
  // raw string. For rich tooltips, QTextDocument gives the plain text the user reads, so an
  // escaped "&lt;b&gt;" comes back as "<b>", while a raw tag disappears.
  if (!Qt::mightBeRichText(tip)) return tip;
  QTextDocument document;
  document.setHtml(tip);
  return document.toPlainText();
}

// Every label that holds the text shows it as plain text; every tooltip
// that mentions it shows it literally. Returns how many places showed it.
int expectLiteral(const QWidget& root) {
  int found = 0;
  // For an ElidedLabel, fullText is read rather than text(), so the match does not depend on how
  // much of the string fits the label's width.
  for (const QLabel* label : root.findChildren<QLabel*>()) {
    const auto* elided = qobject_cast<const ElidedLabel*>(label);
    const QString text = elided ? elided->fullText() : label->text();
    if (!text.contains(QStringLiteral("x.png"))) continue;
    // Only labels that contain "x.png" are judged. They must be in Qt::PlainText, because AutoText
    // or RichText would render the tags instead of showing them.
    EXPECT_EQ(label->textFormat(), Qt::PlainText) << text.toStdString();
    EXPECT_TRUE(text.contains(kEvilQ)) << text.toStdString();
    ++found;
  }
  // findChildren returns descendants only, so the root is listed first to get its own tooltip
  // checked as well.
  QList<const QWidget*> widgets{&root};
  for (const QWidget* w : root.findChildren<QWidget*>()) widgets << w;
  for (const QWidget* w : widgets) {
    if (!w->toolTip().contains(QStringLiteral("x.png"))) continue;
    EXPECT_TRUE(shownToolTip(w->toolTip()).contains(kEvilQ)) << w->toolTip().toStdString();
    ++found;
  }
  // Each test pins this count, so a widget that loses the text fails instead of passing with
  // nothing checked.
  return found;
}

// Fills every shown string field of one device with the markup, names the server with it too, and
// loads that device into the model.
class PlainText : public testing::ModelTest {
 protected:
  PlainText() {
    // QSettings persists between runs, so it is cleared first. That way no stored tab or section
    // choice changes what gets built.
    QSettings().clear();
    device_ = makeDevice("hs/1", kEvil);
    device_.given_name = kEvil + "-given";
    device_.name = kEvil;
    device_.hostname = kEvil + "-host";
    device_.os = kEvil;
    device_.tags = {"tag:" + kEvil};
    device_.cur_addr = kEvil;
    device_.register_method = kEvil;
    device_.probed_at = 1;
    device_.open_ports = {{22, kEvil, true, 4}};
    // The " & more" suffix lets the menu test check how an ampersand is handled next to the
    // markup.
    device_.meta.web_links = {{kEvil + " & more", "http://{host}"}};
    device_.ipv4 = kEvil;
    core().servers_value = {bn::ServerProfile{"hs", kEvil, "https://hs.example", std::nullopt, true}};
    core().snapshot_value = makeSnapshot({device_});
    // The first server state carries the markup as its name, and a second one makes the snapshot
    // hold more than one server.
    core().snapshot_value->servers = {testing::makeServerState("hs", kEvil), testing::makeServerState("b", "b")};
    model().setSnapshot(core().snapshot_value);
    // Turns the inspector's details on, so the overview tab builds the detail rows counted below.
    defaults::rememberBool(defaults::kInspectorShowDetails, true);
  }
  bn::Device device_;
};

TEST_F(PlainText, MarksAndMenu) {
  DeviceIcon icon(device_, 16);
  // The icon shows the markup in exactly one place.
  EXPECT_EQ(expectLiteral(icon), 1);
  ServiceBadges badges(device_, false);
  // The badge label is the port's service name upper-cased, with its tags left intact:
  // "<B>X</B><IMG SRC=\"X.PNG\">".
  EXPECT_EQ(badges.labels(), std::vector<std::string>{utf8(kEvilQ.toUpper())});

  DeviceActionsMenu menu(model(), device_);
  bool link_found = false;
  for (QAction* a : menu.actions()) {
    if (!a->menu() || a->text() != "Web-Links") continue;
    const QString text = a->menu()->actions()[0]->text();
    // In menu text a single "&" marks a mnemonic, so the title must arrive with it doubled. The
    // markup before it stays unchanged.
    EXPECT_EQ(text, kEvilQ + " && more"); // shown as "… & more", no mnemonic
    link_found = true;
  }
  // Fails if no "Web-Links" submenu exists, which would otherwise leave the loop's check unrun.
  EXPECT_TRUE(link_found);
}

TEST_F(PlainText, EveryInspectorTab) {
  DeviceDetailView view(model(), "hs/1");
  view.resize(380, 800);
  view.show();
  EXPECT_EQ(view.header()->nameLabel()->fullText(), kEvilQ);
  // The header shows it twice.
  EXPECT_EQ(expectLiteral(*view.header()), 2); // name and subtitle

  // Only a lower bound is set, because the overview may show the markup in more than six places.
  EXPECT_GE(expectLiteral(*view.tabContent()), 6); // overview: address, port badge, details
  for (InspectorTab tab : {InspectorTab::Access, InspectorTab::Notes}) {
    view.chooseTab(tab);
    drainEvents();
    // For these tabs only the per-place rules apply; the count is not pinned.
    expectLiteral(*view.tabContent());
  }
  view.chooseTab(InspectorTab::Admin);
  auto* admin = qobject_cast<AdminTab*>(view.tabContent());
  ASSERT_NE(admin, nullptr);
  EXPECT_EQ(admin->nameField()->placeholderText(), kEvilQ + "-given");
  // Clicking delete must create the confirmation box, whose text quotes the name and has to render
  // it literally.
  admin->deleteButton()->click();
  ASSERT_NE(admin->confirmation(), nullptr);
  EXPECT_EQ(expectLiteral(*admin->confirmation()), 1);
  EXPECT_EQ(admin->confirmation()->text(), "„" + kEvilQ + "“ wirklich aus Headscale löschen?");
}

TEST_F(PlainText, InheritedSourceAndToasts) {
  CredentialsSection section(model(), device_);
  // Answers the section's pending credential lookup with a credential inherited from a tag scope,
  // using the markup as both user and source.
  core().credential_resolutions.take().succeed(
      bn::ResolvedCredential{bn::Credential{kEvil, "pw"}, bn::scope::Tag{"hs", "tag:x"}, kEvil});
  // drainEvents lets the queued answer reach the section before it is inspected.
  drainEvents();
  EXPECT_EQ(section.userField()->placeholderText(), kEvilQ);
  EXPECT_EQ(expectLiteral(section), 1);

  QWidget window;
  window.resize(600, 300);
  ToastOverlay* overlay = ToastOverlay::install(model(), window);
  model().showToast(kEvil + " gelöscht", false);
  ASSERT_NE(overlay->currentView(), nullptr);
  // The toast keeps the whole message as one literal line.
  EXPECT_EQ(overlay->currentView()->lines(), QStringList{kEvilQ + " gelöscht"});
}

} // namespace
} // namespace tdw::app
