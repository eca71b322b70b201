// The CRC gate and output sink: CRC-16/ARC, the two budgets (never
// wrapping), byte and block paths, and the end-of-entry check's order.
#include "decode/crc_gate.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "run/options.h"
#include "support/archive_builder.h"

namespace {

const uint8_t* bytes(const std::string& s) {
  return reinterpret_cast<const uint8_t*>(s.data());
}

struct CrcCase {
  const char* name;
  std::string data;
  uint32_t budget;
  uint16_t want;
};

const CrcCase crc_cases[] = {
    {"check value", "123456789", 9, 0xBB3D},
    {"surplus ignored", "123456789xyz", 9, 0xBB3D},
    {"zero budget", "abc", 0, 0x0000},
    {"one byte", "\x01", 1, 0xC0C1},
    {"0xff", "\xff", 1, 0x4040},
    {"short budget", "123456789", 4, 0x14BA},  // CRC of "1234"
};

TEST(CrcGate, ByteAndBlockPathsAgree) {
  for (const CrcCase& c : crc_cases) {
    SCOPED_TRACE(c.name);
    set_entry_budget(c.budget);
    crc_reset();
    for (char ch : c.data) {
      crc_update(static_cast<uint8_t>(ch));
    }
    EXPECT_EQ(crc_register(), c.want);
    set_entry_budget(c.budget);
    crc_reset();
    crc_update_block(bytes(c.data), 2 < c.data.size() ? 2 : c.data.size());
    if (c.data.size() > 2) {
      crc_update_block(bytes(c.data) + 2, c.data.size() - 2);
    }
    EXPECT_EQ(crc_register(), c.want);
    EXPECT_EQ(crc16_arc(bytes(c.data), c.budget, 0), c.want);
  }
}

// The folding form and the table form agree for every length, alignment
// and starting value, and with the bit-by-bit CRC.
TEST(Crc16, FoldingAndTablesAgree) {
  std::string data(5000, '\0');
  uint32_t x = 12345;
  for (char& ch : data) {
    x = x * 1103515245u + 12345u;
    ch = static_cast<char>(x >> 24);
  }
  EXPECT_EQ(crc16_arc(bytes(data), data.size(), 0), ref_crc16(data));
  for (size_t n = 0; n <= 1100; n += (n < 300 ? 1 : 37)) {
    for (size_t offset = 0; offset < 3; ++offset) {
      for (uint16_t init : {0x0000, 0x0001, 0xBB3D, 0xFFFF}) {
        SCOPED_TRACE(testing::Message() << n << " bytes at " << offset
                                        << " from " << init);
        ASSERT_EQ(crc16_arc(bytes(data) + offset, n, init),
                  crc16_arc_tables(bytes(data) + offset, n, init));
      }
    }
  }
}

// Offering more than 2^32 bytes past the budget must not let any through:
// a 32-bit budget would wrap and start taking bytes again.
TEST(CrcGate, BudgetsSaturateInsteadOfWrapping) {
  const std::string block(1 << 16, 'x');
  set_entry_budget(3);
  crc_reset();
  crc_update_block(bytes("abc"), 3);
  const uint16_t after = crc_register();
  for (int i = 0; i < 70000; ++i) {  // 4.6e9 bytes
    crc_update_block(bytes(block), block.size());
  }
  for (int i = 0; i < 10; ++i) {
    crc_update('y');
  }
  EXPECT_EQ(crc_register(), after);
  EXPECT_TRUE(budgets_spent(nullptr));
}

struct FinishCase {
  const char* name;
  bool read_error;
  bool eof;
  bool write_error;
  bool crc_matches;
  bool quiet;
  bool test_mode;
  DecodeResult want;
  const char* text;
};

const FinishCase finish_cases[] = {
    {"success, extract", false, false, false, true, false, false, decode_ok, "unpacked"},
    {"success, test", false, false, false, true, false, true, decode_ok, "OK (packed)"},
    {"success, quiet", false, false, false, true, true, false, decode_ok, ""},
    {"end of file is not an error", false, true, false, true, false, true, decode_ok,
     "OK (packed)"},
    {"crc mismatch", false, false, false, false, false, false, decode_crc_mismatch, ""},
    {"write error beats crc", false, false, true, false, false, false,
     decode_write_error, ""},
    {"read error beats write error", true, false, true, false, false, false,
     decode_read_error, ""},
};

TEST(CrcGate, EndOfEntryCheckOrder) {
  for (const FinishCase& c : finish_cases) {
    SCOPED_TRACE(c.name);
    mutable_run_options().quiet = c.quiet;
    ByteStream archive;
    open_memory_stream(archive, "x");
    archive.error = c.read_error;
    archive.eof = c.eof;
    OutStream out;
    ASSERT_TRUE(open_out_stream(out, c.write_error ? "/dev/full" : "/dev/null"));
    set_entry_budget(1);
    crc_reset();
    output_byte(out, 'A');
    crc_update('A');
    EntryHeader h;
    h.crc = c.crc_matches ? 0x30C0 : 0x1234;  // CRC of "A" is 0x30C0
    testing::internal::CaptureStdout();
    const DecodeResult r = finish_entry(h, archive, c.test_mode ? nullptr : &out,
                                        stream_ready, StatusText::packed);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.text);
    EXPECT_EQ(r, c.want);
  }
  mutable_run_options().quiet = 0;
}

}  // namespace
