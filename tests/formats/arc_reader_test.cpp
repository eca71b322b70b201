// The ARC-format header reader, on memory streams positioned just after
// the entry marker: field order and widths, the old stored form, the RISC
// OS words of bit 7, the name rules, -C, and truncated or failing input.
#include "formats/arc_reader.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>


namespace {

std::string bytes(std::initializer_list<int> v) {
  std::string s;
  for (int b : v) {
    s += static_cast<char>(b);
  }
  return s;
}

// The header of a test entry without its marker: the method byte, a
// 13-byte name, complen 0x04030201, date 0x0605, time 0x0807, crc 0x0A09.
std::string head(uint8_t method, const std::string& name13) {
  std::string s(1, static_cast<char>(method));
  s += name13;
  s += bytes({1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
  return s;
}
const std::string origlen_bytes = bytes({0x11, 0x12, 0x13, 0x14});
const std::string riscos_bytes = bytes(
    {0x21, 0x22, 0x23, 0x24, 0x31, 0x32, 0x33, 0x34, 0x41, 0x42, 0x43, 0x44});
const std::string plain_name("name.txt\0\0\0\0\0", 13);

struct Want {
  uint8_t comptype;
  std::string name;
  uint32_t complen, origlen;
  uint16_t date, time, crc;
  uint32_t load, exec, attr;
};
constexpr uint32_t kComplen = 0x04030201;

struct HeaderCase {
  const char* what;
  std::string input;  // after the marker; a trailing "tail" follows
  bool lowercase;
  Want want;
  size_t consumed;  // bytes of `input` the reader takes
  bool cut_short = false;  // the file ends inside the header
};

// clang-format off
const HeaderCase header_cases[] = {
    // End markers: nothing after the method byte is read.
    {"end marker", bytes({0x00}) + "tail", false, {0x00, "", 0, 0, 0, 0, 0, 0, 0, 0}, 1},
    {"end marker with bit 7", bytes({0x80}) + "tail", false,
     {0x80, "", 0, 0, 0, 0, 0, 0, 0, 0}, 1},
    // Field order and the three header lengths.
    {"stored", head(0x02, plain_name) + origlen_bytes + "tail", false,
     {0x02, "name.txt", kComplen, 0x14131211, 0x0605, 0x0807, 0x0A09, 0, 0, 0}, 28},
    {"old stored form has no origlen", head(0x01, plain_name) + "tail", false,
     {0x01, "name.txt", kComplen, kComplen, 0x0605, 0x0807, 0x0A09, 0, 0, 0}, 24},
    {"old stored form with RISC OS words", head(0x81, plain_name) + riscos_bytes + "tail",
     false,
     {0x81, "name.txt", kComplen, kComplen, 0x0605, 0x0807, 0x0A09, 0x24232221,
      0x34333231, 0x44434241},
     36},
    {"RISC OS words follow origlen", head(0x82, plain_name) + origlen_bytes + riscos_bytes,
     false,
     {0x82, "name.txt", kComplen, 0x14131211, 0x0605, 0x0807, 0x0A09, 0x24232221,
      0x34333231, 0x44434241},
     40},
    {"compressed with RISC OS words", head(0xFF, plain_name) + origlen_bytes + riscos_bytes,
     false,
     {0xFF, "name.txt", kComplen, 0x14131211, 0x0605, 0x0807, 0x0A09, 0x24232221,
      0x34333231, 0x44434241},
     40},
    {"unsupported method is read like any other", head(0x05, plain_name) + origlen_bytes,
     false, {0x05, "name.txt", kComplen, 0x14131211, 0x0605, 0x0807, 0x0A09, 0, 0, 0}, 28},
    // Name rules.
    {"all 13 bytes", head(0x02, "ABCDEFGHIJKLM") + origlen_bytes, false,
     {0x02, "ABCDEFGHIJKLM", kComplen, 0x14131211, 0x0605, 0x0807, 0x0A09, 0, 0, 0}, 28},
    {"control byte ends the name", head(0x02, "ABC\x01" "DEFGHIJKL") + origlen_bytes, false,
     {0x02, "ABC", kComplen, 0x14131211, 0x0605, 0x0807, 0x0A09, 0, 0, 0}, 28},
    {"0x7F ends the name", head(0x02, "AB\x7F" "CDEFGHIJKL") + origlen_bytes, false,
     {0x02, "AB", kComplen, 0x14131211, 0x0605, 0x0807, 0x0A09, 0, 0, 0}, 28},
    {"bytes from 0x80 up are kept", head(0x02, "AB\x80\x87\x9F\xA0\xE9\xFF" "CDEFG") +
                                        origlen_bytes,
     false, {0x02, "AB\x80\x87\x9F\xA0\xE9\xFF" "CDEFG", kComplen, 0x14131211, 0x0605,
             0x0807, 0x0A09, 0, 0, 0}, 28},
    {"-C lowers A-Z only", head(0x02, "\xC9T\xE9" + std::string(10, '\0')) + origlen_bytes, true,
     {0x02, "\xC9t\xE9", kComplen, 0x14131211, 0x0605, 0x0807, 0x0A09, 0, 0, 0}, 28},
    {"backslash becomes underscore", head(0x02, std::string("\\a\\b\0\0\0\0\0\0\0\0\0", 13)) +
                                         origlen_bytes,
     false, {0x02, "_a_b", kComplen, 0x14131211, 0x0605, 0x0807, 0x0A09, 0, 0, 0}, 28},
    {"slash becomes full stop", head(0x02, std::string("ReadMe/txt\0\0\0", 13)) +
                                    origlen_bytes,
     false, {0x02, "ReadMe.txt", kComplen, 0x14131211, 0x0605, 0x0807, 0x0A09, 0, 0, 0}, 28},
    {"space and tilde are kept", head(0x02, std::string(" a~b \0\0\0\0\0\0\0\0", 13)) +
                                     origlen_bytes,
     false, {0x02, " a~b ", kComplen, 0x14131211, 0x0605, 0x0807, 0x0A09, 0, 0, 0}, 28},
    // -C lowercases capitals only.
    {"-C", head(0x02, "ReadMe_1.TXT!") + origlen_bytes, true,
     {0x02, "readme_1.txt!", kComplen, 0x14131211, 0x0605, 0x0807, 0x0A09, 0, 0, 0}, 28},
    {"-C keeps small letters, digits and marks", head(0x02, "az09[]^_`{}@!") + origlen_bytes,
     true, {0x02, "az09[]^_`{}@!", kComplen, 0x14131211, 0x0605, 0x0807, 0x0A09, 0, 0, 0},
     28},
    {"without -C capitals stay", head(0x02, "ReadMe_1.TXT!") + origlen_bytes, false,
     {0x02, "ReadMe_1.TXT!", kComplen, 0x14131211, 0x0605, 0x0807, 0x0A09, 0, 0, 0}, 28},
    // End of file inside a header still gives a header; missing bytes read
    // as 0xFF and missing name bytes as terminators.
    {"method byte at end of file", "", false,
     {0xFF, "", 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFFFFFF, 0xFFFFFFFF,
      0xFFFFFFFF},
     0, true},
    {"ends inside the name", bytes({0x02}) + "abc", false,
     {0x02, "abc", 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0, 0, 0}, 4, true},
    {"ends inside complen", bytes({0x02}) + plain_name + bytes({0x05, 0x00}), false,
     {0x02, "name.txt", 0xFFFF0005, 0xFFFFFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0, 0, 0}, 16, true},
    {"ends inside the RISC OS words", head(0x82, plain_name) + origlen_bytes + bytes({0x46}),
     false,
     {0x82, "name.txt", kComplen, 0x14131211, 0x0605, 0x0807, 0x0A09, 0xFFFFFF46,
      0xFFFFFFFF, 0xFFFFFFFF},
     29, true},
};
// clang-format on

void expect_header(const EntryHeader& h, const Want& w) {
  EXPECT_EQ(h.comptype, w.comptype);
  EXPECT_EQ(std::string(h.name), w.name);
  EXPECT_EQ(h.name[13], '\0');
  EXPECT_EQ(h.complen, w.complen);
  EXPECT_EQ(h.date, w.date);
  EXPECT_EQ(h.time, w.time);
  EXPECT_EQ(h.crc, w.crc);
  EXPECT_EQ(h.origlen, w.origlen);
  EXPECT_EQ(h.load, w.load);
  EXPECT_EQ(h.exec, w.exec);
  EXPECT_EQ(h.attr, w.attr);
}

TEST(ArcReader, Headers) {
  for (const HeaderCase& c : header_cases) {
    SCOPED_TRACE(c.what);
    ByteStream s;
    open_memory_stream(s, c.input);
    EntryHeader h;
    const HeaderRead r = read_arc_header(s, c.lowercase, h);
    EXPECT_EQ(r, c.cut_short ? HeaderRead::cut_short : HeaderRead::whole);
    expect_header(h, c.want);
    EXPECT_EQ(stream_position(s), c.consumed);
    // The reader's own query has cleared the indications.
    EXPECT_EQ(stream_status(s), StreamStatus::ready);
  }
}

// Each call starts from a zeroed record: RISC OS words and name bytes of
// an earlier entry do not leak into a later one.
TEST(ArcReader, EachCallClearsTheRecord) {
  ByteStream s;
  open_memory_stream(
      s, head(0x82, "ABCDEFGHIJKLM") + origlen_bytes + riscos_bytes +
             head(0x02, std::string("x\0\0\0\0\0\0\0\0\0\0\0\0", 13)) +
             origlen_bytes + bytes({0x00}));
  EntryHeader h;
  ASSERT_EQ(read_arc_header(s, false, h), HeaderRead::whole);
  EXPECT_EQ(h.load, 0x24232221u);
  ASSERT_EQ(read_arc_header(s, false, h), HeaderRead::whole);
  expect_header(h, {0x02, "x", kComplen, 0x14131211, 0x0605, 0x0807, 0x0A09,
                    0, 0, 0});
  for (int i = 1; i < 14; ++i) {
    EXPECT_EQ(h.name[i], '\0') << i;
  }
  ASSERT_EQ(read_arc_header(s, false, h), HeaderRead::whole);
  expect_header(h, {0x00, "", 0, 0, 0, 0, 0, 0, 0, 0});
}

// A stream error (reading a directory fails on Linux) gives no header,
// and the reader's query has cleared the indication.
TEST(ArcReader, ReadErrorGivesNoHeader) {
  const char* tmp = std::getenv("TMPDIR");
  std::string t = std::string(tmp ? tmp : "/tmp") + "/arxtra-reader-XXXXXX";
  std::vector<char> buf(t.begin(), t.end());
  buf.push_back('\0');
  ASSERT_NE(::mkdtemp(buf.data()), nullptr);
  ByteStream s;
  ASSERT_TRUE(open_stream(s, buf.data()));
  EntryHeader h;
  EXPECT_EQ(read_arc_header(s, false, h), HeaderRead::read_error);
  EXPECT_EQ(stream_status(s), StreamStatus::ready);
  close_stream(s);
  ::rmdir(buf.data());
}

}  // namespace
