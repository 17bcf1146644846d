#pragma once

// The user's view preferences, kept in QSettings (the configuration folder's
// Tidewell.conf). Keys and the fallbacks of those that have one are listed
// here once; core settings live in the core, never here.

#include <QString>
#include <QStringList>
#include <optional>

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

void setBool(const char* key, bool value);
void setText(const char* key, const QString& value);
void setTextList(const char* key, const QStringList& value);

} // namespace tdw::app::defaults
