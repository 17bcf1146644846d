/*
 * Tests TokenTable against a clock driven by the fixture. Tokens are 32 lowercase hex characters
 * and each yields its password once. An entry expires when 300 s have passed, add drops expired
 * entries, and concurrent takes of one token succeed exactly once.
 */
#include "askpass/token_table.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace tdw::askpass {
namespace {

using namespace std::chrono_literals;

class TokenTableTest : public ::testing::Test {
 protected:
  // Starts at the clock's epoch; tests move it forward by hand.
  TokenTable::TimePoint now_{};
  // The lambda reads now_ at each call, so a change to now_ takes effect at once.
  TokenTable table_{[this] { return now_; }};
};

TEST_F(TokenTableTest, TokensAreRandomHexAndGoodOnce) {
  std::string a = table_.add("pw-a");
  std::string b = table_.add("pw-b");
  EXPECT_EQ(a.size(), 32u);
  EXPECT_EQ(a.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_NE(a, b);
  EXPECT_EQ(table_.take(b), "pw-b");
  EXPECT_EQ(table_.take(b), std::nullopt);
  EXPECT_EQ(table_.take("never-issued"), std::nullopt);
  EXPECT_EQ(table_.take(a), "pw-a");
}

TEST_F(TokenTableTest, ExpiresAfter300WholeSeconds) {
  std::string early = table_.add("early");
  std::string late = table_.add("late");
  // 299.999 s after adding, the token is still good.
  now_ += 299s + 999ms;
  EXPECT_EQ(table_.take(early), "early");
  // At exactly 300 s it is expired: the limit includes the 300th second.
  now_ += 1ms; // exactly 300 s
  EXPECT_EQ(table_.take(late), std::nullopt);
  // A take of an expired token still removes its entry.
  EXPECT_EQ(table_.entry_count_for_test(), 0u); // used up although expired
}

TEST_F(TokenTableTest, AddDropsExpiredEntries) {
  table_.add("old");
  // The add at 300 s finds "old" expired and removes it, which leaves one entry.
  now_ += 300s;
  std::string fresh = table_.add("fresh");
  EXPECT_EQ(table_.entry_count_for_test(), 1u);
  EXPECT_EQ(table_.take(fresh), "fresh");
}

TEST(TokenTable, OneTokenIsAnsweredOnceUnderConcurrency) {
  // Uses the table's default clock, since no time is moved here.
  TokenTable table;
  for (int round = 0; round < 20; ++round) {
    std::string token = table.add("secret");
    std::atomic<int> answered{0};
    std::vector<std::thread> takers;
    for (int i = 0; i < 8; ++i) {
      takers.emplace_back([&] {
        // take returns an optional, and exactly one of the eight threads gets a filled one.
        if (table.take(token)) ++answered;
      });
    }
    for (auto& t : takers) t.join();
    EXPECT_EQ(answered.load(), 1);
  }
}

} // namespace
} // namespace tdw::askpass
