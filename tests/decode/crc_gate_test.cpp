// The CRC gate and output sink: CRC-16/ARC, the two budgets (never
// wrapping), byte and block paths, and the end-of-entry check's order.
#include "decode/crc_gate.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "decode/crc16.h"
#include "host/output_file.h"
#include "support/archive_builder.h"
#include "support/output_path.h"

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
    CrcGate g;
    arm_gate(g, c.budget);
    for (char ch : c.data) {
      crc_update(g, static_cast<uint8_t>(ch));
    }
    EXPECT_EQ(g.reg, c.want);
    arm_gate(g, c.budget);
    crc_update_block(g, bytes(c.data), 2 < c.data.size() ? 2 : c.data.size());
    if (c.data.size() > 2) {
      crc_update_block(g, bytes(c.data) + 2, c.data.size() - 2);
    }
    EXPECT_EQ(g.reg, c.want);
    EXPECT_EQ(crc16_arc(bytes(c.data), c.budget, 0), c.want);
  }
}

// Offering more than 2^32 bytes past the budget must not let any through:
// a 32-bit budget would wrap and start taking bytes again.
TEST(CrcGate, BudgetsSaturateInsteadOfWrapping) {
  const std::string block(1 << 16, 'x');
  CrcGate g;
  arm_gate(g, 3);
  crc_update_block(g, bytes("abc"), 3);
  const uint16_t after = g.reg;
  for (int i = 0; i < 70000; ++i) {  // 4.6e9 bytes
    crc_update_block(g, bytes(block), block.size());
  }
  for (int i = 0; i < 10; ++i) {
    crc_update(g, 'y');
  }
  EXPECT_EQ(g.reg, after);
  EXPECT_TRUE(budgets_spent(g, nullptr));
}

struct FinishCase {
  const char* name;
  bool read_error;
  bool eof;
  bool write_error;
  bool crc_matches;
  bool test_mode;
  DecodeResult want;
};

const FinishCase finish_cases[] = {
    {"success, extract", false, false, false, true, false, DecodeResult::ok},
    {"success, test", false, false, false, true, true, DecodeResult::ok},
    {"end of file is not an error", false, true, false, true, true, DecodeResult::ok},
    {"crc mismatch", false, false, false, false, false, DecodeResult::crc_mismatch},
    {"write error beats crc", false, false, true, false, false, DecodeResult::write_error},
    {"read error beats write error", true, false, true, false, false,
     DecodeResult::read_error},
};

TEST(CrcGate, EndOfEntryCheckOrder) {
  for (const FinishCase& c : finish_cases) {
    SCOPED_TRACE(c.name);
    ByteStream archive;
    open_memory_stream(archive, "x");
    archive.error = c.read_error;
    archive.eof = c.eof;
    OutputFile out;
    ASSERT_TRUE(
        open_output_path(out, c.write_error ? "/dev/full" : "/dev/null"));
    CrcGate g;
    arm_gate(g, 1);
    output_byte(g, out, 'A');
    crc_update(g, 'A');
    EntryHeader h;
    h.crc = c.crc_matches ? 0x30C0 : 0x1234;  // CRC of "A" is 0x30C0
    // The decoder prints nothing: the run says what the verdict means.
    testing::internal::CaptureStdout();
    const DecodeResult r = finish_entry(g, h, archive,
                                        c.test_mode ? nullptr : &out, StreamStatus::ready);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(r, c.want);
  }
}

}  // namespace
