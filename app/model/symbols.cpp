/*
 * Turns symbol names into icons and operating-system texts into symbol names. symbolIcon looks for
 * an SVG in the Qt resources under :/symbols/ first, and only when there is none falls back to
 * themeIcon. themeIcon finds the symbol's row in kThemeNames and asks the desktop icon theme for
 * the "-symbolic" name, then the plain name. osSymbol returns one of the table's device symbols,
 * so its result can go straight to symbolIcon. Each lookup scans the table from the top, and
 * nothing is cached.
 */
#include "model/symbols.h"

#include <QFile>
#include <utility>

#include "model/device_display.h"
#include "model/qt_text.h"

namespace tdw::app {
namespace {

// Symbol name → freedesktop icon name (the "-symbolic" variant is tried first).
constexpr std::pair<std::string_view, std::string_view> kThemeNames[] = {
    {"laptopcomputer", "computer"},
    {"pc", "computer"},
    {"server.rack", "network-server"},
    {"iphone", "phone-apple-iphone"},
    {"candybarphone", "phone"},
    {"appletv", "tv"},
    {"questionmark.square.dashed", "dialog-question"},
    {"terminal", "utilities-terminal"},
    {"display", "video-display"},
    {"safari", "web-browser"},
    {"folder", "folder"},
    {"arrow.clockwise", "view-refresh"},
    {"gearshape", "preferences-system"},
    {"doc.on.doc", "edit-copy"},
    {"bell", "preferences-system-notifications"},
    {"bell.fill", "preferences-system-notifications"},
    {"magnifyingglass", "system-search"},
    {"ellipsis", "view-more-horizontal"},
    {"ellipsis.circle", "view-more-horizontal"},
    {"trash", "user-trash"},
    {"plus", "list-add"},
    {"minus", "list-remove"},
    {"sidebar.right", "sidebar-show-right"},
    {"xmark", "window-close"},
    {"checkmark", "object-select"},
    {"exclamationmark.triangle", "dialog-warning"},
    {"exclamationmark.triangle.fill", "dialog-warning"},
    {"key", "dialog-password"},
    {"person", "avatar-default"},
    {"person.2", "system-users"},
    {"network", "network-workgroup"},
    {"paperplane", "document-send"},
    {"power", "system-shutdown"},
    {"info.circle", "dialog-information"},
    {"keyboard", "input-keyboard"},
    {"lock", "channel-secure"},
    {"square.and.arrow.up", "send-to"},
    {"arrow.up.left.and.arrow.down.right", "view-fullscreen"},
    {"star", "non-starred"},
    {"star.fill", "starred"},
    {"eye", "view-reveal"},
    {"eye.slash", "view-conceal"},
    {"lock.fill", "changes-prevent"},
    {"sidebar.trailing", "sidebar-show-right"},
    {"square.grid.2x2", "view-grid"},
    {"wrench.and.screwdriver", "emblem-system"},
    {"checklist", "view-list-bullet"},
    {"lock.shield", "security-high"},
    {"exclamationmark.octagon", "dialog-error"},
    {"cursorarrow.click.2", "input-mouse"},
    {"dial.medium", "image-x-generic"},
    {"doc.on.clipboard", "edit-paste"},
    {"rectangle.expand.vertical", "preferences-desktop-display"},
    {"arrow.down.right.and.arrow.up.left", "zoom-fit-best"},
    {"1.square", "zoom-original"},
    {"chevron.right", "pan-end"},
    {"xmark.circle.fill", "edit-clear"},
    {"network.slash", "network-offline"},
    {"exclamationmark.octagon", "dialog-error"},
    {"person.badge.plus", "contact-new"},
    {"clock.arrow.circlepath", "document-open-recent"},
    {"checkmark.seal", "emblem-ok"},
    {"checkmark.circle.fill", "emblem-ok"},
    {"xmark.octagon.fill", "dialog-error"},
    {"checkmark.shield", "security-high"},
    {"square.and.arrow.down", "document-save"},
    {"point.3.connected.trianglepath.dotted", "network-wired"},
};

// Linear search where the first row whose name matches wins; a name with no row ends the loop and
// falls through to the empty icon.
QIcon themeIcon(std::string_view symbol) {
  for (const auto& [name, theme] : kThemeNames) {
    if (name != symbol) continue;
    const QString base = qs(theme);
    // For "trash" this asks for "user-trash-symbolic" and then, at the next step, "user-trash".
    QIcon icon = QIcon::fromTheme(base + QStringLiteral("-symbolic"));
    // QIcon::fromTheme gives a null icon when the theme has no such name, which is how the
    // symbolic miss is detected.
    if (icon.isNull()) icon = QIcon::fromTheme(base);
    return icon;
  }
  // An unknown symbol yields a null QIcon rather than an error, so callers must cope with an empty
  // icon.
  return {};
}

} // namespace

QIcon symbolIcon(std::string_view symbol) {
  // The symbol text is used unchanged as the file name, so "server.rack" looks for
  // ":/symbols/server.rack.svg".
  const QString bundled = QStringLiteral(":/symbols/%1.svg").arg(qs(symbol));
  // A bundled SVG always wins over the theme, even for a symbol that has a row in the table.
  if (QFile::exists(bundled)) return QIcon(bundled);
  return themeIcon(symbol);
}

// The returned views point at string literals, so they stay valid after the call even when `os`
// was a temporary.
std::string_view osSymbol(std::string_view os) {
  // The comparisons below use lowercase literals, so "Linux" and "LINUX" both give "server.rack"
  // once lowered.
  const std::string lower = lowerText(os);
  if (lower == "macos") return "laptopcomputer";
  if (lower == "windows") return "pc";
  if (lower == "linux" || lower == "freebsd" || lower == "openbsd") return "server.rack";
  if (lower == "ios") return "iphone";
  if (lower == "android") return "candybarphone";
  if (lower == "tvos") return "appletv";
  // Unknown or empty texts get the question-mark symbol, which has its own table row mapping to
  // "dialog-question".
  return "questionmark.square.dashed";
}

} // namespace tdw::app
