// The run-length expander of packed and crunched entries: every row of
// the run-length table, byte and block forms, and the last literal carried
// across entries of both kinds.
#include "decode/rle.h"

#include <gtest/gtest.h>

#include <string>

#include "decode/crc_gate.h"
#include "decode/decoder.h"
#include "support/archive_builder.h"
#include "support/decode_runner.h"
#include "support/reference_decoders.h"

namespace {

struct RleCase {
  const char* name;
  std::string in;
  std::string want;
};

const RleCase rle_cases[] = {
    {"a run of five", "\x41\x90\x05", "AAAAA"},
    {"count 1 adds nothing", "\x41\x90\x01", "A"},
    {"count 0 is the marker itself", std::string("\x90\x00", 2), "\x90"},
    {"a literal 90 does not become last_byte",
     std::string("\x41\x90\x00\x90\x03", 5), "A\x90" "AA"},
    {"a count of 0x90 is a run of 144", "\x41\x90\x90", std::string(144, 'A')},
    {"the count covers the literal before it", "\x41\x42\x90\xff",
     std::string("A").append(255, 'B')},
    {"a marker at the end is dropped", "\x41\x90", "A"},
    {"a run first repeats the earlier literal (here 'Z')", "\x90\x04", "ZZZ"},
    {"no bytes", "", ""},
};

TEST(RunLength, Table) {
  for (const RleCase& c : rle_cases) {
    SCOPED_TRACE(c.name);
    RefEntry e{RefMethod::packed, static_cast<uint32_t>(c.in.size()),
               static_cast<uint32_t>(c.want.size()), ref_crc16(c.want)};
    Decoder d;
    d.rle.last_byte = 'Z';
    const DecodeRun r = run_decoder(d, e, c.in + "tail", true);
    EXPECT_EQ(r.result, 0);
    EXPECT_EQ(r.written, c.want);
    EXPECT_EQ(r.consumed, c.in.size());
    // The byte-at-a-time expander and the reference give the same bytes.
    RleState rle;
    rle.last_byte = 'Z';
    CrcGate gate;
    arm_gate(gate, 1000);
    for (char ch : c.in) {
      rle_put(rle, static_cast<uint8_t>(ch), gate, nullptr);
    }
    EXPECT_EQ(gate.reg, ref_crc16(c.want));
    RefCarried ref;
    ref.last_byte = 'Z';
    EXPECT_EQ(ref_rle(ref, c.in), c.want);
  }
}

// last_byte outlives entries: a crunched entry's last literal is repeated
// by a run at the start of the next packed entry, and that entry's last
// literal by the next crunched one.
TEST(RunLength, LastByteCarriesAcrossPackedAndCrunchedEntries) {
  Decoder d;
  struct Step {
    RefMethod method;
    std::string data;
    std::string want;
  };
  const Step steps[] = {
      {RefMethod::packed, "\x90\x03", std::string(2, '\0')},  // 0 at start
      {RefMethod::crunched, std::string("\x0c").append(ref_pack_codes({'Q'}, 12)), "Q"},
      {RefMethod::packed, "\x90\x04" "R", "QQQR"},
      {RefMethod::crunched, std::string("\x0c").append(ref_pack_codes({0x90, 0x04}, 12)), "RRR"},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.want);
    RefEntry e{s.method, static_cast<uint32_t>(s.data.size()),
               static_cast<uint32_t>(s.want.size()), ref_crc16(s.want)};
    const DecodeRun r = run_decoder(d, e, s.data, true);
    EXPECT_EQ(r.result, 0);
    EXPECT_EQ(r.written, s.want);
  }
}

}  // namespace
