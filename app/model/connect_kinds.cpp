/*
 * Maps each connection kind to its label, lower-case name and symbol through switches. The reverse
 * lookups try the kinds in kConnectKinds order and compare text exactly, so case matters:
 * kindFromName("SSH") gives none, because names are lower-case.
 */
#include "model/connect_kinds.h"

namespace tdw::app {

std::string_view kindId(ConnectKind kind) {
  switch (kind) {
  case ConnectKind::Ssh: return "SSH";
  case ConnectKind::Vnc: return "VNC";
  case ConnectKind::Rdp: return "RDP";
  case ConnectKind::Web: return "Web";
  case ConnectKind::Sftp: return "SFTP";
  }
  // A value outside the enumerators falls back to the SSH label. The other mappings below do the
  // same.
  return "SSH";
}

std::optional<ConnectKind> kindFromId(std::string_view id) {
  for (ConnectKind kind : kConnectKinds) {
    if (kindId(kind) == id) return kind;
  }
  return std::nullopt;
}

std::string_view kindName(ConnectKind kind) {
  switch (kind) {
  case ConnectKind::Ssh: return "ssh";
  case ConnectKind::Vnc: return "vnc";
  case ConnectKind::Rdp: return "rdp";
  case ConnectKind::Web: return "web";
  case ConnectKind::Sftp: return "sftp";
  }
  return "ssh";
}

std::optional<ConnectKind> kindFromName(std::string_view name) {
  for (ConnectKind kind : kConnectKinds) {
    if (kindName(kind) == name) return kind;
  }
  return std::nullopt;
}

std::string_view kindSymbol(ConnectKind kind) {
  switch (kind) {
  case ConnectKind::Ssh: return "terminal";
  case ConnectKind::Vnc: return "display";
  case ConnectKind::Rdp: return "pc";
  case ConnectKind::Web: return "safari";
  case ConnectKind::Sftp: return "folder";
  }
  return "terminal";
}

} // namespace tdw::app
