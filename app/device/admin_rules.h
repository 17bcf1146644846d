#pragma once

// The administration tab's text rules: name trimming, the tag list typed
// as text, route lists and route labels.

#include <QString>
#include <string>
#include <vector>

namespace tdw::app::admin_rules {

// Without spaces and tabs at either end (Unicode space separators and the
// tab; line breaks stay).
QString trimmedName(const QString& name);
// Split at every "," and every space (U+0020 only), empty pieces dropped;
// order and duplicates kept, nothing else trimmed.
std::vector<std::string> splitTags(const QString& text);
// The tags as the field shows them: joined with ", ".
QString joinedTags(const std::vector<std::string>& tags);
// The approved routes without `route`, then `route` at the end when `on`.
std::vector<std::string> routesWith(const std::vector<std::string>& approved, const std::string& route, bool on);
// The route, with " (Exit-Node)" for 0.0.0.0/0 and ::/0.
QString routeLabel(const std::string& route);

} // namespace tdw::app::admin_rules
