#pragma once

#include <string>

namespace tdw::http {

// The usual meaning of an HTTP status in German, "Nicht gefunden" for 404;
// a status without a phrase of its own reads by its class ("Fehler auf dem
// Server" for 5xx), outside the classes "unbekannter Status".
std::string status_text(unsigned status);

} // namespace tdw::http
