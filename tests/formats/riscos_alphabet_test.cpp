// RISC OS's Latin-1 alphabet and UTF-8: each byte's character, the way
// back for typed names, and character counts.
#include "formats/riscos_alphabet.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct ByteCase {
  unsigned char byte;
  const char* utf8;
};

// Every byte of 0x80-0x9F, then the ends of the ISO 8859-1 part.
const ByteCase byte_cases[] = {
    {0x80, "\xE2\x82\xAC"},  // euro
    {0x81, "\xC5\xB4"},      // W circumflex
    {0x82, "\xC5\xB5"},
    {0x83, "_"},  // window furniture
    {0x84, "_"},
    {0x85, "\xC5\xB6"},  // Y circumflex
    {0x86, "\xC5\xB7"},
    {0x87, "_"},             // unassigned
    {0x88, "\xE2\x87\xA6"},  // arrows: left, right, down, up
    {0x89, "\xE2\x87\xA8"},
    {0x8A, "\xE2\x87\xA9"},
    {0x8B, "\xE2\x87\xA7"},
    {0x8C, "\xE2\x80\xA6"},  // ellipsis
    {0x8D, "\xE2\x84\xA2"},  // trade mark
    {0x8E, "\xE2\x80\xB0"},  // per mille
    {0x8F, "\xE2\x80\xA2"},  // bullet
    {0x90, "\xE2\x80\x98"},  // quotation marks
    {0x91, "\xE2\x80\x99"},
    {0x92, "\xE2\x80\xB9"},
    {0x93, "\xE2\x80\xBA"},
    {0x94, "\xE2\x80\x9C"},
    {0x95, "\xE2\x80\x9D"},
    {0x96, "\xE2\x80\x9E"},
    {0x97, "\xE2\x80\x93"},  // en dash, em dash, minus
    {0x98, "\xE2\x80\x94"},
    {0x99, "\xE2\x88\x92"},
    {0x9A, "\xC5\x92"},  // OE, oe
    {0x9B, "\xC5\x93"},
    {0x9C, "\xE2\x80\xA0"},  // daggers
    {0x9D, "\xE2\x80\xA1"},
    {0x9E, "\xEF\xAC\x81"},  // fi, fl
    {0x9F, "\xEF\xAC\x82"},
    {0xA0, "\xC2\xA0"},  // hard space
    {0xA3, "\xC2\xA3"},  // pound
    {0xBF, "\xC2\xBF"},
    {0xC0, "\xC3\x80"},
    {0xE9, "\xC3\xA9"},
    {0xFF, "\xC3\xBF"},
    {'A', "A"},
    {' ', " "},
};

TEST(RiscosAlphabet, EachByteInUtf8) {
  for (const ByteCase& c : byte_cases) {
    SCOPED_TRACE(static_cast<int>(c.byte));
    const std::string byte(1, static_cast<char>(c.byte));
    EXPECT_EQ(utf8_from_riscos(byte), c.utf8);
  }
  EXPECT_EQ(utf8_from_riscos("R\xE9sum\xE9"), "R\xC3\xA9sum\xC3\xA9");
  EXPECT_EQ(utf8_from_riscos(std::string("a\0b", 3)), std::string("a\0b", 3));
}

// Every byte that has a character comes back from its UTF-8 form.
TEST(RiscosAlphabet, EveryCharacterComesBack) {
  for (int b = 0x20; b <= 0xFF; ++b) {
    if (b == 0x83 || b == 0x84 || b == 0x87) {
      continue;
    }
    SCOPED_TRACE(b);
    const std::string byte(1, static_cast<char>(b));
    EXPECT_EQ(riscos_from_utf8(utf8_from_riscos(byte)), byte);
  }
}

struct BackCase {
  const char* what;
  std::string utf8;
  std::string want;
};

const BackCase back_cases[] = {
    {"ASCII", "Read.Me/x", "Read.Me/x"},
    {"Latin-1 letters", "R\xC3\xA9sum\xC3\xA9", "R\xE9sum\xE9"},
    {"RISC OS's own", "\xE2\x82\xAC\xEF\xAC\x82", "\x80\x9F"},
    // Characters the alphabet lacks.
    {"CJK", "\xE6\x97\xA5\xE6\x9C\xAC", "__"},
    {"outside the BMP", "a\xF0\x9F\x98\x80z", "a_z"},
    {"a C1 control", "\xC2\x85", "_"},
    {"a close icon look-alike", "\xE2\x95\xB3", "_"},
    // Bytes that begin no well-formed character stay as they are.
    {"a Latin-1 byte", "Caf\xE9", "Caf\xE9"},
    {"sequence cut short", "x\xC3", "x\xC3"},
    {"continuation missing", "\xE2\x82z", "\xE2\x82z"},
    {"overlong slash", "\xC0\xAF", "\xC0\xAF"},
    {"overlong three bytes", "\xE0\x80\xAF", "\xE0\x80\xAF"},
    {"surrogate", "\xED\xA0\x80", "\xED\xA0\x80"},
    {"above U+10FFFF", "\xF4\x90\x80\x80", "\xF4\x90\x80\x80"},
    {"stray continuation", "\x80", "\x80"},
};

TEST(RiscosAlphabet, TypedNamesBackToBytes) {
  for (const BackCase& c : back_cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(riscos_from_utf8(c.utf8), c.want);
  }
}

// How every printed name is shown: UTF-8 as it stands, other bytes in the
// alphabet, no control character (C0, DEL or C1, as a byte or in UTF-8).
TEST(RiscosAlphabet, DisplayForm) {
  const struct {
    const char* name;
    const char* want;
  } cases[] = {
      {"plain", "plain"},
      {"R\xC3\xA9sum\xC3\xA9", "R\xC3\xA9sum\xC3\xA9"},  // UTF-8 already
      {"R\xE9sum\xE9", "R\xC3\xA9sum\xC3\xA9"},          // Latin-1
      {"a\x9B" "b\x9D", "a\xC5\x93" "b\xE2\x80\xA1"},      // RISC OS's C1 bytes
      {"\x83", "_"},                                   // none in the alphabet
      {"esc\x1B[2J", "esc?[2J"},
      {"del\x7F", "del?"},
      {"tab\tnl\n", "tab?nl?"},
      {"csi\xC2\x9B" "1m", "csi?1m"},  // U+009B in UTF-8
      {"nel\xC2\x85", "nel?"},
      {"\xC2\xA0", "\xC2\xA0"},       // U+00A0 is no control
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(display_form(c.name), c.want);
  }
}

TEST(RiscosAlphabet, Utf8Length) {
  EXPECT_EQ(utf8_length(""), 0u);
  EXPECT_EQ(utf8_length("abc"), 3u);
  EXPECT_EQ(utf8_length("R\xC3\xA9sum\xC3\xA9"), 6u);
  EXPECT_EQ(utf8_length("\xE2\x82\xAC\xF0\x9F\x98\x80"), 2u);
}

}  // namespace
