// The Core object over the real export layer and a mock engine: every
// operation reaches the engine with its arguments and hands its result or
// error back; each call takes and returns its own reference of the core.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "async_bridge.h"
#include "engine_fixture.h"
#include "task_pool.h"

namespace tdw::bindings::testing {
namespace {

using ::testing::_;
using ::testing::Return;
using ::testing::Throw;
using tdw::testing::Gate;
using tdw::testing::task_after;
using tdw::testing::task_done;
using tdw::testing::task_throwing;
using tdw::testing::task_throwing_void;
using tdw::testing::task_value;

using CoreTest = EngineFixture;

// The engine's expectations use the core's own types and the calls use the bindings' types, so
// each match shows that an argument or result crossed the export layer intact; every WillOnce also
// fails the test if its call is made twice or not at all.
TEST_F(CoreTest, SynchronousOperationsPassArgumentsAndResults) {
  // The same device details in both sets of types: the engine receives and returns core_meta,
  // while the wrapper's side is compared with meta.
  tdw::DeviceMeta core_meta;
  core_meta.alias = "Büro";
  core_meta.ssh_port = 2222;
  core_meta.web_links = {{"Admin", "http://{host}:8080"}};
  core_meta.default_action = tdw::ConnectKind::Web;
  DeviceMeta meta;
  meta.alias = "Büro";
  meta.ssh_port = 2222;
  meta.web_links = {{"Admin", "http://{host}:8080"}};
  meta.default_action = ConnectKind::Web;

  EXPECT_CALL(mock(), credential(tdw::CredentialScope{tdw::scope::User{"hs", "alice"}},
                                 tdw::ConnectKind::Rdp))
      .WillOnce(Return(tdw::Credential{"u", "p"}));
  EXPECT_CALL(mock(), credential_entries())
      .WillOnce(Return(std::vector<tdw::CredentialEntry>{
          {tdw::scope::Server{"hs"}, tdw::ConnectKind::Ssh, "root"}}));
  EXPECT_CALL(mock(), delete_credential(tdw::CredentialScope{tdw::scope::Tag{"hs", "tag:x"}},
                                        tdw::ConnectKind::Vnc));
  EXPECT_CALL(mock(), delete_server("s1"));
  EXPECT_CALL(mock(), device_meta("hs/1")).WillOnce(Return(core_meta));
  EXPECT_CALL(mock(), join_commands("hs", "key"))
      .WillOnce(Return(tdw::JoinCommands{"l", "m", "w", "tailscale up"}));
  EXPECT_CALL(mock(), move_server("s1", 3u));
  EXPECT_CALL(mock(), save_device_meta("hs/1", core_meta));
  // Two save_server expectations tell an absent second argument apart from an empty string; this
  // first one answers with the profile given an id.
  EXPECT_CALL(mock(), save_server(tdw::ServerProfile{"", "Home", "https://hs", {}, false},
                                  std::optional<std::string>{}))
      .WillOnce(Return(tdw::ServerProfile{"ab12cd34", "Home", "https://hs", {}, false}));
  // `_` accepts any profile, so only the empty string decides that this expectation takes the
  // call; the nullopt call does not match it and falls to the one above.
  EXPECT_CALL(mock(), save_server(_, std::optional<std::string>{""}))
      .WillOnce(Return(tdw::ServerProfile{}));
  EXPECT_CALL(mock(), save_settings(tdw::Settings::defaults()));
  EXPECT_CALL(mock(), servers())
      .WillOnce(Return(std::vector<tdw::ServerProfile>{{"s1", "A", "https://a", "https://p", true}}));
  EXPECT_CALL(mock(), set_credential(tdw::CredentialScope{tdw::scope::Server{"hs"}},
                                     tdw::ConnectKind::Ssh, tdw::Credential{"u", ""}));
  EXPECT_CALL(mock(), set_favorite("hs/1", true));
  EXPECT_CALL(mock(), settings()).WillOnce(Return(tdw::Settings::defaults()));
  // The first snapshot call gets a null pointer and the second a snapshot, in that order; the
  // wrapper turns the null one into nullopt.
  EXPECT_CALL(mock(), snapshot())
      .WillOnce(Return(nullptr))
      .WillOnce(Return(std::make_shared<const tdw::Snapshot>(tdw::Snapshot{{}, {}, {}, 1700000000})));
  // The command ends in a byte that is not valid UTF-8; it comes back replaced with U+FFFD.
  EXPECT_CALL(mock(), ssh_command("hs/1")).WillOnce(Return("ssh 'root'@nas \xFF"));
  EXPECT_CALL(mock(), version()).WillOnce(Return("0.2.1"));

  EXPECT_EQ(core_->credential(scope::User{"hs", "alice"}, ConnectKind::Rdp), (Credential{"u", "p"}));
  EXPECT_EQ(core_->credential_entries(),
            (std::vector<CredentialEntry>{{scope::Server{"hs"}, ConnectKind::Ssh, "root"}}));
  core_->delete_credential(scope::Tag{"hs", "tag:x"}, ConnectKind::Vnc);
  core_->delete_server("s1");
  EXPECT_EQ(core_->device_meta("hs/1"), meta);
  EXPECT_EQ(core_->join_commands("hs", "key"), (JoinCommands{"l", "m", "w", "tailscale up"}));
  core_->move_server("s1", 3);
  core_->save_device_meta("hs/1", meta);
  EXPECT_EQ(core_->save_server({"", "Home", "https://hs", {}, false}, std::nullopt).id, "ab12cd34");
  core_->save_server({}, std::string());
  const Settings defaults = core_->settings();
  // These ports and the quality 7 come from the core's Settings::defaults through the mock, read
  // back field by field.
  EXPECT_EQ(defaults.probe_ports,
            (std::vector<std::uint16_t>{22, 80, 443, 3389, 5900, 5901, 8080, 8443, 9090}));
  EXPECT_EQ(defaults.vnc_quality, 7);
  core_->save_settings(defaults);
  EXPECT_EQ(core_->servers(),
            (std::vector<ServerProfile>{{"s1", "A", "https://a", "https://p", true}}));
  core_->set_credential(scope::Server{"hs"}, ConnectKind::Ssh, {"u", ""});
  core_->set_favorite("hs/1", true);
  EXPECT_EQ(core_->snapshot(), std::nullopt);
  EXPECT_EQ(core_->snapshot()->updated_at, 1700000000);
  EXPECT_EQ(core_->ssh_command("hs/1"), "ssh 'root'@nas \uFFFD");
  EXPECT_EQ(core_->version(), "0.2.1");
}

// A CoreError thrown by the engine arrives as the bindings' CoreError with its kind and the
// message the core formats for it (not_found prefixes "Nicht gefunden: ", unauthorized has a fixed
// text); any other exception becomes a CorePanic fault carrying its what().
TEST_F(CoreTest, SynchronousFailuresAreCoreErrorsOrCorePanics) {
  EXPECT_CALL(mock(), ssh_command("hs/9")).WillOnce(Throw(tdw::CoreError::not_found("Keine Adresse")));
  EXPECT_CALL(mock(), join_commands(_, _)).WillOnce(Throw(tdw::CoreError::unauthorized()));
  EXPECT_CALL(mock(), save_settings(_)).WillOnce(Throw(std::runtime_error("disk on fire")));

  try {
    core_->ssh_command("hs/9");
    ADD_FAILURE();
  } catch (const CoreError& e) {
    EXPECT_EQ(e, CoreError(ErrorKind::NotFound, "Nicht gefunden: Keine Adresse"));
  }
  try {
    core_->join_commands("hs", "k");
    ADD_FAILURE();
  } catch (const CoreError& e) {
    EXPECT_STREQ(e.what(), "API-Key ungültig oder abgelaufen (401)");
  }
  try {
    core_->save_settings({});
    ADD_FAILURE();
  } catch (const BoundaryFault& f) {
    EXPECT_EQ(f.kind(), BoundaryFault::Kind::CorePanic);
    EXPECT_STREQ(f.what(), "disk on fire");
  }
}

// settings has no error type, so a panic in it aborts the process with the panic's text. The
// threadsafe style runs the test binary afresh in the child process instead of forking this one.
TEST_F(CoreTest, PanicInAnOperationThatCannotFailStopsTheProcess) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_CALL(mock(), settings()).WillRepeatedly(Throw(std::runtime_error("boom")));
  EXPECT_DEATH(core_->settings(), "a call into the core that cannot fail failed: boom");
}

// The factory is replaced for this test only; a CoreError it throws comes out of Core::create as
// the bindings' CoreError, and the factory is set back to nullptr afterwards so later tests create
// cores the normal way.
TEST(CoreCreation, FailureIsTheCoresError) {
  ffi::set_core_factory_for_test([](std::string, std::string, std::optional<std::string>)
                                     -> std::shared_ptr<CoreService> {
    throw tdw::CoreError::config("Konfiguration kaputt");
  });
  try {
    Core::create("/cfg", "/cache", "/opt/tdw");
    ADD_FAILURE();
  } catch (const CoreError& e) {
    EXPECT_EQ(e, CoreError(ErrorKind::Config, "Konfiguration kaputt"));
  }
  ffi::set_core_factory_for_test(nullptr);
}

// All three paths arrive unchanged, non-ASCII and empty ones included; the weak_ptr shows that
// dropping the returned core releases the engine, so no other owner keeps it alive.
TEST(CoreCreation, ArgumentsArrive) {
  std::vector<std::string> seen;
  std::weak_ptr<CoreService> watch;
  ffi::set_core_factory_for_test([&](std::string config, std::string cache,
                                     std::optional<std::string> helper) {
    seen = {config, cache, helper.value_or("<none>")};
    auto engine = std::make_shared<tdw::testing::NiceMockCoreService>();
    watch = engine;
    return engine;
  });
  auto core = Core::create("/home/ü/.config/Tidewell", "", "/opt/tdw");
  EXPECT_EQ(seen, (std::vector<std::string>{"/home/ü/.config/Tidewell", "", "/opt/tdw"}));
  core.reset();
  EXPECT_TRUE(watch.expired());
  ffi::set_core_factory_for_test(nullptr);
}

// Every asynchronous operation at once: each reaches the engine with its
// arguments, and each outcome arrives exactly once, on the loop's thread.
TEST_F(CoreTest, AllAsynchronousOperationsAtOnce) {
  std::vector<std::function<void()>> checks;
  // Counts every completion call; the loop runs until it reaches 34, one for each operation
  // started below.
  int delivered = 0;
  // The loop runs its jobs on the thread that calls run_until, which is this one.
  const auto main_thread = std::this_thread::get_id();
  // A completion that checks its result on the loop's thread.
  auto expect = [&]<class T>(std::function<void(const T&)> check) -> Completion<T> {
    // ASSERT_TRUE returns from the completion on a failed result, so check only ever sees a value;
    // the delivery has already been counted by then.
    return [&delivered, main_thread, check](Result<T> r) {
      ++delivered;
      EXPECT_EQ(std::this_thread::get_id(), main_thread);
      ASSERT_TRUE(r.ok());
      check(r.value());
    };
  };
  auto done = [&]() -> Completion<void> {
    return [&delivered, main_thread](Result<void> r) {
      ++delivered;
      EXPECT_EQ(std::this_thread::get_id(), main_thread);
      EXPECT_TRUE(r.ok());
    };
  };
  // Every operation posts its completion through this one executor, so none runs before run_until
  // drains the queue on this thread.
  const Executor on = loop_.executor();

  tdw::Snapshot snapshot;
  snapshot.updated_at = 42;
  EXPECT_CALL(mock(), connect("hs/1", tdw::ConnectKind::Vnc,
                              std::optional<tdw::ConnectOptions>{{"u", 5901, std::nullopt}}))
      .WillOnce([](auto, auto, auto) {
        return task_value<tdw::ConnectOutcome>(
            tdw::outcome::BuiltinVnc{"nas", "100.64.0.1", 5901, "u", std::nullopt});
      });
  core_->connect("hs/1", ConnectKind::Vnc, ConnectOptions{"u", 5901, std::nullopt}, on,
                 expect.operator()<ConnectOutcome>([](const ConnectOutcome& o) {
                   EXPECT_EQ(o, (ConnectOutcome{outcome::BuiltinVnc{"nas", "100.64.0.1", 5901,
                                                                     "u", std::nullopt}}));
                 }));
  EXPECT_CALL(mock(), copy_ssh_key("hs/1")).WillOnce([](auto) {
    return task_value<tdw::ConnectOutcome>(tdw::outcome::Launched{"SSH-Schlüssel"});
  });
  core_->copy_ssh_key("hs/1", on, expect.operator()<ConnectOutcome>([](const ConnectOutcome& o) {
    EXPECT_EQ(o, (ConnectOutcome{outcome::Launched{"SSH-Schlüssel"}}));
  }));
  EXPECT_CALL(mock(), hs_api_keys("hs")).WillOnce([](auto) {
    return task_value(std::vector<tdw::HsApiKey>{{9, "pre", {}, {}, {}, true}});
  });
  core_->hs_api_keys("hs", on, expect.operator()<std::vector<HsApiKey>>([](const auto& keys) {
    EXPECT_EQ(keys, (std::vector<HsApiKey>{{9, "pre", {}, {}, {}, true}}));
  }));
  EXPECT_CALL(mock(), hs_approve_routes("hs", 7u, std::vector<std::string>{"0.0.0.0/0", "::/0"}))
      .WillOnce([](auto, auto, auto) { return task_done(); });
  core_->hs_approve_routes("hs", 7, {"0.0.0.0/0", "::/0"}, on, done());
  EXPECT_CALL(mock(), hs_check_policy("hs", "{}")).WillOnce([](auto, auto) { return task_done(); });
  core_->hs_check_policy("hs", "{}", on, done());
  EXPECT_CALL(mock(), hs_create_api_key("hs", 90u)).WillOnce([](auto, auto) {
    return task_value<std::string>("hskey-full");
  });
  core_->hs_create_api_key("hs", 90, on, expect.operator()<std::string>([](const std::string& k) {
    EXPECT_EQ(k, "hskey-full");
  }));
  // The request is forwarded field for field; the returned key leaves user unset, and it arrives
  // as nullopt.
  EXPECT_CALL(mock(), hs_create_preauth_key("hs", tdw::NewPreAuthKey{{}, true, false, 24, {"a"}}))
      .WillOnce([](auto, auto) {
        tdw::HsPreAuthKey key;
        key.id = 3;
        key.acl_tags = {"tag:a"};
        return task_value(key);
      });
  core_->hs_create_preauth_key("hs", NewPreAuthKey{{}, true, false, 24, {"a"}}, on,
                               expect.operator()<HsPreAuthKey>([](const HsPreAuthKey& k) {
                                 EXPECT_EQ(k.id, 3u);
                                 EXPECT_EQ(k.user, std::nullopt);
                                 EXPECT_EQ(k.acl_tags, std::vector<std::string>{"tag:a"});
                               }));
  EXPECT_CALL(mock(), hs_create_user("hs", "bob", "Bob", "bob@x")).WillOnce([](auto, auto, auto, auto) {
    return task_value(tdw::HsUser{4, "bob", "Bob", "bob@x", "", 1700000000});
  });
  core_->hs_create_user("hs", "bob", "Bob", "bob@x", on,
                        expect.operator()<HsUser>([](const HsUser& u) {
                          EXPECT_EQ(u, (HsUser{4, "bob", "Bob", "bob@x", "", 1700000000}));
                        }));
  EXPECT_CALL(mock(), hs_delete_node("hs", 1u)).WillOnce([](auto, auto) { return task_done(); });
  core_->hs_delete_node("hs", 1, on, done());
  EXPECT_CALL(mock(), hs_delete_preauth_key("hs", 2u)).WillOnce([](auto, auto) { return task_done(); });
  core_->hs_delete_preauth_key("hs", 2, on, done());
  EXPECT_CALL(mock(), hs_delete_user("hs", 3u)).WillOnce([](auto, auto) { return task_done(); });
  core_->hs_delete_user("hs", 3, on, done());
  EXPECT_CALL(mock(), hs_disable_expiry("hs", 4u)).WillOnce([](auto, auto) { return task_done(); });
  core_->hs_disable_expiry("hs", 4, on, done());
  // Id 0 with a prefix: the engine receives both as given.
  EXPECT_CALL(mock(), hs_expire_api_key("hs", 0u, "pre")).WillOnce([](auto, auto, auto) {
    return task_done();
  });
  core_->hs_expire_api_key("hs", 0, "pre", on, done());
  EXPECT_CALL(mock(), hs_expire_node("hs", 5u)).WillOnce([](auto, auto) { return task_done(); });
  core_->hs_expire_node("hs", 5, on, done());
  EXPECT_CALL(mock(), hs_expire_preauth_key("hs", 6u)).WillOnce([](auto, auto) { return task_done(); });
  core_->hs_expire_preauth_key("hs", 6, on, done());
  EXPECT_CALL(mock(), hs_policy("hs")).WillOnce([](auto) {
    return task_value(tdw::HsPolicy{"{\"acls\":[]}", std::nullopt});
  });
  core_->hs_policy("hs", on, expect.operator()<HsPolicy>([](const HsPolicy& p) {
    EXPECT_EQ(p, (HsPolicy{"{\"acls\":[]}", std::nullopt}));
  }));
  EXPECT_CALL(mock(), hs_preauth_keys("hs")).WillOnce([](auto) {
    return task_value(std::vector<tdw::HsPreAuthKey>(2));
  });
  core_->hs_preauth_keys("hs", on, expect.operator()<std::vector<HsPreAuthKey>>([](const auto& keys) {
    EXPECT_EQ(keys.size(), 2u);
  }));
  EXPECT_CALL(mock(), hs_register_node("hs", "alice", "https://hs/register/abc"))
      .WillOnce([](auto, auto, auto) { return task_value<std::string>("laptop"); });
  core_->hs_register_node("hs", "alice", "https://hs/register/abc", on,
                          expect.operator()<std::string>([](const std::string& name) {
                            EXPECT_EQ(name, "laptop");
                          }));
  EXPECT_CALL(mock(), hs_rename_node("hs", 8u, "nas2")).WillOnce([](auto, auto, auto) {
    return task_done();
  });
  core_->hs_rename_node("hs", 8, "nas2", on, done());
  EXPECT_CALL(mock(), hs_rename_user("hs", 9u, "carol")).WillOnce([](auto, auto, auto) {
    return task_done();
  });
  core_->hs_rename_user("hs", 9, "carol", on, done());
  EXPECT_CALL(mock(), hs_set_policy("hs", "p")).WillOnce([](auto, auto) {
    return task_value(tdw::HsPolicy{"p", 1700000000});
  });
  core_->hs_set_policy("hs", "p", on, expect.operator()<HsPolicy>([](const HsPolicy& p) {
    EXPECT_EQ(p, (HsPolicy{"p", 1700000000}));
  }));
  EXPECT_CALL(mock(), hs_set_tags("hs", 10u, std::vector<std::string>{})).WillOnce([](auto, auto, auto) {
    return task_done();
  });
  core_->hs_set_tags("hs", 10, {}, on, done());
  EXPECT_CALL(mock(), hs_users("hs")).WillOnce([](auto) {
    return task_value(std::vector<tdw::HsUser>{{1, "alice", "", "", "oidc", std::nullopt}});
  });
  core_->hs_users("hs", on, expect.operator()<std::vector<HsUser>>([](const auto& users) {
    EXPECT_EQ(users, (std::vector<HsUser>{{1, "alice", "", "", "oidc", std::nullopt}}));
  }));
  EXPECT_CALL(mock(), local_profiles()).WillOnce([] {
    return task_value(std::vector<tdw::LocalProfile>{{"a1", "tail.net", "me@x", true}});
  });
  core_->local_profiles(on, expect.operator()<std::vector<LocalProfile>>([](const auto& profiles) {
    EXPECT_EQ(profiles, (std::vector<LocalProfile>{{"a1", "tail.net", "me@x", true}}));
  }));
  EXPECT_CALL(mock(), ping("hs/1")).WillOnce([](auto) {
    return task_value(tdw::PingResult{true, "direct", "1.2.3.4:41641", 1.5, "pong"});
  });
  core_->ping("hs/1", on, expect.operator()<PingResult>([](const PingResult& p) {
    EXPECT_EQ(p, (PingResult{true, "direct", "1.2.3.4:41641", 1.5, "pong"}));
  }));
  EXPECT_CALL(mock(), probe_device("hs/1")).WillOnce([](auto) {
    return task_value(std::vector<tdw::PortStatus>{{22, "SSH", true, 3}});
  });
  core_->probe_device("hs/1", on, expect.operator()<std::vector<PortStatus>>([](const auto& ports) {
    EXPECT_EQ(ports, (std::vector<PortStatus>{{22, "SSH", true, 3}}));
  }));
  // probe_online and refresh hand back a shared snapshot; the bindings deliver a plain Snapshot
  // value, checked by its updated_at of 42.
  EXPECT_CALL(mock(), probe_online(0u)).WillOnce([snapshot](auto) {
    return task_value(tdw::SharedSnapshot(std::make_shared<tdw::Snapshot>(snapshot)));
  });
  core_->probe_online(0, on, expect.operator()<Snapshot>([](const Snapshot& s) {
    EXPECT_EQ(s.updated_at, 42);
  }));
  EXPECT_CALL(mock(), refresh(true)).WillOnce([snapshot](auto) {
    return task_value(tdw::SharedSnapshot(std::make_shared<tdw::Snapshot>(snapshot)));
  });
  core_->refresh(true, on, expect.operator()<Snapshot>([](const Snapshot& s) {
    EXPECT_EQ(s.updated_at, 42);
  }));
  // An empty optional from the engine arrives as nullopt.
  EXPECT_CALL(mock(), resolve_credential("hs/1", tdw::ConnectKind::Sftp)).WillOnce([](auto, auto) {
    return task_value(std::optional<tdw::ResolvedCredential>{});
  });
  core_->resolve_credential("hs/1", ConnectKind::Sftp, on,
                            expect.operator()<std::optional<ResolvedCredential>>(
                                [](const auto& r) { EXPECT_EQ(r, std::nullopt); }));
  EXPECT_CALL(mock(), send_file("hs/1", "/tmp/a b.txt")).WillOnce([](auto, auto) {
    return task_done();
  });
  core_->send_file("hs/1", "/tmp/a b.txt", on, done());
  EXPECT_CALL(mock(), set_tailscale_running(false)).WillOnce([](auto) { return task_done(); });
  core_->set_tailscale_running(false, on, done());
  EXPECT_CALL(mock(), switch_profile("a1")).WillOnce([](auto) { return task_done(); });
  core_->switch_profile("a1", on, done());
  // An empty std::string arrives as an optional holding "", and nullopt arrives as absent: the two
  // are kept apart.
  EXPECT_CALL(mock(), test_server("https://hs", std::optional<std::string>{""},
                                  std::optional<std::string>{}))
      .WillOnce([](auto, auto, auto) {
        return task_value(tdw::ServerTestResult{true, "0.23.0", std::nullopt, std::nullopt, "ok"});
      });
  core_->test_server("https://hs", std::string(), std::nullopt, on,
                     expect.operator()<ServerTestResult>([](const ServerTestResult& r) {
                       EXPECT_EQ(r, (ServerTestResult{true, "0.23.0", std::nullopt, std::nullopt, "ok"}));
                     }));
  EXPECT_CALL(mock(), watch_launches()).WillOnce([] { return task_done(); });
  core_->watch_launches(on, done());

  // run_until gives false if fewer than 34 completions arrive within 10 s.
  EXPECT_TRUE(loop_.run_until([&] { return delivered == 34; }));
  // Once every outcome has been delivered, no continuation is left in the handle map: each
  // finished call has removed its entry.
  EXPECT_EQ(continuation_handle_map().size(), 0u);
}

// hs_users throws from the engine call itself instead of returning a failing task, yet its error
// still arrives through the completion, with "Headscale-API: " added to the message of an api
// error.
TEST_F(CoreTest, AsynchronousFailuresArriveAsCoreErrors) {
  EXPECT_CALL(mock(), hs_users("hs"))
      .WillOnce(Throw(tdw::CoreError::api("Für „Home“ ist kein API-Key hinterlegt")));
  EXPECT_CALL(mock(), hs_delete_user("hs", 1u)).WillOnce([](auto, auto) {
    return task_throwing_void(std::make_exception_ptr(tdw::CoreError::unauthorized()));
  });
  EXPECT_CALL(mock(), ping("hs/1")).WillOnce([](auto) {
    return task_throwing<tdw::PingResult>(std::make_exception_ptr(std::runtime_error("kaputt")));
  });
  EXPECT_CALL(mock(), watch_launches()).WillOnce([] {
    return task_throwing_void(std::make_exception_ptr(tdw::CoreError::launch("Keine App für rdp:// installiert")));
  });

  // The result is wrapped in an optional because error_of takes one.
  const auto users = run<std::vector<HsUser>>([&](auto on, auto done) { core_->hs_users("hs", on, done); });
  EXPECT_EQ(error_of<CoreError>(std::optional(users)),
            CoreError(ErrorKind::Api, "Headscale-API: Für „Home“ ist kein API-Key hinterlegt"));
  const auto deleted = run<void>([&](auto on, auto done) { core_->hs_delete_user("hs", 1, on, done); });
  EXPECT_EQ(error_of<CoreError>(std::optional(deleted)),
            CoreError(ErrorKind::Unauthorized, "API-Key ungültig oder abgelaufen (401)"));
  // A task that ends with a fault arrives as a Config error.
  const auto pinged = run<PingResult>([&](auto on, auto done) { core_->ping("hs/1", on, done); });
  // A task that ends with a plain runtime_error becomes a Config error whose message starts with
  // "Interner Fehler: task ", whereas the same exception in a synchronous call becomes a CorePanic
  // fault.
  const CoreError fault = error_of<CoreError>(std::optional(pinged));
  EXPECT_EQ(fault.kind(), ErrorKind::Config);
  EXPECT_THAT(fault.message(), ::testing::StartsWith("Interner Fehler: task "));
  const auto watched = run<void>([&](auto on, auto done) { core_->watch_launches(on, done); });
  EXPECT_EQ(error_of<CoreError>(std::optional(watched)),
            CoreError(ErrorKind::Launch, "Keine App für rdp:// installiert"));
}

// The caller's thread only starts the call: the preparation runs on the
// bindings' pool, the launch on the core's, and the outcome comes back
// through the caller's executor. The core object outlives its wrapper while
// a call runs on it.
TEST_F(CoreTest, ConnectNeverHoldsTheCallersThread) {
  // The gate keeps the launch task pending until it is opened, so the call is still running when
  // the wrapper is dropped.
  Gate launch_done;
  bool prepared_on_pool = false;
  EXPECT_CALL(mock(), connect("hs/1", tdw::ConnectKind::Ssh, std::optional<tdw::ConnectOptions>{}))
      .WillOnce([&](auto, auto, auto) {
        // Records whether the engine's connect ran on the bindings' task pool rather than on the
        // caller's thread.
        prepared_on_pool = on_task_pool();
        return task_after<tdw::ConnectOutcome>(launch_done, tdw::outcome::Launched{"SSH zu nas"});
      });
  Outcome<ConnectOutcome> outcome;
  core_->connect("hs/1", ConnectKind::Ssh, std::nullopt, loop_.executor(), outcome.completion());

  // The wrapper goes away while connect is pending; engine_deleted_ staying false shows that the
  // call's own reference keeps the engine alive.
  core_.reset();
  EXPECT_FALSE(engine_deleted_);
  // Opening the gate lets the task finish; its outcome is then posted to the loop and delivered
  // only inside run_until.
  launch_done.open();
  ASSERT_TRUE(loop_.run_until([&] { return outcome.arrived(); }));
  EXPECT_TRUE(prepared_on_pool);
  // The completion ran on the test's thread, through the caller's executor.
  EXPECT_EQ(outcome.thread, std::this_thread::get_id());
  EXPECT_EQ(outcome.result->value(), (ConnectOutcome{outcome::Launched{"SSH zu nas"}}));
}

} // namespace
} // namespace tdw::bindings::testing
