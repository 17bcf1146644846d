// The call runtime: the handle maps and the reading of call statuses.

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <thread>

#include "bindings_test_util.h"
#include "buffers.h"
#include "call_status.h"
#include "handle_map.h"

namespace tdw::bindings::testing {
namespace {

using Fault = BoundaryFault::Kind;

// Runs f and gives back the kind of the BoundaryFault it throws; when f returns normally the test
// is marked failed and CorePanic comes back so the caller's comparison still gets a value.
// Exceptions of any other type pass straight out.
template <class F>
Fault fault_of(F&& f) {
  try {
    f();
  } catch (const BoundaryFault& fault) {
    return fault.kind();
  }
  ADD_FAILURE() << "no fault";
  return Fault::CorePanic;
}

// Handles start at 1 and step by 2, so every one is odd; after 3 is removed the next insert gets
// 7, not 3, and clone adds handle 9 as a second entry for the same object.
TEST(HandleMap, OddHandlesNeverReused) {
  HandleMap<std::shared_ptr<int>> map;
  const auto one = std::make_shared<int>(1);
  EXPECT_EQ(map.insert(one), 1u);
  EXPECT_EQ(map.insert(std::make_shared<int>(3)), 3u);
  EXPECT_EQ(map.insert(std::make_shared<int>(5)), 5u);
  EXPECT_EQ(*map.remove(3), 3);
  EXPECT_EQ(map.insert(std::make_shared<int>(7)), 7u);
  EXPECT_EQ(map.clone(1), 9u);
  EXPECT_EQ(map.get(1), one);
  EXPECT_EQ(map.get(9), one);
  EXPECT_EQ(one.use_count(), 3); // ours and the map's two entries

  // An even handle (2), a removed one (3) and one never issued (11) fault alike, whether read,
  // cloned or removed.
  for (std::uint64_t stale : {2u, 3u, 11u}) {
    EXPECT_EQ(fault_of([&] { map.get(stale); }), Fault::UnexpectedStaleHandle);
    EXPECT_EQ(fault_of([&] { map.clone(stale); }), Fault::UnexpectedStaleHandle);
    EXPECT_EQ(fault_of([&] { map.remove(stale); }), Fault::UnexpectedStaleHandle);
  }
  // The entries left are 1, 5, 7 and 9.
  EXPECT_EQ(map.size(), 4u); // a failed look-up changes nothing
  // Removing 1 drops only that entry: the clone at 9 holds its own reference, so the object stays
  // reachable through it.
  map.remove(1);
  EXPECT_EQ(fault_of([&] { map.get(1); }), Fault::UnexpectedStaleHandle);
  EXPECT_EQ(map.get(9), one);
}

// Four threads each insert 500 objects and remove every even-indexed one at once; since removed
// handles are never reissued, all 2000 handles are distinct and odd, and 4 × 250 = 1000 entries
// remain.
TEST(HandleMap, ConcurrentInsertsAndRemovalsGiveDistinctHandles) {
  HandleMap<std::shared_ptr<int>> map;
  std::vector<std::set<std::uint64_t>> seen(4);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&map, &mine = seen[t]] {
      for (int i = 0; i < 500; ++i) {
        const auto h = map.insert(std::make_shared<int>(i));
        mine.insert(h);
        if (i % 2 == 0) map.remove(h);
      }
    });
  for (auto& t : threads) t.join();
  std::set<std::uint64_t> all;
  for (const auto& s : seen) all.insert(s.begin(), s.end());
  EXPECT_EQ(all.size(), 2000u);
  EXPECT_TRUE(std::all_of(all.begin(), all.end(), [](std::uint64_t h) { return h % 2 == 1; }));
  EXPECT_EQ(map.size(), 1000u);
}

// A status as the core leaves it: `code` and an error buffer of `bytes`.
TidewellCoreCallStatus status_of(std::int8_t code, const std::vector<std::uint8_t>& bytes) {
  return {code, buffer_from_bytes(bytes)};
}

