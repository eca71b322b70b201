// Stored and packed entries and the run-length expander they share with
// crunched entries: every row of the run-length table, last_byte carried
// across entries, budgets, truncation and write errors.
#include "decode/stored.h"

#include <gtest/gtest.h>

#include <string>

#include "decode/crc_gate.h"
#include "decode/lzw.h"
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
    rle_set_last_byte('Z');
    const DecodeRun r = run_decoder(e, c.in + "tail", true);
    EXPECT_EQ(r.result, 0);
    EXPECT_EQ(r.written, c.want);
    EXPECT_EQ(r.consumed, c.in.size());
    // The byte-at-a-time expander and the reference give the same bytes.
    rle_set_last_byte('Z');
    rle_reset();
    set_entry_budget(1000);
    crc_reset();
    for (char ch : c.in) {
      rle_put(static_cast<uint8_t>(ch), nullptr);
    }
    EXPECT_EQ(crc_register(), ref_crc16(c.want));
    RefCarried ref;
    ref.last_byte = 'Z';
    EXPECT_EQ(ref_rle(ref, c.in), c.want);
  }
}

// last_byte outlives entries: a crunched entry's last literal is repeated
// by a run at the start of the next packed entry, and that entry's last
// literal by the next crunched one.
TEST(RunLength, LastByteCarriesAcrossPackedAndCrunchedEntries) {
  rle_set_last_byte(0);
  lzw_clear_tables();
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
    const DecodeRun r = run_decoder(e, s.data, true);
    EXPECT_EQ(r.result, 0);
    EXPECT_EQ(r.written, s.want);
  }
}

struct StoredCase {
  const char* name;
  RefMethod method;
  std::string data;       // what the archive holds from the entry on
  uint32_t complen;
  uint32_t origlen;
  std::string crc_of;     // the stored CRC is that of these bytes
  int result;
  std::string written;
  uint64_t consumed;
};

const StoredCase stored_cases[] = {
    {"stored", RefMethod::stored, "hello, next", 5, 5, "hello", 0, "hello", 5},
    {"complen 0, crc 0", RefMethod::stored, "next", 0, 0, "", 0, "", 0},
    {"complen 0, crc not 0", RefMethod::stored, "next", 0, 0, "x", 3, "", 0},
    {"complen above origlen: all read, origlen written", RefMethod::stored,
     "hello, next", 7, 5, "hello", 0, "hello", 7},
    {"truncated: what is there, then the CRC fails", RefMethod::stored, "hel",
     5, 5, "hello", 3, "hel", 3},
    {"origlen above what is produced", RefMethod::stored, "hello", 5, 9,
     "hello", 0, "hello", 5},
    {"packed expanding past origlen", RefMethod::packed, "A\x90\xff", 3, 10,
     "AAAAAAAAAA", 0, "AAAAAAAAAA", 3},
    {"packed, truncated after a marker", RefMethod::packed, "AB\x90", 6, 2,
     "AB", 0, "AB", 3},
    {"packed, origlen 0", RefMethod::packed, "A\x90\xff", 3, 0, "", 0, "", 3},
};

TEST(Stored, Cases) {
  for (const StoredCase& c : stored_cases) {
    SCOPED_TRACE(c.name);
    RefEntry e{c.method, c.complen, c.origlen, ref_crc16(c.crc_of)};
    for (bool extract : {false, true}) {
      const DecodeRun r = run_decoder(e, c.data, extract);
      EXPECT_EQ(r.result, c.result);
      EXPECT_EQ(r.consumed, c.consumed);
      if (extract) {
        EXPECT_EQ(r.written, c.written);
      }
    }
  }
}

TEST(Stored, WriteErrorWinsOverCrcAndTheEntryIsReadToItsEnd) {
  const std::string data(300000, 's');
  for (bool packed : {false, true}) {
    ByteStream s;
    open_memory_stream(s, data + "next");
    OutStream full;
    ASSERT_TRUE(open_out_stream(full, "/dev/full"));
    EntryHeader h;
    h.complen = static_cast<uint32_t>(data.size());
    h.origlen = h.complen;
    h.crc = 1;
    set_entry_budget(h.origlen);
    EXPECT_EQ(packed ? decode_packed(h, s, &full) : decode_stored(h, s, &full),
              decode_write_error);
    EXPECT_EQ(stream_position(s), data.size());
  }
}

}  // namespace
