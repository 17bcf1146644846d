/*
 * Tests connect() against a FakeEngine holding one device. It checks which program each
 * ConnectKind starts with which URL or terminal script, and the description connect returns. It
 * also checks how user, port and address are chosen from options, device metadata, the stored
 * credential and settings. Further tests cover how a stored SSH password reaches ssh through the
 * broker as a token, and which inputs fail with which message. Most tests change the fixture's
 * device and engine in place, then read back the recorded program starts, the script lines or the
 * broker's pending count.
 */
#include "launch/connect.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <vector>

#include "error.h"
#include "support/launch_fakes.h"
#include "support/scoped_env.h"
#include "support/scratch_dir.h"

namespace tdw::launch {
namespace {

using test::device_credential;
using test::FakeEngine;
using Prepare = std::function<void(FakeEngine&, Device&)>;

// Key of the only device; any other key is not found.
constexpr std::string_view kKey = "hs/7";

class ConnectTest : public ::testing::Test {
 protected:
  // The device has a DNS name, IPv4 and IPv6, and cases reset addresses to reach the next one.
  // While IPv4 is present, it is the host used.
  ConnectTest() {
    Device device;
    device.key = std::string(kKey);
    device.name = "NAS Büro";
    device.dns_name = "nas.tail.ts.net";
    device.ipv4 = "100.64.0.7";
    device.ipv6 = "fd7a:115c::7";
    engine_.devices.push_back(device);
    engine_.cache = dir_ / "cache";
    engine_.settings_.terminal = TerminalApp::Ghostty;
  }

  Device& device() { return engine_.devices.front(); }

  // copy_key asks connect to copy the SSH key instead of logging in.
  ConnectOutcome run(ConnectKind kind, std::optional<ConnectOptions> options = std::nullopt, bool copy_key = false) {
    return connect(engine_, kKey, kind, options, copy_key);
  }

  // Returns the CoreError message, or "(connected)" when connect succeeds, so an unexpected
  // success shows up as a mismatched message.
  std::string error(ConnectKind kind, std::string_view key = kKey) {
    try {
      connect(engine_, key, kind, std::nullopt, false);
    } catch (const CoreError& e) {
      return e.message();
    }
    return "(connected)";
  }

  // Key-copying errors must also be of kind Launch.
  std::string error_copying_key() {
    try {
      connect(engine_, kKey, ConnectKind::Ssh, std::nullopt, true);
    } catch (const CoreError& e) {
      EXPECT_EQ(e.kind(), ErrorKind::Launch);
      return e.message();
    }
    return "(connected)";
  }

  // Only a Launched outcome carries a description; any other outcome gives "(not launched)".
  std::string description(const ConnectOutcome& outcome) {
    auto* launched = std::get_if<outcome::Launched>(&outcome);
    return launched ? launched->description : "(not launched)";
  }

