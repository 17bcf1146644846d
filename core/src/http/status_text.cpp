/*
 * Maps an HTTP status code to a German phrase, using a fixed table for the common redirect and
 * error codes and falling back to a phrase for the status class.
 */
#include "http/status_text.h"

namespace tdw::http {
namespace {

// Returns a static phrase for the listed codes and nullptr for any other, which makes status_text
// fall back to the class.
const char* known_status(unsigned status) {
  switch (status) {
  case 300: return "Mehrere Möglichkeiten";
  case 301: return "Dauerhaft verschoben";
  case 302: return "Vorübergehend verschoben";
  case 303: return "Siehe andere Adresse";
  case 304: return "Nicht geändert";
  case 307: return "Vorübergehend umgeleitet";
  case 308: return "Dauerhaft umgeleitet";
  case 400: return "Ungültige Anfrage";
  case 401: return "Nicht angemeldet";
  case 402: return "Zahlung erforderlich";
  case 403: return "Zugriff verweigert";
  case 404: return "Nicht gefunden";
  case 405: return "Methode nicht erlaubt";
  case 406: return "Nicht annehmbar";
  case 407: return "Anmeldung am Proxy erforderlich";
  case 408: return "Zeitüberschreitung der Anfrage";
  case 409: return "Konflikt";
  case 410: return "Nicht mehr vorhanden";
  case 411: return "Länge erforderlich";
  case 412: return "Vorbedingung nicht erfüllt";
  case 413: return "Anfrage zu groß";
  case 414: return "Adresse zu lang";
  case 415: return "Medientyp nicht unterstützt";
  case 416: return "Bereich nicht erfüllbar";
  case 417: return "Erwartung nicht erfüllt";
  case 421: return "Anfrage an den falschen Server";
  case 422: return "Anfrage nicht verarbeitbar";
  case 423: return "Gesperrt";
  case 424: return "Abhängige Anfrage fehlgeschlagen";
  case 425: return "Zu früh";
  case 426: return "Upgrade erforderlich";
  case 428: return "Vorbedingung erforderlich";
  case 429: return "Zu viele Anfragen";
  case 431: return "Kopfzeilen zu groß";
  case 451: return "Aus rechtlichen Gründen nicht verfügbar";
  case 500: return "Interner Serverfehler";
  case 501: return "Nicht implementiert";
  case 502: return "Fehlerhaftes Gateway";
  case 503: return "Dienst nicht verfügbar";
  case 504: return "Zeitüberschreitung am Gateway";
  case 505: return "HTTP-Version nicht unterstützt";
  case 507: return "Speicher des Servers voll";
  case 508: return "Endlosschleife erkannt";
  case 511: return "Anmeldung am Netzwerk erforderlich";
  default: return nullptr;
  }
}

} // namespace

// The table is checked first, so a listed code always gets its own phrase: 404 gives "Nicht
// gefunden", the unlisted 418 gives "Fehler in der Anfrage", and 306 gives "Weiterleitung".
std::string status_text(unsigned status) {
  if (const char* known = known_status(status)) return known;
  if (status >= 300 && status <= 399) return "Weiterleitung";
  if (status >= 400 && status <= 499) return "Fehler in der Anfrage";
  if (status >= 500 && status <= 599) return "Fehler auf dem Server";
  // There is no class phrase for 1xx or 2xx, so 100 and 200 read "unbekannter Status", as does any
  // value above 599.
  return "unbekannter Status";
}

} // namespace tdw::http
