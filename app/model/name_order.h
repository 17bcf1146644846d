#pragma once

// The order of device names in every list: German locale, letter case
// ignored, runs of digits compared by their value ("pi2" before "pi10").

#include <QString>

namespace tdw::app {

// Negative, zero or positive as `a` sorts before, with or after `b`.
int compareNames(const QString& a, const QString& b);

} // namespace tdw::app
