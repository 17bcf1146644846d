// The inspector: offered tabs and the remembered tab, the header, and the
// delayed save of the metadata draft with its flushes.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFontMetrics>
#include <QSettings>
#include <QTest>

#include "device/device_detail_view.h"
#include "kit/elided_label.h"
#include "device/detail_header.h"
#include "device/meta_draft.h"
#include "device/notes_tab.h"
#include "device/segmented_control.h"
#include "device/symbol_label.h"
#include "model/user_defaults.h"
#include "support/model_fixture.h"

namespace tdw::app {
namespace {

using testing::makeDevice;
using testing::makeSnapshot;

// Tests DeviceDetailView, the inspector: which tabs it offers, how the remembered tab is read from
// and written to user defaults, what its header shows, and how edits to its MetaDraft are saved.
// Inspector clears QSettings and sets one server profile, whose api-key flag the admin test flips;
// publish gives core and model the same snapshot. saves filters core().log to the save_device_meta
// lines so a test can count writes. fire checks that a save timer runs, stops it and emits its
// timeout directly, so the save runs at once instead of after the interval. Edits go through
// draft().edit, which starts the delayed save; star clicks, hiding, quitting and switching to
// another device do not wait.
class Inspector : public testing::ModelTest {
 protected:
  // Cleared so the remembered tab and details toggle start from their defaults in every test.
  Inspector() {
    QSettings().clear();
    core().servers_value = {bn::ServerProfile{"hs", "Heimnetz", "https://hs.example", std::nullopt, true}};
  }
  // Puts the devices into the core's and the model's snapshot.
  void publish(std::vector<bn::Device> devices) {
    core().snapshot_value = makeSnapshot(std::move(devices));
    model().setSnapshot(core().snapshot_value);
  }
  static std::vector<std::string> saves(const std::vector<std::string>& log) {
    std::vector<std::string> found;
    for (const auto& line : log) {
      // rfind with position 0 only matches at the start, so this keeps lines beginning with
      // "save_device_meta".
      if (line.rfind("save_device_meta", 0) == 0) found.push_back(line);
    }
    return found;
  }
  std::vector<std::string> saves() { return saves(core().log); }
  static void fire(QTimer& timer) {
    // An ASSERT in a void helper only returns from fire; the calling test goes on after it.
    ASSERT_TRUE(timer.isActive());
    timer.stop();
    // The {} fills QTimer's private-signal argument so timeout can be emitted from outside the
    // timer.
    emit timer.timeout({});
  }
};

TEST_F(Inspector, OffersAdministrationOnlyWithAnApiKeyForAnApiDevice) {
  struct Case {
    const char* what;
    bool api_key;
    bn::DeviceSource source;
    std::size_t tabs;
  };
  const Case cases[] = {
      {"api key, known to the api", true, bn::DeviceSource::Both, 4},
      {"api key, local client only", true, bn::DeviceSource::Local, 3},
      {"no api key", false, bn::DeviceSource::Api, 3},
  };
  // The fourth tab, Verwaltung, needs both an api key and a device the api knows; a stored "admin"
  // falls back to Overview when that tab is not offered.
  for (const Case& c : cases) {
    core().servers_value[0].has_api_key = c.api_key;
    model().setServers(core().servers_value);
    bn::Device d = makeDevice("hs/1", "box");
    d.source = c.source;
    publish({d});
    // Written before construction because the view reads the remembered tab when it is built.
    defaults::rememberText(defaults::kInspectorTab, "admin");
    DeviceDetailView view(model(), "hs/1");
    EXPECT_EQ(view.tabs().size(), c.tabs) << c.what;
    EXPECT_EQ(view.tabPicker()->labels().size(), static_cast<qsizetype>(c.tabs)) << c.what;
    EXPECT_EQ(view.currentTab(), c.tabs == 4 ? InspectorTab::Admin : InspectorTab::Overview) << c.what;
    // Reading never rewrites the stored choice.
    EXPECT_EQ(defaults::textValue(defaults::kInspectorTab), "admin") << c.what;
  }
}

TEST_F(Inspector, StoredTabThatNamesNoTabShowsTheOverview) {
  publish({makeDevice("hs/1", "box")});
  // An unknown name, a differently cased one and an empty one all fall back to Overview, so the
  // stored name is matched exactly.
  for (const char* stored : {"bogus", "Notes", ""}) {
    defaults::rememberText(defaults::kInspectorTab, stored);
    DeviceDetailView view(model(), "hs/1");
    EXPECT_EQ(view.currentTab(), InspectorTab::Overview) << stored;
  }
}

TEST_F(Inspector, ChoosingATabIsRememberedForTheNextDevice) {
  publish({makeDevice("hs/1", "box"), makeDevice("hs/2", "other")});
  {
    DeviceDetailView view(model(), "hs/1");
    view.show();
    SegmentedControl* picker = view.tabPicker();
    EXPECT_EQ(picker->labels(), (QStringList{"Übersicht", "Zugang", "Notizen", "Verwaltung"}));
    // Segment 2 is Notizen; the click stores "notes" for the next view.
    QTest::mouseClick(picker, Qt::LeftButton, {}, picker->segmentRect(2).center());
    EXPECT_EQ(view.currentTab(), InspectorTab::Notes);
    EXPECT_NE(qobject_cast<NotesTab*>(view.tabContent()), nullptr);
  }
  // Built after the first view's scope ends, so it can only know the choice from the stored
  // default.
  DeviceDetailView next(model(), "hs/2");
  EXPECT_EQ(next.currentTab(), InspectorTab::Notes);
  EXPECT_EQ(defaults::textValue(defaults::kInspectorTab), "notes");
}

TEST_F(Inspector, TabNamesStayWholeInTheNarrowestColumn) {
  // 300 pixels is the narrowest the main window's detail column gets.
  DeviceDetailView view(model(), "hs/1");
  view.resize(300, 600);
  view.show();
  QCoreApplication::processEvents();
  SegmentedControl* picker = view.tabPicker();
  for (int i = 0; i < picker->labels().size(); ++i) EXPECT_EQ(picker->shownLabel(i), picker->labels()[i]);

  // Just room for the labels in bold and the control's 2-pixel inset: every label still whole.
  QFont bold = picker->font();
  bold.setWeight(QFont::DemiBold);
  int texts = 0;
  for (const QString& label : picker->labels()) texts += QFontMetrics(bold).horizontalAdvance(label);
  // The summed bold widths leave no padding between segments, so the labels must fit with exactly
  // this room.
  picker->resize(texts + 4, picker->height());
  for (int i = 0; i < picker->labels().size(); ++i) EXPECT_EQ(picker->shownLabel(i), picker->labels()[i]);

  // Half the minimum width forces elision, which ends the shown label in U+2026.
  picker->resize(picker->minimumSizeHint().width() / 2, picker->height());
  EXPECT_TRUE(picker->shownLabel(0).endsWith(QChar(0x2026))) << picker->shownLabel(0).toStdString();
}

TEST_F(Inspector, SubtitleAndWarningFollowTheDevice) {
  struct Case {
    const char* what;
    bn::Device device;
    const char* subtitle;
    const char* warning; // "" for none
  };
  // The third makeDevice argument is the online flag.
  bn::Device plain = makeDevice("hs/1", "box", false);
  plain.in_local_netmap = true;
  bn::Device aliased = makeDevice("hs/1", "Werkbank", true);
  aliased.given_name = "box-17";
  aliased.in_local_netmap = true;
  bn::Device self = plain;
  self.is_self = true;
  // Though last_seen is set, the own computer shows "Dieser Computer" instead of a last-seen time.
  self.last_seen = 1'700'000'000;
  bn::Device expired_unreachable = plain;
  expired_unreachable.expired = true;
  // Expired and unreachable at once: only the expiry warning shows, so it wins over the
  // unreachable one.
  expired_unreachable.in_local_netmap = false;
  bn::Device api_only = plain;
  api_only.in_local_netmap = false;
  const Case cases[] = {
      {"offline, never seen", plain, "Offline", ""},
      {"online with an alias", aliased, "box-17 · Online", ""},
      {"this computer, offline", self, "Dieser Computer", ""},
      {"expired and not in the local map", expired_unreachable, "Offline", "Schlüssel abgelaufen"},
      {"known only to the api", api_only, "Offline", "Von diesem Computer nicht erreichbar"},
  };
  for (const Case& c : cases) {
    publish({c.device});
    DeviceDetailView view(model(), "hs/1");
    EXPECT_EQ(view.header()->subtitleLabel()->fullText(), QString::fromUtf8(c.subtitle)) << c.what;
    SymbolLabel* warning = view.header()->warning();
    EXPECT_EQ(warning ? warning->text() : QString(), QString::fromUtf8(c.warning)) << c.what;
  }
}

TEST_F(Inspector, ALongNameTakesTwoLinesAndEndsInAnEllipsisWithTheWholeNameAsTooltip) {
  // Markup-like text and "&" check that the name is shown as plain text and put escaped into the
  // tooltip.
  const QString spaced = QStringLiteral("Werkstatt <b>Halle</b> & Lager ").repeated(10).trimmed();
  const struct {
    const char* what;
    QString name;
    bool elided;
  } cases[] = {
      {"short", QStringLiteral("box"), false},
      {"one word of 300 characters", QString(300, QLatin1Char('x')), true},
      {"300 characters in words", spaced, true},
  };
  for (const auto& c : cases) {
    bn::Device d = makeDevice("hs/1", "box");
    d.name = c.name.toStdString();
    publish({d});
    DeviceDetailView view(model(), "hs/1");
    view.resize(340, 700);
    view.show();
    ElidedLabel* name = view.header()->nameLabel();
    EXPECT_EQ(name->textFormat(), Qt::PlainText) << c.what;
    EXPECT_EQ(name->fullText(), c.name) << c.what;
    // The label wraps by putting '\n' into text(); fullText() keeps the unwrapped name.
    const QStringList lines = name->text().split(QLatin1Char('\n'));
    EXPECT_LE(lines.size(), 2) << c.what;
    for (const QString& line : lines) {
      EXPECT_LE(name->fontMetrics().horizontalAdvance(line), name->contentsRect().width()) << c.what;
    }
    // The label is as tall as the lines it shows.
    EXPECT_GE(name->height(), (lines.size() - 1) * name->fontMetrics().lineSpacing() + name->fontMetrics().height())
        << c.what;
    EXPECT_EQ(name->text().endsWith(QChar(0x2026)), c.elided) << c.what;
    EXPECT_EQ(name->isElided(), c.elided) << c.what;
    if (c.elided) {
      EXPECT_EQ(lines.size(), 2) << c.what;
      // Only an elided name gets a tooltip, and it holds the whole name escaped.
      EXPECT_TRUE(name->toolTip().contains(c.name.toHtmlEscaped())) << c.what;
    } else {
      EXPECT_EQ(name->text(), c.name) << c.what;
      EXPECT_TRUE(name->toolTip().isEmpty()) << c.what;
    }
  }
}

TEST_F(Inspector, ThreeQuickEditsAreSavedOnceAfterTheLast) {
  publish({makeDevice("hs/1", "box")});
  DeviceDetailView view(model(), "hs/1");
  // Each edit within the 500 ms interval puts off the save, so three edits give one save with the
  // last value, "abc".
  for (const char* notes : {"a", "ab", "abc"}) {
    view.draft().edit([notes](bn::DeviceMeta& m) { m.notes = notes; });
    EXPECT_TRUE(view.savePending());
    EXPECT_EQ(view.saveTimerForTest().interval(), 500);
    EXPECT_TRUE(saves().empty());
  }
  fire(view.saveTimerForTest());
  EXPECT_EQ(saves().size(), 1u);
  EXPECT_EQ(core().metas["hs/1"].notes, "abc");
  EXPECT_EQ(model().snapshot()->devices[0].meta.notes, "abc");
  EXPECT_FALSE(view.savePending());
}

TEST_F(Inspector, ShowingTheInspectorSavesNothing) {
  publish({makeDevice("hs/1", "box")});
  // Held in a unique_ptr so the view can be destroyed mid-test; destroying it with no pending edit
  // writes nothing.
  auto view = std::make_unique<DeviceDetailView>(model(), "hs/1");
  view->show();
  EXPECT_FALSE(view->savePending());
  view.reset();
  EXPECT_TRUE(saves().empty());
}

TEST_F(Inspector, SelectingAnotherDeviceSavesAtOnceAndStartsFresh) {
  bn::Device second = makeDevice("hs/2", "other");
  second.meta.notes = "zweites";
  publish({makeDevice("hs/1", "box"), second});
  auto view = std::make_unique<DeviceDetailView>(model(), "hs/1");
  view->draft().edit([](bn::DeviceMeta& m) { m.alias = "Werkbank"; });
  // The new view is built before the assignment destroys the old one, whose destruction saves the
  // alias for hs/1 at once.
  view = std::make_unique<DeviceDetailView>(model(), "hs/2"); // the main window's selection change
  EXPECT_EQ(saves(), std::vector<std::string>{"save_device_meta hs/1"});
  EXPECT_EQ(core().metas["hs/1"].alias, "Werkbank");
  // The new draft starts from hs/2's stored notes, not from hs/1's edit.
  EXPECT_EQ(view->draft().value().notes, "zweites");
  EXPECT_FALSE(view->savePending());
}

TEST_F(Inspector, PendingEditIsSavedWhenHiddenOrWhenTheApplicationQuits) {
  publish({makeDevice("hs/1", "box")});
  DeviceDetailView view(model(), "hs/1");
  view.show();
  view.draft().edit([](bn::DeviceMeta& m) { m.notes = "vor dem Schließen"; });
  // Hiding saves the pending edit without waiting for the timer.
  view.hide(); // the main window closes
  EXPECT_EQ(saves().size(), 1u);
  EXPECT_EQ(core().metas["hs/1"].notes, "vor dem Schließen");

  view.draft().edit([](bn::DeviceMeta& m) { m.notes = "vor dem Beenden"; });
  // Quitting saves too; the {} fills the signal's private-signal argument.
  emit qApp->aboutToQuit({});
  EXPECT_EQ(saves().size(), 2u);
  EXPECT_EQ(core().metas["hs/1"].notes, "vor dem Beenden");
}

TEST_F(Inspector, StarWritesAtOnceAndSurvivesAPendingNotesSave) {
  publish({makeDevice("hs/1", "box")});
  DeviceDetailView view(model(), "hs/1");
  view.show();
  view.draft().edit([](bn::DeviceMeta& m) { m.notes = "Notiz"; });
  QToolButton* star = view.header()->star();
  EXPECT_EQ(star->toolTip(), "Zu Favoriten hinzufügen");
  star->click();
  EXPECT_TRUE(core().metas["hs/1"].favorite);
  EXPECT_EQ(view.header()->star()->toolTip(), "Aus Favoriten entfernen");
  EXPECT_FALSE(view.draft().value().favorite); // the draft itself is never refreshed

  // After the delayed notes save, the core still holds the favourite set by the star as well as
  // the draft's notes.
  fire(view.saveTimerForTest());
  EXPECT_TRUE(core().metas["hs/1"].favorite);
  EXPECT_EQ(core().metas["hs/1"].notes, "Notiz");
}

TEST_F(Inspector, BellEditsTheDraftAndAsksForPermissionOnlyWhenSwitchedOn) {
  publish({makeDevice("hs/1", "box")});
  DeviceDetailView view(model(), "hs/1");
  QToolButton* bell = view.header()->bell();
  EXPECT_EQ(bell->toolTip(), "Mitteilen, wenn das Gerät online oder offline geht");
  // The bell edits the draft, so the save is delayed; notification permission is requested only
  // when switching on, so the second click leaves the count at 1.
  bell->click();
  EXPECT_TRUE(view.draft().value().notify);
  EXPECT_EQ(notifier().authorization_requests, 1);
  EXPECT_EQ(bell->toolTip(), "Keine Mitteilungen mehr zu diesem Gerät");
  EXPECT_TRUE(view.savePending());
  bell->click();
  EXPECT_FALSE(view.draft().value().notify);
  EXPECT_EQ(notifier().authorization_requests, 1);
}

TEST_F(Inspector, FailedSaveShowsTheErrorOncePerAttemptAndKeepsTheEdits) {
  publish({makeDevice("hs/1", "box")});
  // Each fire gives one error toast; the draft keeps the edit and the model's snapshot keeps the
  // old, empty notes.
  core().failures.emplace("save_device_meta", bn::CoreError(bn::ErrorKind::Config, "Datei schreibgeschützt"));
  DeviceDetailView view(model(), "hs/1");
  view.draft().edit([](bn::DeviceMeta& m) { m.notes = "x"; });
  fire(view.saveTimerForTest());
  ASSERT_TRUE(model().toast());
  EXPECT_EQ(model().toast()->message, "Datei schreibgeschützt");
  EXPECT_TRUE(model().toast()->is_error);
  EXPECT_EQ(view.draft().value().notes, "x");
  EXPECT_EQ(model().snapshot()->devices[0].meta.notes, "");

  core().failures.clear();
  // After the failures are cleared, a new edit starts the timer again and this save succeeds.
  view.draft().edit([](bn::DeviceMeta& m) { m.notes = "xy"; });
  fire(view.saveTimerForTest());
  EXPECT_EQ(core().metas["hs/1"].notes, "xy");
}

// The save keeps the favourite mark the core holds: when that cannot be
// read, nothing is written and the error shows like a failed write.
TEST_F(Inspector, UnreadableStoredMetadataFailsTheSaveWithTheError) {
  publish({makeDevice("hs/1", "box")});
  // The read of the stored metadata fails, so no hs/1 entry is written at all.
  core().failures.emplace("device_meta", bn::CoreError(bn::ErrorKind::Config, "Datei beschädigt"));
  DeviceDetailView view(model(), "hs/1");
  view.draft().edit([](bn::DeviceMeta& m) { m.notes = "x"; });
  fire(view.saveTimerForTest());
  ASSERT_TRUE(model().toast());
  EXPECT_EQ(model().toast()->message, "Datei beschädigt");
  EXPECT_TRUE(model().toast()->is_error);
  EXPECT_EQ(core().metas.count("hs/1"), 0u);
  EXPECT_EQ(view.draft().value().notes, "x");
}

TEST_F(Inspector, NewSnapshotsReachTheHeaderButNotTheDraft) {
  publish({makeDevice("hs/1", "box", false)});
  DeviceDetailView view(model(), "hs/1");
  view.draft().edit([](bn::DeviceMeta& m) { m.notes = "meins"; });
  bn::Device now = makeDevice("hs/1", "box", true);
  now.meta.notes = "von außen";
  // A new snapshot updates the header from offline to online, but the draft keeps the edit in
  // progress over the outside notes.
  publish({now});
  EXPECT_EQ(view.header()->subtitleLabel()->fullText(), "Online");
  EXPECT_EQ(view.draft().value().notes, "meins");
}

TEST(InspectorWithoutCore, NeitherSavesNorStars) {
  // A model with no core: flushing and starring do nothing and raise no toast, and the draft keeps
  // its edit.
  auto model = AppModel::create(AppModel::Parts{nullptr, "kaputt", nullptr, nullptr});
  DeviceDetailView view(*model, "hs/1");
  view.draft().edit([](bn::DeviceMeta& m) { m.notes = "x"; });
  view.flush();
  view.header()->star()->click();
  EXPECT_FALSE(model->toast());
  EXPECT_EQ(view.draft().value().notes, "x");
}

} // namespace
} // namespace tdw::app