  // The lines of the script handed to the terminal by the last SSH launch.
  std::vector<std::string> script_lines() {
    EXPECT_FALSE(engine_.recorder.started.empty());
    // The script path is the second argument of the last program started; at() throws if there are
    // fewer arguments.
    std::ifstream in(engine_.recorder.started.back().args.at(1));
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

  // Broker started in the scratch folder, helper present, password stored.
  void with_broker(std::string password) {
    // start yields nothing when it succeeds and an error otherwise, as the test with a broken
    // socket folder shows.
    ASSERT_FALSE(engine_.broker.start(dir_ / "config"));
    engine_.helper = "/opt/tidewell/tdw";
    // Stores an SSH credential for alice with the given password.
    engine_.credential = device_credential("alice", std::move(password));
  }

  // $HOME in the scratch folder, its .ssh holding these files.
  std::unique_ptr<test::ScopedEnv> home_with_ssh_files(const std::vector<std::string>& names) {
    // Only the file names matter; each file holds the same placeholder line.
    std::filesystem::create_directories(dir_ / "home/.ssh");
    for (const auto& name : names) std::ofstream(dir_ / "home/.ssh" / name) << "key\n";
    // HOME points at the scratch home while the caller keeps the returned guard.
    return std::make_unique<test::ScopedEnv>("HOME", (dir_ / "home").string());
  }

  test::ScratchDir dir_;
  FakeEngine engine_;
};

TEST_F(ConnectTest, UrlKindsOpenTheExpectedProgram) {
  // credential_kind sets which requested kind the fake answers with its credential.
  auto vnc_cred = [](FakeEngine& e, Device&) {
    e.credential_kind = ConnectKind::Vnc;
    e.credential = device_credential("alice", "s3cret");
  };
  auto screen_sharing = [vnc_cred](FakeEngine& e, Device& d) {
    vnc_cred(e, d);
    e.settings_.vnc_handler = VncHandler::ScreenSharing;
  };
  auto ipv6_only = [](FakeEngine&, Device& d) { d.ipv4.reset(); };
  // Marks each listed port open on the device.
  auto ports = [](std::vector<Port> open) {
    return [open](FakeEngine&, Device& d) {
      for (Port p : open) d.open_ports.push_back(PortStatus{p, "", true, 1});
    };
  };
  auto nothing = [](FakeEngine&, Device&) {};
  // An empty username in options counts as no username.
  ConnectOptions user_empty{.username = ""};
  ConnectOptions bob_5999{.username = "bob", .port = 5999};

  struct Case {
    const char* name;
    ConnectKind kind;
    Prepare prepare;
    std::optional<ConnectOptions> options;
    std::string program;
    std::string url;
    std::string text;
  };
  const Case cases[] = {
      {"screen sharing: user, never the password", ConnectKind::Vnc, screen_sharing, {}, "xdg-open",
       "vnc://alice@100.64.0.7:5900", "Bildschirmfreigabe zu NAS Büro geöffnet"},
      {"vnc: empty option user means none", ConnectKind::Vnc, screen_sharing, user_empty, "xdg-open",
       "vnc://100.64.0.7:5900", "Bildschirmfreigabe zu NAS Büro geöffnet"},
      {"vnc: options win", ConnectKind::Vnc, screen_sharing, bob_5999, "xdg-open", "vnc://bob@100.64.0.7:5999",
       "Bildschirmfreigabe zu NAS Büro geöffnet"},
      {"vnc app with metadata port", ConnectKind::Vnc,
       [vnc_cred](FakeEngine& e, Device& d) {
         vnc_cred(e, d);
         e.settings_.vnc_handler = VncHandler::App;
         e.settings_.vnc_app_path = "/opt/viewer/vncviewer";
         // The metadata port 5901 replaces the default 5900.
         d.meta.vnc_port = 5901;
       },
       {}, "/opt/viewer/vncviewer", "vnc://alice@100.64.0.7:5901", "VNC zu NAS Büro geöffnet"},
      {"vnc app, blank path: desktop handler", ConnectKind::Vnc,
       [](FakeEngine& e, Device&) {
         e.settings_.vnc_handler = VncHandler::App;
         // A path of only blanks counts as none, so the desktop handler opens the URL.
         e.settings_.vnc_app_path = "   ";
       },
       {}, "xdg-open", "vnc://100.64.0.7:5900", "VNC zu NAS Büro geöffnet"},
      {"rdp: IPv6 on 3390, encoded, no brackets", ConnectKind::Rdp,
       [](FakeEngine& e, Device& d) {
         d.ipv4.reset();
         // fd7a:115c::7 with port 3390 becomes fd7a%3A115c%3A%3A7%3A3390, with every colon encoded
         // and no brackets. "Jörg M" becomes J%C3%B6rg%20M.
         d.meta.rdp_port = 3390;
         e.credential_kind = ConnectKind::Rdp;
         e.credential = device_credential("Jörg M", "");
       },
       {}, "xdg-open", "rdp://full%20address=s:fd7a%3A115c%3A%3A7%3A3390&username=s:J%C3%B6rg%20M",
       "Remotedesktop zu NAS Büro geöffnet"},
      {"rdp: port 3389 left out; empty option user sends none", ConnectKind::Rdp,
       [](FakeEngine& e, Device&) {
         e.credential_kind = ConnectKind::Rdp;
         // The default RDP port 3389 is left out of the URL.
         e.credential = device_credential("alice", "pw");
       },
       user_empty, "xdg-open", "rdp://full%20address=s:100.64.0.7", "Remotedesktop zu NAS Büro geöffnet"},
      {"web: option port 9443", ConnectKind::Web, nothing, ConnectOptions{.port = 9443}, "xdg-open",
       "https://100.64.0.7:9443", "https://100.64.0.7:9443 geöffnet"},
      {"web: option port 9090", ConnectKind::Web, nothing, ConnectOptions{.port = 9090}, "xdg-open",
       "https://100.64.0.7:9090", "https://100.64.0.7:9090 geöffnet"},
      {"web: option port 8080", ConnectKind::Web, nothing, ConnectOptions{.port = 8080}, "xdg-open",
       "http://100.64.0.7:8080", "http://100.64.0.7:8080 geöffnet"},
      {"web: 443 beats 80", ConnectKind::Web, ports({80, 443}), {}, "xdg-open", "https://100.64.0.7",
       "https://100.64.0.7 geöffnet"},
      {"web: 8443 beats 8080", ConnectKind::Web, ports({8080, 8443}), {}, "xdg-open", "https://100.64.0.7:8443",
       "https://100.64.0.7:8443 geöffnet"},
      {"web: 8080", ConnectKind::Web, ports({22, 8080}), {}, "xdg-open", "http://100.64.0.7:8080",
       "http://100.64.0.7:8080 geöffnet"},
      {"web: IPv6 bare host", ConnectKind::Web, ipv6_only, {}, "xdg-open", "http://[fd7a:115c::7]",
       "http://[fd7a:115c::7] geöffnet"},
      {"web: first link with placeholders", ConnectKind::Web,
       [](FakeEngine&, Device& d) {
         d.ipv4.reset();
         // {host} becomes the bracketed [fd7a:115c::7], {ip} the bare address and {name} the DNS
         // name nas.tail.ts.net. Only the first link is used.
         d.meta.web_links = {{"Admin", "http://{host}:3000/{name}?ip={ip}"}, {"Other", "http://other"}};
       },
       {}, "xdg-open", "http://[fd7a:115c::7]:3000/nas.tail.ts.net?ip=fd7a:115c::7",
       "http://[fd7a:115c::7]:3000/nas.tail.ts.net?ip=fd7a:115c::7 geöffnet"},
      {"web: option URL beats links, placeholders filled", ConnectKind::Web,
       [](FakeEngine&, Device& d) { d.meta.web_links = {{"Admin", "http://link"}}; },
       ConnectOptions{.port = 8080, .url = "https://{ip}/status"}, "xdg-open", "https://100.64.0.7/status",
       "https://100.64.0.7/status geöffnet"},
      {"web: empty option URL falls through to the link", ConnectKind::Web,
       [](FakeEngine&, Device& d) { d.meta.web_links = {{"Admin", "http://{host}/"}}; }, ConnectOptions{.url = ""},
       "xdg-open", "http://100.64.0.7/", "http://100.64.0.7/ geöffnet"},
      {"web: DNS name only", ConnectKind::Web,
       [](FakeEngine&, Device& d) {
         d.ipv4.reset();
         // With no IP address left, the DNS name becomes the host.
         d.ipv6.reset();
       },
       {}, "xdg-open", "http://nas.tail.ts.net", "http://nas.tail.ts.net geöffnet"},
      {"sftp: SSH credential user, option port", ConnectKind::Sftp,
       [](FakeEngine& e, Device&) { e.credential = device_credential("alice", "pw"); },
       ConnectOptions{.username = "ignored", .port = 2222}, "xdg-open", "sftp://alice@100.64.0.7:2222",
       "SFTP zu NAS Büro geöffnet"},
      {"sftp: metadata user and port first", ConnectKind::Sftp,
       [](FakeEngine& e, Device& d) {
         // Metadata user pi and port 2200 beat the SSH credential's alice and the default port.
         e.credential = device_credential("alice", "pw");
         d.meta.ssh_user = "pi";
         d.meta.ssh_port = 2200;
       },
       {}, "xdg-open", "sftp://pi@100.64.0.7:2200", "SFTP zu NAS Büro geöffnet"},
      {"sftp: settings default user; credential of kind sftp never found", ConnectKind::Sftp,
       [](FakeEngine& e, Device&) {
         e.credential_kind = ConnectKind::Sftp;
         e.credential = device_credential("alice", "pw");
         // SFTP asks for the SSH credential, so alice stored under Sftp is not found. The settings
         // default admin is used instead, and port 22 is written out in the URL.
         e.settings_.ssh_default_user = "admin";
       },
       {}, "xdg-open", "sftp://admin@100.64.0.7:22", "SFTP zu NAS Büro geöffnet"},
  };

  // Each case gets a fresh FakeEngine holding a copy of the fixture device, so no preparation
  // leaks into the next case.
  for (const auto& c : cases) {
    FakeEngine engine;
    engine.devices = {engine_.devices.front()};
    c.prepare(engine, engine.devices.front());
    ConnectOutcome outcome = connect(engine, kKey, c.kind, c.options, false);
    EXPECT_EQ(description(outcome), c.text) << c.name;
    ASSERT_EQ(engine.recorder.started.size(), 1u) << c.name;
    EXPECT_EQ(engine.recorder.started[0], (Program{c.program, {c.url}, true})) << c.name;
    // SFTP must ask exactly once, and only for the SSH credential.
    if (c.kind == ConnectKind::Sftp) {
      EXPECT_EQ(engine.credential_requests, std::vector{ConnectKind::Ssh}) << c.name;
    }
  }
}

// With the default VNC handler, connect returns the connection data for the built-in viewer and
// starts no program. The IPv6 host stays unbracketed, and an empty user or password becomes
// nullopt.
TEST_F(ConnectTest, BuiltinVncStartsNothing) {
  device().ipv4.reset();
  engine_.credential_kind = ConnectKind::Vnc;
  engine_.credential = device_credential("alice", "s3cret");
  EXPECT_EQ(run(ConnectKind::Vnc), ConnectOutcome(outcome::BuiltinVnc{"NAS Büro", "fd7a:115c::7", 5900, "alice", "s3cret"}));
  engine_.credential = device_credential("", "");
  EXPECT_EQ(run(ConnectKind::Vnc, ConnectOptions{.port = 5901}),
            ConnectOutcome(outcome::BuiltinVnc{"NAS Büro", "fd7a:115c::7", 5901, std::nullopt, std::nullopt}));
  EXPECT_TRUE(engine_.recorder.started.empty());
}

// User order: a non-empty option, then non-empty metadata, then the credential, then the settings
// default, else none. The port comes from the option, else from metadata, and is written as -p
// before the target.
TEST_F(ConnectTest, SshUserAndPortPrecedence) {
  struct Case {
    const char* name;
    std::optional<std::string> meta_user;
    std::string credential_user;
    std::string default_user;
    std::optional<ConnectOptions> options;
    std::optional<Port> meta_port;
    std::string target_words;
  };
  const Case cases[] = {
      {"option user wins", "pi", "alice", "admin", ConnectOptions{.username = "root"}, {}, "root@100.64.0.7"},
      {"empty option user falls back to metadata", "pi", "alice", "admin", ConnectOptions{.username = ""}, {},
       "pi@100.64.0.7"},
      {"credential before settings", "", "alice", "admin", {}, {}, "alice@100.64.0.7"},
      {"settings default", std::nullopt, "", "admin", {}, {}, "admin@100.64.0.7"},
      {"no user at all", std::nullopt, "", "", {}, {}, "100.64.0.7"},
      {"metadata port", std::nullopt, "", "", {}, 2200, "-p 2200 100.64.0.7"},
      {"option port wins", std::nullopt, "", "", ConnectOptions{.port = 2222}, 2200, "-p 2222 100.64.0.7"},
  };
  for (const auto& c : cases) {
    device().meta.ssh_user = c.meta_user;
    device().meta.ssh_port = c.meta_port;
    engine_.credential = device_credential(c.credential_user, "");
    engine_.settings_.ssh_default_user = c.default_user;
    // With accepting new host keys turned off, the expected ssh line holds only the target words.
    engine_.settings_.ssh_accept_new_host_keys = false;
    EXPECT_EQ(description(run(ConnectKind::Ssh, c.options)), "SSH zu NAS Büro in Ghostty geöffnet") << c.name;
    const auto lines = script_lines();
    ASSERT_EQ(lines.size(), 10u) << c.name; // no password: no broker line
    EXPECT_EQ(lines[4], "/usr/bin/ssh " + c.target_words) << c.name;
  }
}

// The password, with a space, a quote and non-ASCII letters, is registered with the broker. The
// script hands the helper only a token, never the password.
TEST_F(ConnectTest, StoredPasswordGoesThroughTheBroker) {
  with_broker("pa ss'wörd");
  run(ConnectKind::Ssh);
  auto lines = script_lines();
  ASSERT_EQ(lines.size(), 14u);
  EXPECT_EQ(lines[3], "printf '\\e]0;%s\\a' 'SSH – NAS Büro'");
  // The export line names the helper, the broker socket and the token, and ends with the launch
  // variable.
  const std::string prefix = "  export SSH_ASKPASS=/opt/tidewell/tdw SSH_ASKPASS_REQUIRE=force TDW_ASKPASS_SOCKET=" +
                             engine_.broker.socket_path()->string() + " TDW_ASKPASS_TOKEN=";
  const std::string suffix = " TDW_ASKPASS_LAUNCH=\"$tdw_launch\"";
  ASSERT_TRUE(lines[6].starts_with(prefix) && lines[6].ends_with(suffix)) << lines[6];
  // The token lies between prefix and suffix. It must be 32 characters long and redeem to the
  // password.
  std::string token = lines[6].substr(prefix.size(), lines[6].size() - prefix.size() - suffix.size());
  EXPECT_EQ(token.size(), 32u);
  EXPECT_EQ(engine_.broker.take(token), "pa ss'wörd");
  for (const auto& line : lines) EXPECT_EQ(line.find("wörd"), std::string::npos) << "password in the script";
}

// Copying the key also registers the password with the broker. The script is 11 lines and ends by
// exec-ing ssh-copy-id with accept-new.
TEST_F(ConnectTest, CopyKeyRegistersThePasswordToo) {
  auto home = home_with_ssh_files({"id_ed25519", "id_ed25519.pub"});
  with_broker("secret");
  EXPECT_EQ(description(run(ConnectKind::Ssh, ConnectOptions{}, true)), "SSH zu NAS Büro in Ghostty geöffnet");
  auto lines = script_lines();
  ASSERT_EQ(lines.size(), 11u);
  EXPECT_EQ(lines[3], "printf '\\e]0;%s\\a' 'SSH-Schlüssel → NAS Büro'");
  EXPECT_TRUE(lines[7].starts_with("  export SSH_ASKPASS="));
  EXPECT_EQ(lines[8], "  exec /usr/bin/ssh-copy-id -o StrictHostKeyChecking=accept-new alice@100.64.0.7");
  EXPECT_EQ(engine_.broker.pending_for_test(), 1u);
}

// Only a public key file counts. A private key, known_hosts or a file named pub do not, and a
// missing home fails the same way. Nothing starts and no password is registered.
TEST_F(ConnectTest, CopyKeyWithoutPublicKeyStartsNothing) {
  const std::string no_key =
      "Kein öffentlicher SSH-Schlüssel in ~/.ssh gefunden – zuerst mit ssh-keygen einen erzeugen.";
  with_broker("secret");
  {
    auto home = home_with_ssh_files({"id_ed25519", "known_hosts", "pub"}); // a private key alone
    EXPECT_EQ(error_copying_key(), no_key);
  }
  test::ScopedEnv home("HOME", (dir_ / "no-such-home").string());
  EXPECT_EQ(error_copying_key(), no_key);
  EXPECT_TRUE(engine_.recorder.started.empty());
  EXPECT_EQ(engine_.broker.pending_for_test(), 0u);
}

TEST_F(ConnectTest, NoBrokerLineWithoutHelperSocketOrSingleLinePassword) {
  // A password spanning two lines is not handed over, so the script keeps its 10 lines.
  with_broker("two\nlines");
  run(ConnectKind::Ssh);
  EXPECT_EQ(script_lines().size(), 10u);

  engine_.credential = device_credential("alice", "secret");
  // Without a helper program no broker line is written, even with a single-line password.
  engine_.helper.reset();
  run(ConnectKind::Ssh);
  EXPECT_EQ(script_lines().size(), 10u);

  // A FakeEngine whose broker was never started: the terminal still opens, and the description
  // says why the password was not passed.
  FakeEngine unstarted;
  unstarted.devices = engine_.devices;
  unstarted.cache = engine_.cache;
  unstarted.helper = "/opt/tidewell/tdw";
  unstarted.credential = device_credential("alice", "secret");
  EXPECT_EQ(description(connect(unstarted, kKey, ConnectKind::Ssh, std::nullopt, false)),
            "SSH zu NAS Büro in Terminal geöffnet, ohne gespeichertes Passwort: Passwortvermittlung läuft nicht.");
  EXPECT_EQ(unstarted.broker.pending_for_test(), 0u);
  EXPECT_EQ(engine_.broker.pending_for_test(), 0u);
}

// A broker that could not start (its configuration directory lies below a
// regular file): the terminal still opens, and the message says why a
// stored password is not handed over, only when there is one to hand over.
TEST_F(ConnectTest, BrokerWithoutSocketOpensTheTerminalAndSaysWhy) {
  // A regular file where the configuration folder's parent should be makes start fail.
  std::ofstream(dir_ / "file") << "x";
  ASSERT_TRUE(engine_.broker.start(dir_ / "file" / "config"));
  const std::string opened = "SSH zu NAS Büro in Ghostty geöffnet";
  struct Case {
    const char* name;
    std::string password;
    bool helper;
    std::string description;
  };
  const Case cases[] = {
      {"stored password", "secret", true,
       opened + ", ohne gespeichertes Passwort: Passwortvermittlung ohne Socket-Ordner: Ist kein Ordner (Code 20)."},
      {"no stored password", "", true, opened},
      {"no helper", "secret", false, opened},
  };
  for (const auto& c : cases) {
    // Cleared so that the count check and script_lines see only this case's launch.
    engine_.recorder.started.clear();
    engine_.credential = device_credential("alice", c.password);
    engine_.helper = c.helper ? std::optional<std::filesystem::path>("/opt/tidewell/tdw") : std::nullopt;
    EXPECT_EQ(description(run(ConnectKind::Ssh)), c.description) << c.name;
    ASSERT_EQ(engine_.recorder.started.size(), 1u) << c.name;
    const auto lines = script_lines();
    EXPECT_EQ(lines.size(), 10u) << c.name; // no broker line
    for (const auto& line : lines) EXPECT_EQ(line.find("SSH_ASKPASS"), std::string::npos) << c.name;
  }
  EXPECT_EQ(engine_.broker.pending_for_test(), 0u);
}

// Where checked, each failure starts nothing, and an invalid user fails before any password is
// registered.
TEST_F(ConnectTest, Failures) {
  EXPECT_EQ(error(ConnectKind::Ssh, "hs/9"), "Nicht gefunden: Gerät hs/9");

  engine_.recorder.results.push_back(StartResult::exited(3));
  EXPECT_EQ(error(ConnectKind::Rdp), "Keine App für rdp:// installiert");
  engine_.settings_.terminal = TerminalApp::Warp;
  EXPECT_EQ(error(ConnectKind::Ssh), "Warp konnte nicht gestartet werden. Ist die App installiert?");
  engine_.recorder.started.clear();

  // Hosts and users that another program would read as options.
  device().meta.ssh_user = "-oProxyCommand=sh";
  with_broker("secret");
  EXPECT_EQ(error(ConnectKind::Ssh), "Ungültiger Benutzername");
  EXPECT_EQ(engine_.broker.pending_for_test(), 0u);
  // An address beginning with a dash, or one holding a newline, counts as invalid.
  device().ipv4 = "-oProxyCommand=sh";
  EXPECT_EQ(error(ConnectKind::Web), "Nicht gefunden: Gerät hat keine gültige Adresse");
  device().ipv4 = "100.64.0.7\nx";
  EXPECT_EQ(error(ConnectKind::Sftp), "Nicht gefunden: Gerät hat keine gültige Adresse");
  EXPECT_TRUE(engine_.recorder.started.empty());

  // With no IP address and no DNS name, the device has no address at all.
  device().ipv4.reset();
  device().ipv6.reset();
  device().dns_name.clear();
  EXPECT_EQ(error(ConnectKind::Vnc), "Nicht gefunden: Gerät hat keine Adresse");
}

// A demo outcome set on the engine is returned even for a device without an address, with no
// credential request and no program started.
TEST_F(ConnectTest, DemoModeDecidesAlone) {
  device().ipv4.reset();
  device().ipv6.reset();
  device().dns_name.clear();
  engine_.demo = outcome::Launched{"Demo: SSH zu NAS Büro würde jetzt starten"};
  EXPECT_EQ(description(run(ConnectKind::Ssh)), "Demo: SSH zu NAS Büro würde jetzt starten");
  EXPECT_TRUE(engine_.credential_requests.empty());
  EXPECT_TRUE(engine_.recorder.started.empty());
}

} // namespace
} // namespace tdw::launch
