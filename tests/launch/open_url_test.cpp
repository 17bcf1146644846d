#include "launch/open_url.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include "error.h"
#include "launch/system_launcher.h"
#include "support/launch_fakes.h"
#include "support/scratch_dir.h"

namespace tdw::launch {
namespace {

using test::RecordingLauncher;

std::string launch_error(RecordingLauncher& launcher, StartResult result, std::string_view url,
                         std::optional<std::string> app = std::nullopt) {
  launcher.results.push_back(std::move(result));
  try {
    open_url(launcher, url, app);
  } catch (const CoreError& e) {
    EXPECT_EQ(e.kind(), ErrorKind::Launch);
    return e.message();
  }
  return "(opened)";
}

TEST(UrlOpener, PicksDesktopHandlerOrChosenApplication) {
  using O = std::optional<std::string>;
  const std::string url = "vnc://alice@[fd7a::1]:5900";
  EXPECT_EQ(url_opener(url, O{}), (Program{"xdg-open", {url}, true}));
  EXPECT_EQ(url_opener(url, O{" \t "}), (Program{"xdg-open", {url}, true}));
  EXPECT_EQ(url_opener(url, O{"/opt/viewer/bin/vncviewer"}), (Program{"/opt/viewer/bin/vncviewer", {url}, true}));
  EXPECT_EQ(url_opener(url, O{"/usr/share/applications/org.remmina.Remmina.desktop"}),
            (Program{"gio", {"launch", "/usr/share/applications/org.remmina.Remmina.desktop", url}, true}));
}

TEST(OpenUrl, MapsOutcomesToLaunchErrors) {
  RecordingLauncher launcher;
  EXPECT_EQ(launch_error(launcher, StartResult::running(), "http://x"), "(opened)");
  EXPECT_EQ(launch_error(launcher, StartResult::exited(0, "warning: whatever\n"), "http://x"), "(opened)");

  EXPECT_EQ(launch_error(launcher, StartResult::not_started({ENOENT, std::system_category()}), "http://x"),
            "open: No such file or directory (os error 2)");

  // xdg-open's "no method" status, and the desktop tools' messages.
  EXPECT_EQ(launch_error(launcher, StartResult::exited(3), "rdp://full%20address=s:h"),
            "Keine App für rdp:// installiert");
  EXPECT_EQ(launch_error(launcher, StartResult::exited(4, "gio: sftp://h:22: Operation not supported\n"), "sftp://h:22"),
            "Keine App für sftp:// installiert");
  EXPECT_EQ(launch_error(launcher, StartResult::exited(3, "xdg-open: no method available for opening 'nocolon'"),
                         "nocolon"),
            "Keine App für nocolon:// installiert");

  EXPECT_EQ(launch_error(launcher, StartResult::exited(1, "  viewer crashed\n"), "vnc://h:5900", "/opt/v"),
            "Öffnen fehlgeschlagen: viewer crashed");
  EXPECT_EQ(launch_error(launcher, StartResult::exited(1), "http://x"), "Öffnen fehlgeschlagen: ");
  // Exit status 3 means "no handler" only for xdg-open.
  EXPECT_EQ(launch_error(launcher, StartResult::exited(3, "bad\xFF"), "vnc://h:1", "/opt/v"),
            "Öffnen fehlgeschlagen: bad\xEF\xBF\xBD");
  // A program's output never brings the URL's user information into the text.
  EXPECT_EQ(launch_error(launcher, StartResult::exited(1, "cannot open vnc://alice:pw@h:5900\n"), "vnc://alice@h:5900",
                         "/opt/v"),
            "Öffnen fehlgeschlagen: cannot open vnc://h:5900");
}

// xdg-open for real, with handlers registered in a private XDG tree that
// write down the URL they get.
class XdgOpen : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::system("command -v xdg-open >/dev/null 2>&1") != 0) GTEST_SKIP() << "xdg-open not installed";
    auto apps = dir_ / "data/applications";
    std::filesystem::create_directories(apps);
    std::filesystem::create_directories(dir_ / "config");
    std::filesystem::create_directories(dir_ / "empty");
    recorder_ = dir_ / "record.sh";
    std::ofstream(recorder_) << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" << (dir_ / "opened").string() << "'\n";
    ::chmod(recorder_.c_str(), 0755);

    std::ofstream mimeapps(dir_ / "config/mimeapps.list");
    mimeapps << "[Default Applications]\n";
    for (const char* scheme : {"vnc", "rdp", "sftp", "http"}) {
      std::string id = std::string("tdw-record-") + scheme + ".desktop";
      std::ofstream(apps / id) << "[Desktop Entry]\nType=Application\nName=Record " << scheme
                               << "\nExec=" << recorder_.string() << " %u\nMimeType=x-scheme-handler/" << scheme
                               << ";\n";
      mimeapps << "x-scheme-handler/" << scheme << "=" << id << "\n";
    }

    // A desktop-less session: xdg-open's generic path, which reads these
    // folders. BROWSER keeps any installed browser out of the fallback.
    for (const char* name : {"XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "KDE_FULL_SESSION", "GNOME_DESKTOP_SESSION_ID",
                             "MATE_DESKTOP_SESSION_ID", "WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS"})
      ::unsetenv(name);
    ::setenv("DISPLAY", ":97", 1);
    ::setenv("BROWSER", "false", 1);
    ::setenv("XDG_DATA_HOME", (dir_ / "data").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (dir_ / "config").c_str(), 1);
    ::setenv("XDG_DATA_DIRS", (dir_ / "empty").c_str(), 1);
    ::setenv("XDG_CONFIG_DIRS", (dir_ / "empty").c_str(), 1);
  }

  // xdg-open is a shell script that runs the handler before it exits; a long
  // window keeps a busy machine from judging it "still running".
  SystemLauncher launcher_{std::chrono::seconds(30)};

  std::string opened() {
    std::stringstream text;
    text << std::ifstream(dir_ / "opened").rdbuf();
    return text.str();
  }

  test::ScratchDir dir_;
  std::filesystem::path recorder_;
};

TEST_F(XdgOpen, RegisteredHandlersReceiveTheUrl) {
  const std::vector<std::string> urls = {"vnc://alice@[fd7a:115c::7]:5900", "rdp://full%20address=s:100.64.0.7%3A3390",
                                         "sftp://bob@nas.tail.ts.net:22", "http://100.64.0.7:8080"};
  for (const auto& url : urls) EXPECT_NO_THROW(open_url(launcher_, url)) << url;
  EXPECT_EQ(opened(), urls[0] + "\n" + urls[1] + "\n" + urls[2] + "\n" + urls[3] + "\n");
}

TEST_F(XdgOpen, UnregisteredSchemeHasNoApp) {
  try {
    open_url(launcher_, "gopher://100.64.0.7:70");
    FAIL() << "opened without a handler";
  } catch (const CoreError& e) {
    EXPECT_EQ(e.message(), "Keine App für gopher:// installiert");
  }
}

} // namespace
} // namespace tdw::launch
