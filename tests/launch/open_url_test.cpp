/*
 * Tests how open_url chooses a program for a URL and turns what the launcher reports into Launch
 * errors. The RecordingLauncher cases queue one StartResult per start and one desktop answer per
 * query, then check the error text, the queries made and the number of starts. The XdgOpen fixture
 * runs the real xdg-open in a private XDG tree with no desktop session. Each handler it registers
 * is a .desktop entry listed in mimeapps.list and usually points at a script that appends the URL
 * it gets to the file "opened". The Counting wrapper forwards everything to a SystemLauncher but
 * counts only real starts.
 */
#include "launch/open_url.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/use_future.hpp>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

#include "error.h"
#include "launch/program_path.h"
#include "launch/system_launcher.h"
#include "runtime.h"
#include "support/launch_fakes.h"
#include "support/run_sync.h"
#include "support/scoped_env.h"
#include "support/scratch_dir.h"

namespace tdw::launch {
namespace {

using test::RecordingLauncher;

// Queues `result` as the outcome of the next start and runs open_url. It returns the CoreError's
// message after checking that its kind is Launch, or "(opened)" when nothing was thrown.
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
  // A missing or whitespace-only application both leave the choice to the desktop through
  // xdg-open. The URL is the only argument.
  EXPECT_EQ(url_opener(url, O{}), (Program{"xdg-open", {url}, true}));
  EXPECT_EQ(url_opener(url, O{" \t "}), (Program{"xdg-open", {url}, true}));
  // An application path is started directly with the URL. A path to a .desktop file instead goes
  // through "gio launch", with the entry before the URL.
  EXPECT_EQ(url_opener(url, O{"/opt/viewer/bin/vncviewer"}), (Program{"/opt/viewer/bin/vncviewer", {url}, true}));
  EXPECT_EQ(url_opener(url, O{"/usr/share/applications/org.remmina.Remmina.desktop"}),
            (Program{"gio", {"launch", "/usr/share/applications/org.remmina.Remmina.desktop", url}, true}));
}

TEST(OpenUrl, MapsOutcomesToLaunchErrors) {
  RecordingLauncher launcher;
  // A program still running at the end of the start window counts as opened. So does one that
  // exits with status 0, even if it wrote warnings.
  EXPECT_EQ(launch_error(launcher, StartResult::running(), "http://x"), "(opened)");
  EXPECT_EQ(launch_error(launcher, StartResult::exited(0, "warning: whatever\n"), "http://x"), "(opened)");

  // A program that could not be started at all reports the system error text with its errno, here
  // ENOENT as Code 2.
  EXPECT_EQ(launch_error(launcher, StartResult::not_started({ENOENT, std::system_category()}), "http://x"),
            "open: Datei oder Ordner nicht gefunden (Code 2)");

  // xdg-open's "no method" status, and the desktop tools' messages.
  EXPECT_EQ(launch_error(launcher, StartResult::exited(3), "rdp://full%20address=s:h"),
            "Keine App für rdp:// installiert");
  // gio's "Operation not supported" is recognised by its message, not by exit status 4, and the
  // scheme in the text comes from the URL.
  EXPECT_EQ(launch_error(launcher, StartResult::exited(4, "gio: sftp://h:22: Operation not supported\n"), "sftp://h:22"),
            "Keine App für sftp:// installiert");
  EXPECT_EQ(launch_error(launcher, StartResult::exited(3, "xdg-open: no method available for opening 'nocolon'"),
                         "nocolon"),
            "Keine App für nocolon:// installiert");

  // Surrounding whitespace and the trailing newline of the program's error output are trimmed
  // before the output follows the colon.
  EXPECT_EQ(launch_error(launcher, StartResult::exited(1, "  viewer crashed\n"), "vnc://h:5900", "/opt/v"),
            "Öffnen fehlgeschlagen: viewer crashed");
  // With no output, the message ends right after "Öffnen fehlgeschlagen: ".
  EXPECT_EQ(launch_error(launcher, StartResult::exited(1), "http://x"), "Öffnen fehlgeschlagen: ");
  // Exit status 3 means "no handler" only for xdg-open.
  EXPECT_EQ(launch_error(launcher, StartResult::exited(3, "bad\xFF"), "vnc://h:1", "/opt/v"),
            "Öffnen fehlgeschlagen: bad\xEF\xBF\xBD");
  // A program's output never brings the URL's user information into the text.
  EXPECT_EQ(launch_error(launcher, StartResult::exited(1, "cannot open vnc://alice:pw@h:5900\n"), "vnc://alice@h:5900",
                         "/opt/v"),
            "Öffnen fehlgeschlagen: cannot open vnc://h:5900");
}

TEST(OpenUrl, AsksTheDesktopForAHandlerBeforeXdgOpen) {
  using O = std::optional<std::string>;
  const Program xdg_mime_rdp{"xdg-mime", {"query", "default", "x-scheme-handler/rdp"}};
  struct Case {
    const char* name;
    std::string url;
    O app;
    O answer;                         // of xdg-mime
    std::vector<Program> queried;
    std::string result;
  };
  // A blank answer refuses without any start. A named handler, or no answer because xdg-mime could
  // not run, lets xdg-open go ahead. A chosen application, a URL with no scheme, or a scheme
  // starting with '-' skips the query entirely.
  const Case cases[] = {
      {"none named", "RDP://full%20address=s:h", {}, O{"\n"}, {xdg_mime_rdp}, "Keine App für RDP:// installiert"},
      {"handler named", "rdp://full%20address=s:h", {}, O{"org.remmina.Remmina.desktop\n"}, {xdg_mime_rdp},
       "(opened)"},
      {"desktop cannot be asked", "rdp://full%20address=s:h", {}, O{}, {xdg_mime_rdp}, "(opened)"},
      {"chosen application", "vnc://h:5900", O{"/opt/viewer"}, O{""}, {}, "(opened)"},
      {"no scheme", "nas.local", {}, O{""}, {}, "(opened)"},
      {"malformed scheme", "-x://h", {}, O{""}, {}, "(opened)"},
  };
  for (const auto& c : cases) {
    RecordingLauncher launcher;
    // One queued answer per case, because at most one query is expected.
    launcher.outputs = {c.answer};
    EXPECT_EQ(launch_error(launcher, StartResult::running(), c.url, c.app), c.result) << c.name;
    EXPECT_EQ(launcher.queried, c.queried) << c.name;
    EXPECT_EQ(launcher.started.size(), c.result == "(opened)" ? 1u : 0u) << c.name;
  }
}

// xdg-open for real, in a private XDG tree where each test registers the
// handlers it needs.
class XdgOpen : public ::testing::Test {
 protected:
  void SetUp() override {
    // Without xdg-open the whole fixture is skipped before any folder or variable is touched.
    if (std::system("command -v xdg-open >/dev/null 2>&1") != 0) GTEST_SKIP() << "xdg-open not installed";
    std::filesystem::create_directories(dir_ / "data/applications");
    std::filesystem::create_directories(dir_ / "config");
    std::filesystem::create_directories(dir_ / "empty");
    std::filesystem::create_directories(dir_ / "bin");
    // The recorder appends its first argument, the URL passed in place of %u, as one line to
    // "opened".
    recorder_ = script("record.sh", "printf '%s\\n' \"$1\" >> '" + (dir_ / "opened").string() + "'");
    // Writes a mimeapps.list with only its header, so no scheme has a default until a test calls
    // handle().
    write_mimeapps();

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

  // An executable shell script in the scratch folder.
  std::filesystem::path script(const std::string& name, const std::string& body) {
    auto path = dir_ / name;
    std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
    ::chmod(path.c_str(), 0755);
    return path;
  }

  // Registers `program` as the scheme's default application.
  void handle(const std::string& scheme, const std::filesystem::path& program) {
    // The desktop-file id is derived from the scheme: "vnc" gives "tdw-vnc.desktop".
    std::string id = "tdw-" + scheme + ".desktop";
    std::ofstream(dir_ / "data/applications" / id) << "[Desktop Entry]\nType=Application\nName=" << scheme
                                                     << "\nExec=" << program.string()
                                                     << " %u\nMimeType=x-scheme-handler/" << scheme << ";\n";
    // The map keeps every registration, so rewriting mimeapps.list after each call lists all
    // handlers so far, not only the newest.
    handlers_[scheme] = id;
    write_mimeapps();
  }

  void write_mimeapps() {
    // Truncates and rewrites the file from the map, in key order.
    std::ofstream mimeapps(dir_ / "config/mimeapps.list");
    mimeapps << "[Default Applications]\n";
    for (const auto& [scheme, id] : handlers_) mimeapps << "x-scheme-handler/" << scheme << "=" << id << "\n";
  }

  std::string opened() {
    std::stringstream text;
    // A missing "opened" file yields an empty string, which is how NothingIsStartedWithoutAHandler
    // checks that no handler ran.
    text << std::ifstream(dir_ / "opened").rdbuf();
    return text.str();
  }

  std::string failure(std::string_view url) {
    try {
      // Goes through launcher_, so starts are counted and the 30-second window applies.
      open_url(launcher_, url);
    } catch (const CoreError& e) {
      return e.message();
    }
    return "(opened)";
  }

  test::ScratchDir dir_;
  std::filesystem::path recorder_;
  std::map<std::string, std::string> handlers_;
  // xdg-open is a shell script that runs the handler before it exits; a long
  // window keeps a busy machine from judging it "still running".
  SystemLauncher system_{std::chrono::seconds(30)};
  // Counts the programs started (the desktop's answers are not counted).
  class Counting final : public Launcher {
   public:
    explicit Counting(Launcher& inner) : inner_(inner) {}
    std::optional<std::string> output_of(const Program& program) override { return inner_.output_of(program); }
    int starts = 0;

   private:
    // Counts every start attempt before forwarding it to the inner launcher's public start
    // together with its late-end callback.
    StartResult start_program(const Program& program, LateEnd on_late_end) override {
      ++starts;
      return inner_.start(program, std::move(on_late_end));
    }
    Launcher& inner_;
  } launcher_{system_};
};

TEST_F(XdgOpen, RegisteredHandlersReceiveTheUrl) {
  // All four schemes share the one recorder, so the file's line order shows the order in which the
  // URLs arrived.
  for (const char* scheme : {"vnc", "rdp", "sftp", "http"}) handle(scheme, recorder_);
  const std::vector<std::string> urls = {"vnc://alice@[fd7a:115c::7]:5900", "rdp://full%20address=s:100.64.0.7%3A3390",
                                         "sftp://bob@nas.tail.ts.net:22", "http://100.64.0.7:8080"};
  for (const auto& url : urls) EXPECT_NO_THROW(open_url(launcher_, url)) << url;
  // Each URL, with its brackets, percent escapes and port, reaches the handler exactly as given.
  EXPECT_EQ(opened(), urls[0] + "\n" + urls[1] + "\n" + urls[2] + "\n" + urls[3] + "\n");
}

// A suite of its own: it skips where a browser is installed as
// x-www-browser, which xdg-open would fall back to.
class XdgOpenWithoutBrowser : public XdgOpen {};

TEST_F(XdgOpenWithoutBrowser, NothingIsStartedWithoutAHandler) {
  // SetUp's BROWSER=false is removed here, so xdg-open's own fallback is what is under test.
  if (is_installed("x-www-browser")) GTEST_SKIP() << "a browser is installed as x-www-browser";
  test::ScopedEnv no_browser("BROWSER", std::nullopt);
  // Only vnc is registered. The web schemes and an unknown scheme must all be refused.
  handle("vnc", recorder_);
  EXPECT_EQ(failure("rdp://full%20address=s:100.64.0.7"), "Keine App für rdp:// installiert");
  EXPECT_EQ(failure("sftp://bob@nas.tail.ts.net:22"), "Keine App für sftp:// installiert");
  EXPECT_EQ(failure("http://100.64.0.7"), "Keine App für http:// installiert");
  EXPECT_EQ(failure("https://100.64.0.7"), "Keine App für https:// installiert");
  EXPECT_EQ(failure("gopher://100.64.0.7:70"), "Keine App für gopher:// installiert");
  // Zero starts means every refusal happened after the desktop query and before xdg-open was ever
  // run.
  EXPECT_EQ(launcher_.starts, 0);
  EXPECT_EQ(opened(), "");
}

TEST_F(XdgOpen, WebWithoutAHandlerGoesToTheBrowserProgram) {
  // $BROWSER, in xdg-open's form with "%s" for the URL.
  {
    // xdg-open replaces "%s" with the URL, so the recorder receives the address.
    test::ScopedEnv browser("BROWSER", recorder_.string() + " %s");
    EXPECT_EQ(failure("https://100.64.0.7"), "(opened)");
  }
  // Debian's x-www-browser, with $BROWSER naming nothing installed.
  auto bin = dir_ / "bin";
  std::filesystem::copy_file(recorder_, bin / "x-www-browser");
  // The copied recorder becomes the first x-www-browser on PATH. ScopedEnv restores PATH and
  // BROWSER when the test ends.
  test::ScopedEnv path("PATH", bin.string() + ":" + std::getenv("PATH"));
  test::ScopedEnv browser("BROWSER", std::nullopt);
  EXPECT_EQ(failure("http://100.64.0.7:8080"), "(opened)");
  // Both web URLs reached a browser program, in the order they were opened.
  EXPECT_EQ(opened(), "https://100.64.0.7\nhttp://100.64.0.7:8080\n");
}

TEST_F(XdgOpen, HandlerThatFailsAfterTheStartWindowIsReportedThen) {
  // The handler sleeps three seconds and then fails, which outlasts the default start window used
  // below.
  handle("rdp", script("slow-fail.sh", "sleep 3; echo 'Verbindung abgelehnt' >&2; exit 1"));
  SystemLauncher launcher; // the real window
  LaunchWatch watch;
  // open_url returns normally, because the opener is still running when its start is judged. The
  // failure only arrives later through the watch.
  EXPECT_NO_THROW(open_url(launcher, "rdp://full%20address=s:100.64.0.7", std::nullopt, &watch));

  const CoreError e = test::failure_of(watch.next_failure());
  EXPECT_EQ(e.kind(), ErrorKind::Launch);
  EXPECT_EQ(e.message(), "Öffnen fehlgeschlagen: Verbindung abgelehnt");
  // The opener has ended: nothing is left to watch.
  EXPECT_NO_THROW(test::run_sync(watch.next_failure()));
}

// A handler's error output reaches the user as one plain line, whether the
// handler fails at once or after its start has been judged: no terminal
// control characters, no line breaks, at most 200 characters and "…".
TEST_F(XdgOpen, HandlerErrorOutputReachesTheUserAsOnePlainLine) {
  // The error output holds an OSC title sequence, SGR colour codes, CR LF, a tab, and then 500 'x'
  // characters.
  const std::string noisy =
      "printf '\\033]0;Titel\\007\\033[31mkaputt\\033[0m\\r\\nzweite\\tZeile ' >&2; "
      "head -c 500 /dev/zero | tr '\\0' x >&2; exit 1";
  handle("rdp", script("fails-now.sh", noisy));
  handle("sftp", script("fails-late.sh", "sleep 1; " + noisy));
  // ESC and BEL are removed, CR LF becomes one space and the tab becomes a space. This leaves 35
  // characters, so 165 'x' fill the text up to the 200-character limit before "…".
  std::string cleaned = "]0;Titel[31mkaputt[0m zweite Zeile ";
  cleaned += std::string(200 - cleaned.size(), 'x') + "…";

  // The immediate failure is judged within the 30-second window and thrown from open_url.
  EXPECT_EQ(failure("rdp://full%20address=s:100.64.0.7"), "Öffnen fehlgeschlagen: " + cleaned);

  // A 200 ms window judges the sftp handler, which sleeps for one second, as running. Its cleaned
  // failure then comes through the watch.
  SystemLauncher quick(std::chrono::milliseconds(200));
  LaunchWatch watch;
  EXPECT_NO_THROW(open_url(quick, "sftp://100.64.0.7:22", std::nullopt, &watch));
  EXPECT_EQ(test::failure_of(watch.next_failure()).message(), "Öffnen fehlgeschlagen: " + cleaned);
}

} // namespace
} // namespace tdw::launch
