/*
 * Turns a device key and a connection kind into a started program. connect copies the device and
 * settings, lets demo mode answer first, checks the address, resolves the credential and gathers
 * all of it into a Target of references that lives only for the call. A helper for each kind then
 * builds an SSH launch or a URL and hands it to the launcher. Each port comes from the options
 * first, then from the device's stored port for that kind, then from the protocol's usual port.
 */
#include "launch/connect.h"

#include "askpass/askpass.h"
#include "error.h"
#include "launch/open_url.h"
#include "launch/ssh_keys.h"
#include "launch/ssh_launch.h"
#include "launch/target.h"
#include "launch/text.h"
#include "launch/url_parts.h"
#include "utf8.h"

namespace tdw::launch {
namespace {

// Thrown by connect_ssh before any terminal opens, when a key copy would have nothing to install.
constexpr std::string_view kNoPublicKey =
    "Kein öffentlicher SSH-Schlüssel in ~/.ssh gefunden – zuerst mit ssh-keygen einen erzeugen.";
// Follows "SSH zu {name} in {terminal} geöffnet" when the broker has no
// socket, before the broker's reason: SSH asks for the password itself.
constexpr std::string_view kPasswordNotHandedOver = ", ohne gespeichertes Passwort: ";

// Everything one connect works with, gathered before the kind's branch.
struct Target {
  // Every member is a reference. name, address, credential and options refer to locals of connect,
  // so a Target must not outlive that call.
  EngineView& engine;
  const Device& device;
  // The device's name without control characters, for titles and texts.
  const std::string& name;
  const Settings& settings;
  const std::string& address;
  const std::optional<ResolvedCredential>& credential;
  const ConnectOptions& options;
};

// An absent text and an empty one count the same, so an empty option falls back just like an unset
// one.
bool non_empty(const std::optional<std::string>& text) { return text && !text->empty(); }

std::optional<std::string> credential_password(const Target& t) {
  if (t.credential && !t.credential->credential.password.empty()) return t.credential->credential.password;
  return std::nullopt;
}

// The broker only carries single-line passwords: its protocol ends the
// answer at the first line feed.
bool fits_broker(const std::string& password) { return password.find_first_of("\r\n") == std::string::npos; }

std::string port_url(std::string_view scheme, const std::string& userinfo_part, const std::string& address,
                     Port port) {
  return std::string(scheme) + "://" + userinfo_part + host_for_url(address) + ":" + std::to_string(port);
}

ConnectOutcome connect_ssh(const Target& t, bool copy_key, bool agent_has_key) {
  // ssh-copy-id installs the keys the agent lists, else the public keys in
  // ~/.ssh. With neither it has nothing to install: say so before any
  // terminal opens.
  if (copy_key && !agent_has_key && !has_public_key(user_ssh_dir())) {
    throw CoreError::launch(std::string(kNoPublicKey));
  }

  SshLaunch launch;
  launch.host = t.address;
  // A non-empty username option wins; otherwise ssh_user picks the user from the engine, the
  // device and the credential.
  launch.user = non_empty(t.options.username) ? t.options.username : ssh_user(t.engine, t.device, t.credential);
  if (launch.user) require_safe_user(*launch.user);
  // With no port option and a stored SSH port of 2222 the port is 2222; with neither it is 22.
  launch.port = t.options.port.value_or(t.device.meta.ssh_port.value_or(22));
  launch.copy_key = copy_key;
  launch.title = copy_key ? "SSH-Schlüssel → " + t.name : "SSH – " + t.name;

  auto password = credential_password(t);
  auto helper = t.engine.helper_path();
  // Why a stored password that SSH could have been handed is not.
  std::optional<std::string> not_handed_over;
  // A stored password reaches SSH only when it is a single line, the helper exists and the broker
  // serves a socket; otherwise SSH asks the user for it.
  if (password && fits_broker(*password) && helper) {
    askpass::Askpass& broker = t.engine.askpass();
    if (auto socket = broker.serving_path()) {
      launch.askpass = AskpassEnv{*helper, *socket, broker.register_password(*password)};
    } else {
      not_handed_over = broker.no_socket_reason();
    }
  }
  outcome::Launched launched = launch_ssh(t.engine, t.settings, launch, t.name);
  // The note is added only when the socket is missing, not for a multi-line password or a missing
  // helper.
  if (not_handed_over) launched.description += std::string(kPasswordNotHandedOver) + *not_handed_over + ".";
  return launched;
}

ConnectOutcome connect_vnc(const Target& t) {
  Port port = t.options.port.value_or(t.device.meta.vnc_port.value_or(5900));
  std::optional<std::string> user;
  // Here an empty username option means no user at all: it does not fall back to the credential's
  // username.
  if (t.options.username) {
    if (!t.options.username->empty()) user = t.options.username;
  } else if (t.credential && !t.credential->credential.username.empty()) {
    user = t.credential->credential.username;
  }
  auto password = credential_password(t);

  switch (t.settings.vnc_handler) {
    case VncHandler::Builtin:
      // Only the built-in viewer is given the stored password.
      return outcome::BuiltinVnc{t.name, t.address, port, user, password};
    case VncHandler::ScreenSharing:
      // The password stays out of the URL: other users can read a program's
      // arguments. The desktop's viewer asks for it.
      open_url(t.engine.launcher(), port_url("vnc", userinfo(user, std::nullopt), t.address, port), std::nullopt,
               &t.engine.launch_watch());
      return outcome::Launched{"Bildschirmfreigabe zu " + t.name + " geöffnet"};
    case VncHandler::App:
      open_url(t.engine.launcher(), port_url("vnc", userinfo(user, std::nullopt), t.address, port),
               t.settings.vnc_app_path, &t.engine.launch_watch());
      return outcome::Launched{"VNC zu " + t.name + " geöffnet"};
  }
  throw CoreError::launch("Unbekannter VNC-Viewer");
}

ConnectOutcome connect_rdp(const Target& t) {
  Port port = t.options.port.value_or(t.device.meta.rdp_port.value_or(3389));
  // A username option, even an empty one, replaces the credential's username; an empty user adds
  // no username field.
  std::optional<std::string> user = t.options.username;
  if (!user && t.credential) user = t.credential->credential.username;
  // The port is added only when it differs from 3389: port 3390 gives the address plus ":3390",
  // and that whole text is then percent-encoded.
  std::string full_address = port == 3389 ? t.address : t.address + ":" + std::to_string(port);
  std::string url = "rdp://full%20address=s:" + percent_encode(full_address);
  if (non_empty(user)) url += "&username=s:" + percent_encode(*user);
  open_url(t.engine.launcher(), url, std::nullopt, &t.engine.launch_watch());
  return outcome::Launched{"Remotedesktop zu " + t.name + " geöffnet"};
}

// Picks the URL in this order: the url option, the device's first web link, a URL built from the
// port option, then the first of ports 443, 80, 8443 and 8080 found open, else plain http on the
// host.
std::string web_template(const Target& t) {
  if (non_empty(t.options.url)) return *t.options.url;
  if (!t.device.meta.web_links.empty()) return t.device.meta.web_links.front().url;
  const std::string host = host_for_url(t.address);
  if (t.options.port) {
    Port port = *t.options.port;
    if (port == 9090) return "https://" + host + ":9090";
    if (port == 443 || port == 8443 || port == 9443) return "https://" + host + ":" + std::to_string(port);
    return "http://" + host + ":" + std::to_string(port);
  }
  auto has_open = [&](Port port) {
    for (const auto& status : t.device.open_ports) {
      if (status.port == port) return true;
    }
    return false;
  };
  if (has_open(443)) return "https://" + host;
  if (has_open(80)) return "http://" + host;
  if (has_open(8443)) return "https://" + host + ":8443";
  if (has_open(8080)) return "http://" + host + ":8080";
  return "http://" + host;
}

ConnectOutcome connect_web(const Target& t) {
  std::string url = web_template(t);
  // {host} gets the host_for_url form while {ip} gets the raw address. The DNS name goes in last,
  // so a {host} or {ip} inside that name stays as text.
  url = replace_all(std::move(url), "{host}", host_for_url(t.address));
  url = replace_all(std::move(url), "{ip}", t.address);
  url = replace_all(std::move(url), "{name}", t.device.dns_name);
  open_url(t.engine.launcher(), url, std::nullopt, &t.engine.launch_watch());
  return outcome::Launched{url + " geöffnet"};
}

ConnectOutcome connect_sftp(const Target& t) {
  // SFTP takes no username option: the user always comes from ssh_user.
  auto user = ssh_user(t.engine, t.device, t.credential);
  Port port = t.options.port.value_or(t.device.meta.ssh_port.value_or(22));
  open_url(t.engine.launcher(), port_url("sftp", userinfo(user, std::nullopt), t.address, port), std::nullopt,
           &t.engine.launch_watch());
  return outcome::Launched{"SFTP zu " + t.name + " geöffnet"};
}

} // namespace

ConnectOutcome connect(EngineView& engine, std::string_view device_key, ConnectKind kind,
                       const std::optional<ConnectOptions>& options, bool copy_key, bool agent_has_key) {
  const Device device = engine.device(device_key);
  const Settings settings = engine.settings();
  // Demo mode answers before the address is checked, so a demo device needs no address.
  if (auto demo = engine.demo_connect(device, kind, settings)) return *std::move(demo);

  auto address = device_address(device);
  if (!address) throw CoreError::not_found("Gerät hat keine Adresse");
  require_safe_host(*address);

  // SFTP logs in like SSH, so it uses the SSH credential.
  const auto credential = engine.resolve_credential(device, kind == ConnectKind::Sftp ? ConnectKind::Ssh : kind);
  const ConnectOptions opts = options.value_or(ConnectOptions{});
  const std::string name = util::without_controls(device.name);
  const Target target{engine, device, name, settings, *address, credential, opts};

  switch (kind) {
    case ConnectKind::Ssh: return connect_ssh(target, copy_key, agent_has_key);
    case ConnectKind::Vnc: return connect_vnc(target);
    case ConnectKind::Rdp: return connect_rdp(target);
    case ConnectKind::Web: return connect_web(target);
    case ConnectKind::Sftp: return connect_sftp(target);
  }
  // Reached only for a value outside the ConnectKind enum.
  throw CoreError::launch("Unbekannte Verbindungsart");
}

} // namespace tdw::launch
