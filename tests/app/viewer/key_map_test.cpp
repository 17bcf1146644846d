// Keys and characters to keysyms, and the keyboard's press and release
// rules: repeats, modifiers left and right, AltGr, Caps Lock, Super as
// Control, local shortcuts and the release of everything held.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "viewer/canvas_keyboard.h"
#include "viewer/key_map.h"

namespace tdw::app {
namespace {

namespace km = key_map;
using Keysym = std::optional<std::uint32_t>;

// special() maps keys without a character to keysyms; letters, Shift, Control, Super and Caps Lock
// give nullopt, as other paths handle them. Backtab gives Tab's keysym, and function keys count up
// by one from F1 at 0xFFBE: F35 is 0xFFBE + 34 = 0xFFE0.
TEST(KeyMap, KeysWithoutACharacter) {
  const struct {
    int key;
    Keysym keysym;
  } cases[] = {
      {Qt::Key_Return, 0xFF0D}, {Qt::Key_Enter, 0xFF8D},  {Qt::Key_Tab, 0xFF09},     {Qt::Key_Backtab, 0xFF09},
      {Qt::Key_Backspace, 0xFF08}, {Qt::Key_Delete, 0xFFFF}, {Qt::Key_Escape, 0xFF1B}, {Qt::Key_Left, 0xFF51},
      {Qt::Key_Up, 0xFF52},     {Qt::Key_Right, 0xFF53},  {Qt::Key_Down, 0xFF54},    {Qt::Key_Home, 0xFF50},
      {Qt::Key_End, 0xFF57},    {Qt::Key_PageUp, 0xFF55}, {Qt::Key_PageDown, 0xFF56}, {Qt::Key_Insert, 0xFF63},
      {Qt::Key_NumLock, 0xFF7F}, {Qt::Key_Print, 0xFF61}, {Qt::Key_Pause, 0xFF13},   {Qt::Key_ScrollLock, 0xFF14},
      {Qt::Key_Menu, 0xFF67},   {Qt::Key_F1, 0xFFBE},     {Qt::Key_F5, 0xFFC2},      {Qt::Key_F12, 0xFFC9},
      {Qt::Key_F15, 0xFFCC},    {Qt::Key_F35, 0xFFE0},    {Qt::Key_A, std::nullopt}, {Qt::Key_Shift, std::nullopt},
      {Qt::Key_Control, std::nullopt}, {Qt::Key_Super_L, std::nullopt}, {Qt::Key_CapsLock, std::nullopt},
  };
  // std::hex prints a failing case's Qt key in hex.
  for (const auto& c : cases) EXPECT_EQ(km::special(c.key), c.keysym) << std::hex << c.key;
}

// A nonzero native keysym decides the modifier and its side; with native 0 the Qt key decides.
// Key_Meta is Alt with 0xFFE7, Super with 0xFFEB and Super with 0; Key_Alt is right with 0xFFEA
// but left with 0.
TEST(KeyMap, ModifiersByNativeKeysymElseByQtKey) {
  using km::Modifier;
  const struct {
    int key;
    std::uint32_t native;
    Modifier modifier;
    bool right;
  } cases[] = {
      {Qt::Key_Shift, 0xFFE2, Modifier::Shift, true},   {Qt::Key_Control, 0xFFE3, Modifier::Control, false},
      {Qt::Key_Meta, 0xFFE7, Modifier::Alt, false},     {Qt::Key_Alt, 0xFFEA, Modifier::Alt, true},
      {Qt::Key_Meta, 0xFFEB, Modifier::Super, false},   {Qt::Key_Super_R, 0xFFEC, Modifier::Super, true},
      {Qt::Key_AltGr, 0xFE03, Modifier::AltGr, true},   {Qt::Key_CapsLock, 0xFFE5, Modifier::CapsLock, false},
      {Qt::Key_Meta, 0, Modifier::Super, false},        {Qt::Key_Alt, 0, Modifier::Alt, false},
      {Qt::Key_Super_R, 0, Modifier::Super, true},      {Qt::Key_Mode_switch, 0, Modifier::AltGr, true},
  };
  for (const auto& c : cases) {
    const auto m = km::modifier(c.key, c.native);
    ASSERT_TRUE(m) << std::hex << c.key << " " << c.native;
    EXPECT_EQ(m->modifier, c.modifier) << std::hex << c.key << " " << c.native;
    EXPECT_EQ(m->right, c.right) << std::hex << c.key << " " << c.native;
  }
  // A key that is no modifier gives nothing, even with a native keysym.
  EXPECT_FALSE(km::modifier(Qt::Key_A, 0x61));
}

TEST(KeyMap, CharacterRule) {
  const struct {
    char32_t scalar;
    Keysym keysym;
  } cases[] = {
      {U'a', 0x61},        {U'\u00E4', 0xE4},   {U'\u20AC', 0x010020AC}, {U'\u00A0', 0xA0},
      {U'\u0085', 0x01000085}, {U'\u0001', std::nullopt}, {U'\u0003', 0xFF0D}, {U'\r', 0xFF0D},
      {U'\b', 0xFF08},     {U'\u007F', 0xFF08}, {U'\t', 0xFF09},         {U'\u001B', 0xFF1B},
      {U' ', 0x20},        {U'~', 0x7E},        {U'\uF704', std::nullopt}, {U'\U0001F600', 0x0101F600},
  };
  for (const auto& c : cases) EXPECT_EQ(km::keysymFor(c.scalar), c.keysym) << std::hex << std::uint32_t(c.scalar);
}

// The text must hold exactly one scalar: absent, empty, two letters, or a letter with a combining
// mark give nullopt; a surrogate pair counts as one scalar.
TEST(KeyMap, TextRule) {
  EXPECT_EQ(km::keysymFor(std::optional<QString>()), std::nullopt);
  EXPECT_EQ(km::keysymFor(std::optional<QString>(QString())), std::nullopt);
  EXPECT_EQ(km::keysymFor(std::optional<QString>(QStringLiteral("ab"))), std::nullopt);
  EXPECT_EQ(km::keysymFor(std::optional<QString>(QStringLiteral("a\u0308"))), std::nullopt);
  EXPECT_EQ(km::keysymFor(std::optional<QString>(QStringLiteral("\u00E4"))), Keysym(0xE4));
  EXPECT_EQ(km::keysymFor(std::optional<QString>(QString::fromUcs4(U"\U0001F600", 1))), Keysym(0x0101F600));
}

// With Control held, keyText swaps the control code for the key's own character, taken from the
// native keysym when there is one, else from the Qt key, lower case unless Shift is held ("C"). A
// character that is not a control code stays (ä); no text and no character give nullopt.
TEST(KeyMap, ControlTakesTheCharacterFromTheKeyNotTheControlCode) {
  const struct {
    QString text;
    int key;
    std::uint32_t native;
    bool control, shift;
    std::optional<QString> expected;
  } cases[] = {
      {QStringLiteral("a"), Qt::Key_A, 0x61, false, false, QStringLiteral("a")},
      {QStringLiteral("\x03"), Qt::Key_C, 0x63, true, false, QStringLiteral("c")},  // X11: native keysym
      {QStringLiteral("\x03"), Qt::Key_C, 0, true, false, QStringLiteral("c")},     // no native keysym
      {QStringLiteral("\x03"), Qt::Key_C, 0, true, true, QStringLiteral("C")},
      {QStringLiteral("\x1b"), Qt::Key_BracketLeft, 0, true, false, QStringLiteral("[")},
      {QStringLiteral("\x00"), Qt::Key_At, 0x40, true, true, QStringLiteral("@")},
      {QStringLiteral("\u00E4"), Qt::Key_Adiaeresis, 0xE4, true, false, QStringLiteral("\u00E4")},
      {QString(), Qt::Key_F20, 0, true, false, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(km::keyText(c.text, c.key, c.native, c.control, c.shift), c.expected) << c.key;
  }
}

// ---- the keyboard's rules over sequences of key events

struct Step {
  // Whether the step presses or releases the stroke.
  bool press;
  KeyStroke stroke;
};

// Text, modifiers, scan code, native keysym and repeat default to empty or zero, so a case gives
// only what it tests.
Step down(int key, QString text = {}, Qt::KeyboardModifiers mods = {}, std::uint32_t scan = 0,
          std::uint32_t native = 0, bool repeat = false) {
  return {true, KeyStroke{key, std::move(text), mods, scan, native, repeat}};
}
// A release carries no text.
Step up(int key, Qt::KeyboardModifiers mods = {}, std::uint32_t scan = 0, std::uint32_t native = 0,
        bool repeat = false) {
  return {false, KeyStroke{key, {}, mods, scan, native, repeat}};
}

// Feeds the steps to one keyboard and records each sent keysym as upper-case hex plus "+" for down
// or "-" for up: 0xFFE3 pressed becomes "FFE3+".
std::vector<std::string> run(CanvasKeyboard& keyboard, const std::vector<Step>& steps) {
  std::vector<std::string> sent;
  const CanvasKeyboard::Send send = [&sent](std::uint32_t keysym, bool is_down) {
    char text[24];
    // Eight hex digits, the sign and the terminator fit well in 24 bytes.
    std::snprintf(text, sizeof text, "%X%s", keysym, is_down ? "+" : "-");
    sent.emplace_back(text);
  };
  for (const Step& step : steps) {
    if (step.press) {
      keyboard.press(step.stroke, send);
    } else {
      keyboard.release(step.stroke, send);
    }
  }
  return sent;
}

using Sent = std::vector<std::string>;
// Short names for the modifier flags the strokes carry.
constexpr auto kCtrl = Qt::ControlModifier;
constexpr auto kShift = Qt::ShiftModifier;
constexpr auto kMeta = Qt::MetaModifier;

// Each case gets a fresh keyboard, so nothing held carries over; command_as_control chooses
// whether Super goes out as Control (FFE3) or as itself (FFEB, FFEC).
TEST(CanvasKeyboard, Sequences) {
  const struct {
    const char* name;
    bool command_as_control;
    // A repeat flag marks auto-repeat: in the held-key case the repeated pairs send only further
    // presses of the first keysym 61, never 41 for the shifted "A", and the final release without
    // the flag sends the single "61-".
    std::vector<Step> steps;
    // In run's format. In the local-shortcut case only the plain Super+M reaches the server; Super
    // with Q, with Control, with ` or with Alt sends nothing.
    Sent expected;
  } cases[] = {
      {"plain letter", true, {down(Qt::Key_A, "a", {}, 38), up(Qt::Key_A, {}, 38)}, {"61+", "61-"}},
      {"Ctrl+C is c with Control, not Return",
       true,
       {down(Qt::Key_Control, {}, {}, 37, 0xFFE3), down(Qt::Key_C, "\x03", kCtrl, 54, 0x63), up(Qt::Key_C, kCtrl, 54),
        up(Qt::Key_Control, kCtrl, 37, 0xFFE3)},
       {"FFE3+", "63+", "63-", "FFE3-"}},
      {"left and right modifiers by their native keysyms",
       true,
       {down(Qt::Key_Shift, {}, {}, 62, 0xFFE2), up(Qt::Key_Shift, kShift, 62, 0xFFE2),
        down(Qt::Key_Control, {}, {}, 105, 0xFFE4), up(Qt::Key_Control, kCtrl, 105, 0xFFE4),
        down(Qt::Key_Alt, {}, {}, 64, 0xFFE9), up(Qt::Key_Alt, {}, 64, 0xFFE9), down(Qt::Key_Alt, {}, {}, 108, 0xFFEA),
        up(Qt::Key_Alt, {}, 108, 0xFFEA)},
       {"FFE2+", "FFE2-", "FFE4+", "FFE4-", "FFE9+", "FFE9-", "FFEA+", "FFEA-"}},
      {"Super as Control", true,
       {down(Qt::Key_Super_L, {}, {}, 133, 0xFFEB), down(Qt::Key_C, "c", kMeta, 54, 0x63), up(Qt::Key_C, kMeta, 54),
        up(Qt::Key_Super_L, kMeta, 133, 0xFFEB)},
       {"FFE3+", "63+", "63-", "FFE3-"}},
      {"Super as Super", false,
       {down(Qt::Key_Super_L, {}, {}, 133, 0xFFEB), up(Qt::Key_Super_L, kMeta, 133), down(Qt::Key_Super_R, {}, {}, 134),
        up(Qt::Key_Super_R, kMeta, 134)},
       {"FFEB+", "FFEB-", "FFEC+", "FFEC-"}},
      {"local shortcuts stay here; the Super key itself went out", true,
       {down(Qt::Key_Super_L, {}, {}, 133), down(Qt::Key_Q, "q", kMeta, 24), up(Qt::Key_Q, kMeta, 24),
        down(Qt::Key_F, "f", kMeta | kCtrl, 41), down(Qt::Key_QuoteLeft, "`", kMeta, 49),
        down(Qt::Key_M, "m", kMeta | Qt::AltModifier, 58), down(Qt::Key_M, "m", kMeta, 58), up(Qt::Key_M, kMeta, 58),
        up(Qt::Key_Super_L, kMeta, 133)},
       {"FFE3+", "6D+", "6D-", "FFE3-"}},
      {"held key repeats its first keysym and is released once", true,
       {down(Qt::Key_A, "a", {}, 38), up(Qt::Key_A, {}, 38, 0, true), down(Qt::Key_A, "A", kShift, 38, 0, true),
        up(Qt::Key_A, {}, 38, 0, true), down(Qt::Key_A, "a", {}, 38, 0, true), up(Qt::Key_A, {}, 38)},
       {"61+", "61+", "61+", "61-"}},
      {"a release without a sent press sends nothing", true,
       {up(Qt::Key_B, {}, 56), down(Qt::Key_F20, {}, {}, 198), up(Qt::Key_F20, {}, 198)},
       {"FFD1+", "FFD1-"}},
      {"Caps Lock: a press and release for every press", true,
       {down(Qt::Key_CapsLock, {}, {}, 66), up(Qt::Key_CapsLock, {}, 66), down(Qt::Key_CapsLock, {}, {}, 66),
        up(Qt::Key_CapsLock, {}, 66)},
       {"FFE5+", "FFE5-", "FFE5+", "FFE5-"}},
      {"AltGr composes a character that goes out without a modifier", true,
       {down(Qt::Key_AltGr, {}, {}, 108, 0xFE03), down(Qt::Key_At, "@", Qt::GroupSwitchModifier, 24, 0x40),
        up(Qt::Key_At, {}, 24), down(0x20AC, "\u20AC", Qt::GroupSwitchModifier, 26, 0x20AC),
        up(0x20AC, {}, 26), up(Qt::Key_AltGr, {}, 108, 0xFE03)},
       {"40+", "40-", "10020AC+", "10020AC-"}},
      {"AltGr with a key that composes nothing sends Alt until AltGr is let go", true,
       {down(Qt::Key_AltGr, {}, {}, 108, 0xFE03), down(Qt::Key_X, {}, {}, 53), up(Qt::Key_X, {}, 53),
        down(Qt::Key_Y, {}, {}, 29), up(Qt::Key_Y, {}, 29), up(Qt::Key_AltGr, {}, 108, 0xFE03)},
       {"FFE9+", "78+", "78-", "79+", "79-", "FFE9-"}},
      {"AltGr with an arrow sends only the arrow", true,
       {down(Qt::Key_AltGr, {}, {}, 108, 0xFE03), down(Qt::Key_Left, {}, {}, 113), up(Qt::Key_Left, {}, 113),
        up(Qt::Key_AltGr, {}, 108, 0xFE03)},
       {"FF51+", "FF51-"}},
      {"Tab and F5 go out", true,
       {down(Qt::Key_Tab, "\t", {}, 23), up(Qt::Key_Tab, {}, 23), down(Qt::Key_F5, {}, {}, 71), up(Qt::Key_F5, {}, 71)},
       {"FF09+", "FF09-", "FFC2+", "FFC2-"}},
      {"a key without scan code is known by its Qt key", true,
       {down(Qt::Key_A, "a"), up(Qt::Key_A)},
       {"61+", "61-"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CanvasKeyboard keyboard;
    // Set before any step, as it decides what the Super press sends.
    keyboard.setCommandAsControl(c.command_as_control);
    EXPECT_EQ(run(keyboard, c.steps), c.expected);
  }
}

TEST(CanvasKeyboard, ReleaseAllLetsGoOfHeldKeysThenEveryModifier) {
  CanvasKeyboard keyboard;
  // The A press is left held along with AltGr.
  run(keyboard, {down(Qt::Key_AltGr, {}, {}, 108, 0xFE03), down(Qt::Key_A, "a", {}, 38)});
  EXPECT_TRUE(keyboard.altGrDown());
  // Running no steps sends nothing: releases come only from a release or from releaseAll.
  const Sent released = run(keyboard, {});
  EXPECT_TRUE(released.empty());
  Sent sent;
  // Decimal here, unlike run's hex.
  keyboard.releaseAll([&sent](std::uint32_t keysym, bool is_down) {
    sent.push_back(std::to_string(keysym) + (is_down ? "+" : "-"));
  });
  // The held key first (97 is 0x61), then releases of seven modifier keysyms, 0xFFE1 to 0xFFEC in
  // ascending order, though only AltGr was pressed; AltGr's own keysym 0xFE03 is not among them.
  EXPECT_EQ(sent, (Sent{"97-", "65505-", "65506-", "65507-", "65508-", "65513-", "65515-", "65516-"}));
  // releaseAll also clears the AltGr state and the count of held keys.
  EXPECT_FALSE(keyboard.altGrDown());
  EXPECT_EQ(keyboard.pressedCount(), 0u);
  // Nothing is held any more: the key's release sends nothing.
  EXPECT_TRUE(run(keyboard, {up(Qt::Key_A, {}, 38)}).empty());
}

} // namespace
} // namespace tdw::app
