// Stored and packed entries: budgets, truncation and write errors.
#include "decode/stored.h"

#include <gtest/gtest.h>

#include <string>

#include "decode/crc_gate.h"
#include "decode/decoder.h"
#include "decode/rle.h"
#include "host/output_file.h"
#include "support/archive_builder.h"
#include "support/decode_runner.h"
#include "support/reference_decoders.h"
#include "support/output_path.h"

namespace {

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
      Decoder d;
      const DecodeRun r = run_decoder(d, e, c.data, extract);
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
    Decoder d;
    ByteStream s;
    open_memory_stream(s, data + "next");
    OutputFile full;
    ASSERT_TRUE(open_output_path(full, "/dev/full"));
    EntryHeader h;
    h.complen = static_cast<uint32_t>(data.size());
    h.origlen = h.complen;
    h.crc = 1;
    arm_gate(d.gate, h.origlen);
    EXPECT_EQ(packed ? decode_packed(d, h, s, &full) : decode_stored(d, h, s, &full),
              DecodeResult::write_error);
    EXPECT_EQ(stream_position(s), data.size());
  }
}

}  // namespace
