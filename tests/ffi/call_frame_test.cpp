/*
 * Drives the generated C exports against a mocked core and checks the call frame around each call.
 * Arguments are read from buffers in declared order, and results come back as bytes compared with
 * golden vectors. Failures are lowered into the status: code 1 for a CoreError, with a typed error
 * buffer, and code 2, with plain text, for unreadable arguments, malformed buffers and any other
 * exception. Every method call takes a reference from ref() and consumes it. The constructor tests
 * install a core factory and reset it to nullptr afterwards, and the last tests check raw buffers
 * and the checksum table.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "core_fixture.h"
#include "ffi/wire.h"
#include "interface_table.h"

namespace tdw::ffi::testing {
namespace {

using ::testing::_;
using ::testing::Return;
using ::testing::Throw;

// Expands the golden vectors header with both macros, so success and error vectors share one
// name-to-hex table. An unknown name fails the test and returns empty bytes, so the comparison
// that follows fails too.
std::vector<std::uint8_t> golden(std::string_view name) {
  struct Entry {
    std::string_view name, hex;
  };
  static const Entry entries[] = {
#define TDW_FFI_GOLDEN(name, hex, ...) {#name, hex},
#define TDW_FFI_GOLDEN_ERROR(name, hex) {#name, hex},
#include "data/codec/golden_vectors.h"
  };
  for (const auto& e : entries)
    if (e.name == name) return from_hex(e.hex);
  ADD_FAILURE() << name;
  return {};
}

using SyncFrame = CoreFixture;

TEST_F(SyncFrame, SuccessReturnsTheResultAndLeavesTheStatusAlone) {
  EXPECT_CALL(mock(), settings()).WillOnce(Return(Settings::defaults()));
  auto status = fresh_status();
  const auto result = tidewell_core_fn_method_core_settings(ref(), &status);
  EXPECT_EQ(status.code, 0);
  // On success error_buf stays with zero capacity and null data, so a caller never has to free
  // anything.
  EXPECT_EQ(status.error_buf.capacity, 0u);
  EXPECT_EQ(status.error_buf.data, nullptr);
  EXPECT_EQ(take_bytes(result), golden("settings_defaults"));
}

// The two save_server expectations differ only in an absent versus an empty-string optional, so a
// reader that confused the two would match the wrong expectation.
TEST_F(SyncFrame, ArgumentsArriveInDeclaredOrder) {
  const CredentialScope scope = scope::User{"hs", "alice"};
  EXPECT_CALL(mock(), set_credential(scope, ConnectKind::Rdp, Credential{"a", "b"}));
  EXPECT_CALL(mock(), delete_server(""));
  EXPECT_CALL(mock(), move_server("x", 7u));
  EXPECT_CALL(mock(), save_server(ServerProfile{"", "n", "u", std::nullopt, false},
                                  std::optional<std::string>{}))
      .WillOnce(Return(ServerProfile{"id", "n", "u", std::nullopt, true}));
  EXPECT_CALL(mock(), save_server(_, std::optional<std::string>{""}))
      .WillOnce(Return(ServerProfile{}));
  EXPECT_CALL(mock(), ssh_command("hs/1")).WillOnce(Return("ssh 'root'@nas"));

  auto status = fresh_status();
  tidewell_core_fn_method_core_set_credential(ref(), arg_value(scope), arg_value(ConnectKind::Rdp),
                                              arg_value(Credential{"a", "b"}), &status);
  tidewell_core_fn_method_core_delete_server(ref(), arg_text(""), &status);
  tidewell_core_fn_method_core_move_server(ref(), arg_text("x"), 7, &status);
  const ServerProfile profile{"", "n", "u", std::nullopt, false};
  EXPECT_EQ(take_value<ServerProfile>(tidewell_core_fn_method_core_save_server(
                ref(), arg_value(profile), arg_value(std::optional<std::string>{}), &status)),
            (ServerProfile{"id", "n", "u", std::nullopt, true}));
  take_bytes(tidewell_core_fn_method_core_save_server(
      ref(), arg_value(profile), arg_value(std::optional<std::string>{""}), &status));
  // A text result is its bare bytes.
  EXPECT_EQ(take_text(tidewell_core_fn_method_core_ssh_command(ref(), arg_text("hs/1"), &status)),
            "ssh 'root'@nas");
  EXPECT_EQ(status.code, 0);
}

TEST_F(SyncFrame, UnreadableArgumentsNameTheArgumentAndNothingRuns) {
  auto status = fresh_status();
  // 2 is not a valid Boolean byte; no expectation is set on the mock, so the core is not meant to
  // be reached.
  tidewell_core_fn_method_core_set_favorite(ref(), arg_text("hs/1"), 2, &status);
  ASSERT_EQ(status.code, 2);
  EXPECT_EQ(take_text(status.error_buf), "Failed to convert arg 'favorite':\nunexpected byte for Boolean");

  auto meta = golden("device_meta_full");
  // Three bytes after a valid DeviceMeta must be reported, because the reader requires the whole
  // buffer to be used up, giving "count: 3".
  meta.insert(meta.end(), {1, 2, 3});
  status = fresh_status();
  tidewell_core_fn_method_core_save_device_meta(ref(), arg_text("hs/1"), arg_bytes(meta), &status);
  ASSERT_EQ(status.code, 2);
  EXPECT_EQ(take_text(status.error_buf),
            "Failed to convert arg 'meta':\njunk data left in buffer after lifting (count: 3)");

  // The second argument fails; the first was readable and is released too.
  status = fresh_status();
  // The scope argument reads fine but the kind buffer does not; the message reports 9 as the value
  // read.
  tidewell_core_fn_method_core_delete_credential(ref(), arg_value(CredentialScope{scope::Server{"s"}}),
                                                 arg_bytes({0, 0, 0, 9}), &status);
  ASSERT_EQ(status.code, 2);
  EXPECT_EQ(take_text(status.error_buf),
            "Failed to convert arg 'kind':\nInvalid ConnectKind enum value: 9");
}

TEST_F(SyncFrame, CoreErrorsAreLoweredWithKindAndDisplayText) {
  EXPECT_CALL(mock(), join_commands("abc", "key")).WillOnce(Throw(CoreError::not_found("Server abc")));
  EXPECT_CALL(mock(), credential(_, ConnectKind::Ssh)).WillOnce(Throw(CoreError::unauthorized()));
  // The first two errors are compared byte for byte with golden error vectors, the third is
  // decoded by take_error into its kind and display text.
  EXPECT_CALL(mock(), save_settings(_)).WillOnce(Throw(CoreError::config("Datei schreibgeschützt")));

  auto status = fresh_status();
  const auto empty = tidewell_core_fn_method_core_join_commands(ref(), arg_text("abc"), arg_text("key"), &status);
  // A failed call returns an empty buffer with null data.
  EXPECT_EQ(empty.data, nullptr);
  ASSERT_EQ(status.code, 1);
  EXPECT_EQ(take_bytes(status.error_buf), golden("error_not_found"));

  status = fresh_status();
  tidewell_core_fn_method_core_credential(ref(), arg_value(CredentialScope{scope::Device{"d"}}),
                                          arg_value(ConnectKind::Ssh), &status);
  ASSERT_EQ(status.code, 1);
  EXPECT_EQ(take_bytes(status.error_buf), golden("error_unauthorized"));

  status = fresh_status();
  tidewell_core_fn_method_core_save_settings(ref(), arg_value(Settings::defaults()), &status);
  ASSERT_EQ(status.code, 1);
  EXPECT_EQ(take_error(status.error_buf), (Lowered{1, "Datei schreibgeschützt"}));
}

TEST_F(SyncFrame, InternalFaultsBecomeCodeTwoWithTheirText) {
  // A std::exception yields its what() text; anything else, like the int 42, yields a fixed
  // generic text.
  EXPECT_CALL(mock(), servers()).WillOnce(Throw(std::runtime_error("index kaputt")));
  EXPECT_CALL(mock(), version()).WillOnce(Throw(42));
  auto status = fresh_status();
  tidewell_core_fn_method_core_servers(ref(), &status);
  ASSERT_EQ(status.code, 2);
  EXPECT_EQ(take_text(status.error_buf), "index kaputt");
  status = fresh_status();
  tidewell_core_fn_method_core_version(ref(), &status);
  ASSERT_EQ(status.code, 2);
  EXPECT_EQ(take_text(status.error_buf), "Unknown panic!");
}

TEST_F(SyncFrame, OperationWithoutErrorResultNeverReportsCodeOne) {
  // device_meta declares no error result, so even a CoreError becomes code 2 carrying its display
  // text.
  EXPECT_CALL(mock(), device_meta("hs/1")).WillOnce(Throw(CoreError::keychain("gesperrt")));
  auto status = fresh_status();
  tidewell_core_fn_method_core_device_meta(ref(), arg_text("hs/1"), &status);
  ASSERT_EQ(status.code, 2);
  EXPECT_EQ(take_text(status.error_buf), "Schlüsselbund: gesperrt");
}

TEST_F(SyncFrame, MalformedArgumentBufferIsAFaultAndIsNotReleased) {
  std::uint8_t byte = 0;
  auto status = fresh_status();
  // byte is a local variable the library never allocated, so the call has to report the buffer as
  // malformed without releasing it.
  tidewell_core_fn_method_core_device_meta(ref(), TidewellCoreBuffer{0, 1, &byte}, &status);
  ASSERT_EQ(status.code, 2);
  EXPECT_EQ(take_text(status.error_buf), "malformed byte buffer");
}

TEST(CoreConstructor, UnreadableHelperPathGivesZeroWithoutCallingTheEngine) {
  bool called = false;
  // helper_path fails to read before the factory would run, so called stays false. The factory is
  // reset at the end so later tests get the default.
  set_core_factory_for_test([&](auto, auto, auto) -> std::shared_ptr<CoreService> {
    called = true;
    return nullptr;
  });
  auto status = fresh_status();
  EXPECT_EQ(tidewell_core_fn_constructor_core_new(arg_text("a"), arg_text("b"), arg_bytes({2}), &status), 0u);
  ASSERT_EQ(status.code, 2);
  EXPECT_EQ(take_text(status.error_buf),
            "Failed to convert arg 'helper_path':\nunexpected tag byte for Option");
  EXPECT_FALSE(called);
  set_core_factory_for_test(nullptr);
}

TEST(CoreConstructor, EngineFailureIsCodeOneAndArgumentsArrive) {
  std::tuple<std::string, std::string, std::optional<std::string>> seen;
  // Config and helper are recorded before the throw; an empty cache path arrives as an empty
  // string, not as absent.
  set_core_factory_for_test([&](auto config, auto cache, auto helper) -> std::shared_ptr<CoreService> {
    seen = {config, cache, helper};
    throw CoreError::config("Keine Berechtigung (Code 13)");
  });
  auto status = fresh_status();
  EXPECT_EQ(tidewell_core_fn_constructor_core_new(arg_text("/c"), arg_text(""),
                                                  arg_value(std::optional<std::string>{"/bin/tdw"}), &status),
            0u);
  ASSERT_EQ(status.code, 1);
  EXPECT_EQ(take_error(status.error_buf), (Lowered{1, "Keine Berechtigung (Code 13)"}));
  EXPECT_EQ(seen, std::make_tuple(std::string("/c"), std::string(""), std::optional<std::string>{"/bin/tdw"}));
  set_core_factory_for_test(nullptr);
}

TEST_F(SyncFrame, CloneReturnsTheHandleAndEveryCallConsumesOneReference) {
  EXPECT_CALL(mock(), snapshot()).Times(3).WillRepeatedly(Return(nullptr));
  auto status = fresh_status();
  // Clone returns the same handle number and adds a reference.
  EXPECT_EQ(tidewell_core_fn_clone_core(handle_, &status), handle_);
  std::uint64_t extra = handle_;
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(take_bytes(tidewell_core_fn_method_core_snapshot(ref(), &status)), golden("absent_text"));
  // An unreadable argument releases its reference as well.
  tidewell_core_fn_method_core_set_favorite(ref(), arg_text("k"), 7, &status);
  // The error buffer is taken only to free it.
  take_bytes(status.error_buf);
  tidewell_core_fn_free_core(extra, &status);
  EXPECT_FALSE(*gone_);
  // TearDown frees the last reference and checks that the engine is gone.
}

TEST(Buffers, FromBytesAndFree) {
  auto status = fresh_status();
  const std::uint8_t bytes[] = {1, 2, 3};
  TidewellCoreBuffer b = tidewell_core_buffer_from_bytes({3, bytes}, &status);
  EXPECT_EQ(status.code, 0);
  EXPECT_EQ(b.capacity, 3u);
  EXPECT_EQ(b.len, 3u);
  EXPECT_EQ(take_bytes(b), (std::vector<std::uint8_t>{1, 2, 3}));

  // Zero length gives an empty buffer whether data is null or not.
  for (const TidewellCoreBytes empty : {TidewellCoreBytes{0, nullptr}, TidewellCoreBytes{0, bytes}}) {
    b = tidewell_core_buffer_from_bytes(empty, &status);
    EXPECT_EQ(status.code, 0);
    EXPECT_EQ(b.capacity, 0u);
    EXPECT_EQ(b.len, 0u);
  }

  // A negative length, or a length above zero with null data, is code 2 with null data.
  for (const TidewellCoreBytes bad : {TidewellCoreBytes{-1, bytes}, TidewellCoreBytes{2, nullptr}}) {
    status = fresh_status();
    b = tidewell_core_buffer_from_bytes(bad, &status);
    EXPECT_EQ(status.code, 2);
    EXPECT_EQ(b.data, nullptr);
    take_bytes(status.error_buf);
  }
}

TEST(Buffers, FreeOfEmptyDoesNothingAndMalformedIsAFault) {
  std::uint8_t placeholder = 0;
  for (const TidewellCoreBuffer empty : {TidewellCoreBuffer{0, 0, nullptr}, TidewellCoreBuffer{0, 0, &placeholder}}) {
    auto status = fresh_status();
    tidewell_core_buffer_free(empty, &status);
    EXPECT_EQ(status.code, 0);
  }
  // Each of these has fields that do not fit together, so free reports code 2 and a non-empty
  // text.
  for (const TidewellCoreBuffer bad : {TidewellCoreBuffer{1, 2, &placeholder}, TidewellCoreBuffer{4, 0, nullptr},
                                       TidewellCoreBuffer{0, 4, nullptr}}) {
    auto status = fresh_status();
    tidewell_core_buffer_free(bad, &status);
    EXPECT_EQ(status.code, 2);
    EXPECT_FALSE(take_text(status.error_buf).empty());
  }
}

TEST(Interface, ContractVersionAndChecksums) {
  EXPECT_EQ(tidewell_core_contract_version(), 32u);
  const auto& table = checksum_table();
  // The table's size and the positions of these entries are pinned, so any added, removed or
  // reordered export fails here.
  ASSERT_EQ(table.size(), 67u);
  EXPECT_EQ(table.front().function, "method_core_connect");
  EXPECT_EQ(table[49].function, "method_core_version");
  EXPECT_EQ(table[50].function, "method_core_watch_launches");
  EXPECT_EQ(table[51].function, "method_core_without_controls");
  EXPECT_EQ(table.back().function, "constructor_vncsession_new");

  // The values the contract fixes; every other one is its signature's hash.
  const std::map<std::string_view, std::uint16_t> fixed = {
      {"constructor_core_new", 59008},       {"method_core_connect", 25049},
      {"method_core_hs_set_policy", 241},    {"method_core_version", 48236},
      {"constructor_vncsession_new", 8653},  {"method_vncsession_stats", 970},
      {"method_vncdelegate_on_event", 26768}, {"method_vncsession_clipboard", 38163},
  };
  for (const auto& entry : table) {
    SCOPED_TRACE(entry.function);
    EXPECT_EQ(entry.export_fn(), entry.value);
    const auto pinned = fixed.find(entry.function);
    // Each export must return its table value; that value is either pinned by the contract or
    // equal to the hash of the entry's signature.
    EXPECT_EQ(entry.value, pinned != fixed.end() ? pinned->second : signature_checksum(entry.signature));
  }
}

} // namespace
} // namespace tdw::ffi::testing