// Rethrows the error and returns its what(); an error that is not a std::exception passes out of
// the function.
std::string text_of(std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return e.what();
  }
}

// A fresh status has code 0 and passes without throwing; code 1 with CoreError handling decodes
// the error buffer into the bindings' CoreError.
TEST(CallStatus, EachCodeAsThePartsOfTheCallSee) {
  auto ok = fresh_status();
  check_call_status(ok, ErrorHandling::CoreError);

  auto error = status_of(1, golden("error_not_found"));
  try {
    check_call_status(error, ErrorHandling::CoreError);
    ADD_FAILURE();
  } catch (const CoreError& e) {
    EXPECT_EQ(e, CoreError(ErrorKind::NotFound, "Nicht gefunden: Server abc"));
    EXPECT_STREQ(e.what(), "Nicht gefunden: Server abc");
  }

  // Without an error type the buffer is given back undecoded.
  auto undeclared = status_of(1, golden("error_unauthorized"));
  EXPECT_EQ(fault_of([&] { check_call_status(undeclared, ErrorHandling::None); }),
            Fault::UnexpectedCallError);

  // A kind outside 1 to 9, or bytes after the message, replace the CoreError.
  auto bad_kind = status_of(1, from_hex("0000000A00000000"));
  EXPECT_EQ(fault_of([&] { check_call_status(bad_kind, ErrorHandling::CoreError); }),
            Fault::UnexpectedEnumCase);
  auto long_error = golden("error_not_found");
  // One zero byte after a complete error: decoding ends with data left over, which is a fault
  // instead of the error.
  long_error.push_back(0);
  auto junk = status_of(1, long_error);
  EXPECT_EQ(fault_of([&] { check_call_status(junk, ErrorHandling::CoreError); }),
            Fault::IncompleteData);

  // Codes 0 to 3 have a meaning; 7 is none of them.
  auto seven = fresh_status();
  seven.code = 7;
  EXPECT_EQ(fault_of([&] { check_call_status(seven, ErrorHandling::CoreError); }),
            Fault::UnexpectedCallStatusCode);
}

// Code 2 carries the panic's message as raw text in the buffer: an empty buffer gives the fixed
// default message, and a byte that is not valid UTF-8 becomes U+FFFD.
TEST(CallStatus, PanicsCarryTheCoresMessage) {
  struct Case {
    std::string hex;
    std::string message;
  };
  for (const Case& c : {Case{"", "The core failed with an internal fault"}, Case{"616263", "abc"},
                        Case{"61FF", "a\uFFFD"}}) {
    auto status = status_of(2, from_hex(c.hex));
    try {
      check_call_status(status, ErrorHandling::CoreError);
      ADD_FAILURE();
    } catch (const BoundaryFault& fault) {
      EXPECT_EQ(fault.kind(), Fault::CorePanic);
      EXPECT_EQ(std::string(fault.what()), c.message);
    }
  }
}

// Code 3 aborts the process; EXPECT_DEATH runs the check in a child process and matches the
// message on its error output.
TEST(CallStatusDeathTest, CancellationStopsTheProcess) {
  auto cancelled = fresh_status();
  cancelled.code = 3;
  EXPECT_DEATH(check_call_status(cancelled, ErrorHandling::CoreError),
               "Cancellation not supported yet");
}

// Each fault kind has a fixed description, while a core panic reports its own text, here read back
// through an exception_ptr.
TEST(BoundaryFault, DescriptionsAreTheirTexts) {
  EXPECT_STREQ(BoundaryFault(Fault::BufferOverflow).what(),
               "Reading the requested value would read past the end of the buffer");
  EXPECT_STREQ(BoundaryFault(Fault::UnexpectedStaleHandle).what(),
               "The object in the handle map has been dropped already");
  EXPECT_STREQ(BoundaryFault(Fault::UnexpectedCallError).what(),
               "CALL_ERROR but no errorClass specified");
  EXPECT_EQ(text_of(std::make_exception_ptr(BoundaryFault::core_panic("x"))), "x");
}

} // namespace
} // namespace tdw::bindings::testing
