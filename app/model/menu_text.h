#pragma once

// Texts from outside (device, user, tag and server names, addresses, link
// titles) in menus, actions and buttons, which read "&" as the marker of a
// mnemonic: "Büro & Lager" would show as "Büro  Lager".

#include <QString>

namespace tdw::app {

// The text with every "&" doubled, so that it shows literally.
QString menuText(const QString& text);

} // namespace tdw::app
