#pragma once

// The texts of the administration pages that follow fixed rules: trimming of
// typed input, the tag list of a new key, and how pre-auth keys read in the
// table (abbreviation, type, status, which keys show).

#include <QString>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tidewell/admin.h"

namespace tdw::app::admin {

namespace bn = tdw::bindings;

// Removes Unicode space separators and horizontal tabs at both ends; line
// breaks stay.
QString trimmedHorizontal(const QString& text);

// Splits at every "," and " " (those two only) and drops the empty pieces;
// the others stay as typed, in order.
std::vector<std::string> splitTags(const QString& text);

// The date and time of a moment ("12.12.2026, 18:37"), or "–" for none.
QString dateOrDash(const std::optional<bn::Time>& when);

// Headscale 0.28 and newer list a pre-auth key only by its prefix, masked
// as "hskey-auth-{prefix}-***"; the full key appears once, in the answer to
// its creation. A masked key cannot join a device.
bool isMaskedKey(std::string_view key);

// Up to 16 characters the key whole, else its first 10, "…" and its last 4.
QString abbreviatedKey(const QString& key);

// "mehrfach" or "einmalig", followed by ", flüchtig" for an ephemeral key.
QString keyType(const bn::HsPreAuthKey& key);

struct KeyStatus {
  QString text;
  bool active = false; // shown in the online colour, else secondary
};
// "abgelaufen", "benutzt", "aktiv, benutzt" or "aktiv".
KeyStatus keyStatus(const bn::HsPreAuthKey& key);

// Whether the key is listed: always with `show_expired`, otherwise only a
// key that has not expired and is unused or reusable.
bool isListed(const bn::HsPreAuthKey& key, bool show_expired);

} // namespace tdw::app::admin
