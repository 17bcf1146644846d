/*
 * Keeps the recent-device list as a text list in the user defaults and rewrites the whole list on
 * each add.
 */
#include "model/recents.h"

#include "model/qt_text.h"
#include "model/user_defaults.h"

namespace tdw::app::recents {

void add(const std::string& device_key) {
  QStringList keys = defaults::textList(defaults::kRecents);
  const QString key = qs(device_key);
  // Removing before prepending keeps each key once; anything past kLimit is then cut from the
  // tail.
  keys.removeAll(key);
  keys.prepend(key);
  if (keys.size() > kLimit) keys = keys.mid(0, kLimit);
  defaults::rememberTextList(defaults::kRecents, keys);
}

std::vector<std::string> list() {
  std::vector<std::string> keys;
  for (const QString& key : defaults::textList(defaults::kRecents)) keys.push_back(utf8(key));
  return keys;
}

} // namespace tdw::app::recents
