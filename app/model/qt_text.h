#pragma once

// Conversions between the bindings' UTF-8 texts and Qt's strings.

#include <QString>
#include <string>
#include <string_view>

namespace tdw::app {

inline QString qs(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}
inline std::string utf8(const QString& text) { return text.toStdString(); }

} // namespace tdw::app
