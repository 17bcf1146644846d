// How the access tab's port and text fields read what was typed.

#include <gtest/gtest.h>

#include "device/access_fields.h"

namespace tdw::app {
namespace {

TEST(PortFromText, KeepsNumberCharactersAndParsesOnlyAsciiDigits) {
  struct Case {
    const char* typed;
    std::optional<std::uint16_t> stored;
    const char* reads_back;
  };
  const Case cases[] = {
      {"22", 22, "22"},
      {"22a", 22, "22"},
      {"abc", std::nullopt, ""},
      {"", std::nullopt, ""},
      {"2 2", 22, "22"},
      {"65535", 65535, "65535"},
      {"65536", std::nullopt, ""},
      {"70000", std::nullopt, ""},
      {"0", std::nullopt, ""},    // no port 0: it would break every connect
      {"000", std::nullopt, ""},
      {"0022", 22, "22"},
      {"٢٢", std::nullopt, ""},   // Arabic-Indic digits are numbers, not ASCII
      {"2½", std::nullopt, ""},   // a fraction is a number character too
      {"-5", 5, "5"},
  };
  for (const Case& c : cases) {
    const auto port = portFromText(QString::fromUtf8(c.typed));
    EXPECT_EQ(port, c.stored) << c.typed;
    EXPECT_EQ(portText(port), QString::fromUtf8(c.reads_back)) << c.typed;
  }
  EXPECT_EQ(portText(std::uint16_t{0}), QString()); // a stored 0 reads as no override
}

TEST(OptionalText, OnlyTheEmptyTextIsAbsent) {
  EXPECT_EQ(optionalFromText(""), std::nullopt);
  EXPECT_EQ(optionalFromText(" "), std::optional<std::string>(" "));
  EXPECT_EQ(optionalFromText("root"), std::optional<std::string>("root"));
  EXPECT_EQ(textFromOptional(std::nullopt), QString());
  EXPECT_EQ(textFromOptional(std::string(" ")), QString(" "));
}

} // namespace
} // namespace tdw::app
