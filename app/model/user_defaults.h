#pragma once

// The user's view preferences, kept in QSettings (the configuration folder's
// Tidewell.conf). Keys and the fallbacks of those that have one are listed
// here once; core settings live in the core, never here.

#include <QString>
#include <QStringList>
#include <optional>
#include <string>

namespace tdw::app::defaults {

// Whether Tidewell shows an entry in the taskbar (the dock icon of other desktops).
inline constexpr char kShowDockIcon[] = "showDockIcon";       // bool, fallback true
inline constexpr char kHotkey[] = "hotkey";                   // text, fallback "controlOptionSpace"
inline constexpr char kRecents[] = "recents";                 // list of device keys
inline constexpr char kNotifyFavorites[] = "notifyFavorites"; // bool, absent = false
inline constexpr char kSettingsTab[] = "settingsTab";         // text
inline constexpr char kInspectorTab[] = "inspectorTab";       // text
inline constexpr char kInspectorShowDetails[] = "inspectorShowDetails"; // bool
inline constexpr char kMenuShowOffline[] = "menuShowOffline"; // bool, absent = false

// The stored value, else the registered fallback, else `otherwise`.
bool boolValue(const char* key, bool otherwise = false);
// The stored text (none when absent or not a text), else the registered fallback.
std::optional<QString> textValue(const char* key);
// The stored list of texts; absent or not a list of texts reads as empty.
QStringList textList(const char* key);

// A preference the user sets in the settings, written to the file at once.
// None when it is stored; else the error toast's text, "Einstellungen nicht
// gespeichert: " and why (the system's text with its code when a probe finds
// it), and the value stays as stored before, also for this process, so that
// a control set from it shows what the file holds.
[[nodiscard]] std::optional<std::string> setBool(const char* key, bool value);
[[nodiscard]] std::optional<std::string> setText(const char* key, const QString& value);

// View state kept for the next start (the last tabs, the recent devices, the
// open details, the menu's offline devices): this process reads it back at
// once, also when the file cannot take it, and a write that fails is not
// told.
void rememberBool(const char* key, bool value);
void rememberText(const char* key, const QString& value);
void rememberTextList(const char* key, const QStringList& value);

} // namespace tdw::app::defaults
