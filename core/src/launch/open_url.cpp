#include "launch/open_url.h"
#include "utf8.h"

#include <array>

#include "error.h"
#include "launch/url_handler.h"
#include "launch/url_parts.h"
#include "util.h"

namespace tdw::launch {
namespace {

constexpr std::string_view kXdgOpen = "xdg-open";
// xdg-open's exit status when it found no way to open the URL.
constexpr int kXdgNoMethod = 3;

// What xdg-open and the desktop tools it calls print when no application
// handles a scheme.
constexpr std::array<std::string_view, 4> kNoHandlerMarkers = {
    "no method available for opening",
    "No application is registered as handling",
    "Failed to find default application",
    "Operation not supported",
};

bool names_missing_handler(const Program& program, const StartResult& result, std::string_view err) {
  if (program.path == kXdgOpen && result.status == StartResult::Status::Exited &&
      result.exit_code == kXdgNoMethod)
    return true;
  for (auto marker : kNoHandlerMarkers) {
    if (err.find(marker) != std::string_view::npos) return true;
  }
  return false;
}

CoreError no_app_for(std::string_view url) {
  return CoreError::launch("Keine App für " + std::string(url_scheme(url)) + ":// installiert");
}

// The error a start or a late end stands for; none when the program started
// (or ended) successfully.
std::optional<CoreError> failure_of(const Program& program, std::string_view url, const StartResult& result) {
  if (result.status == StartResult::Status::NotStarted) {
    return CoreError::launch("open: " + CoreError::from_io_error(result.error).detail());
  }
  if (result.ok()) return std::nullopt;

  std::string err = util::utf8_lossy(result.stderr_text);
  if (names_missing_handler(program, result, err)) return no_app_for(url);
  // A handler's error output is shown as it comes, so it is made one plain
  // line like a server's message: a terminal sequence or a page of output
  // does not reach the user's message.
  return CoreError::launch("Öffnen fehlgeschlagen: " + util::plain_line(strip_userinfo(err)));
}

} // namespace

Program url_opener(std::string_view url, const std::optional<std::string>& app) {
  if (app && !util::is_blank(*app)) {
    if (util::trim(*app).ends_with(".desktop")) {
      return Program{"gio", {"launch", *app, std::string(url)}, true};
    }
    return Program{*app, {std::string(url)}, true};
  }
  return Program{std::string(kXdgOpen), {std::string(url)}, true};
}

void open_url(Launcher& launcher, std::string_view url, const std::optional<std::string>& app,
              LaunchWatch* watch) {
  Program program = url_opener(url, app);
  if (program.path == kXdgOpen && !desktop_has_handler(launcher, url)) throw no_app_for(url);

  LateEnd on_late_end;
  if (watch) {
    on_late_end = [watched = watch->watch(), program, url = std::string(url)](const StartResult& end) {
      if (auto failure = failure_of(program, url, end)) watched->failed(std::move(*failure));
    };
  }
  StartResult result = launcher.start(program, std::move(on_late_end));
  if (auto failure = failure_of(program, url, result)) throw std::move(*failure);
}

} // namespace tdw::launch
