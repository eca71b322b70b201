// Stored and packed entries: budgets, truncation and write errors.
#include "decode/stored.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "decode/crc_gate.h"
#include "decode/decoder.h"
#include "decode/rle.h"
#include "host/output_file.h"
#include "support/archive_builder.h"
#include "support/cli_runner.h"
#include "support/decode_runner.h"
#include "support/reference_decoders.h"
#include "support/output_path.h"

namespace {

// The rows hold literal bytes, so complen may be larger or smaller than data and origlen larger or
// smaller than the output. In these rows result is 0 when the CRC of the written bytes agrees with
// crc_of and 3 when it does not.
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

// Each row runs once without and once with extraction. Result and consumed must agree with the row
// both times, and only the extracting run compares the bytes.
TEST(Stored, Cases) {
  for (const StoredCase& c : stored_cases) {
    SCOPED_TRACE(c.name);
    RefEntry e{c.method, c.complen, c.origlen, ref_crc16(c.crc_of)};
    for (bool extract : {false, true}) {
      // A new decoder for each run keeps last_byte and the CRC of the run before out of this one.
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

// Entries larger than the output buffer, read from a file into a file:
// the bytes go straight from the archive into the output buffer in
// blocks; the budgets, a short archive and the CRC hold across the block
// edges, and the bytes the header's read left buffered come first.
TEST(Stored, LargeEntriesFromFileToFile) {
  const std::string dir = make_scratch_dir("arxtra-stored");
  ASSERT_FALSE(dir.empty());
  constexpr size_t block = OutputFile::buffer_size;
  std::string data(3 * block + 5000, '\0');
  for (size_t i = 0; i < data.size(); ++i) {
    data[i] = static_cast<char>(i * 7 % 251);
  }
  struct {
    const char* name;
    size_t have;  // entry bytes in the archive
    uint32_t complen;
    uint32_t origlen;
    size_t crc_of;  // the stored CRC is that of the first crc_of bytes
    DecodeResult result;
  } const cases[] = {
      {"whole", data.size(), 3 * block + 5000, 3 * block + 5000, data.size(),
       DecodeResult::ok},
      {"one block exactly", block, block, block, block, DecodeResult::ok},
      {"complen above origlen, the cut inside a block", data.size(),
       3 * block + 5000, block + 77, block + 77, DecodeResult::ok},
      {"origlen above complen", 2 * block + 1, 2 * block + 1, 3 * block,
       2 * block + 1, DecodeResult::ok},
      {"short archive", 2 * block + 300, 3 * block + 5000, 3 * block + 5000,
       data.size(), DecodeResult::crc_mismatch},
      {"a byte off", data.size(), 3 * block + 5000, 3 * block + 5000,
       data.size() - 1, DecodeResult::crc_mismatch},
  };
  const std::string header(100, 'h');
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A short archive ends inside the entry, so its data run to the end.
    const std::string entry = data.substr(0, c.have) + "next";
    const size_t consumed = std::min<size_t>(c.complen, entry.size());
    const std::string archive_path = dir + "/a";
    const std::string out_path = dir + "/out";
    {
      OutputFile a;
      ASSERT_TRUE(open_output_path(a, archive_path));
      const std::string bytes = header + entry;
      a.write(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
      ASSERT_TRUE(a.close());
    }
    ByteStream s;
    ASSERT_TRUE(open_stream(s, archive_path.c_str()));
    uint8_t head[100];
    ASSERT_EQ(read_block(s, head, sizeof head), sizeof head);
    OutputFile out;
    ASSERT_TRUE(open_output_path(out, out_path));
    EntryHeader h;
    h.complen = c.complen;
    h.origlen = c.origlen;
    h.crc = ref_crc16(data.substr(0, c.crc_of));
    Decoder d;
    arm_gate(d.gate, h.origlen);
    EXPECT_EQ(decode_stored(d, h, s, &out), c.result);
    EXPECT_TRUE(out.close());
    EXPECT_TRUE(read_file(out_path) ==
                entry.substr(0, std::min<size_t>(consumed, c.origlen)));
    EXPECT_EQ(stream_position(s), header.size() + consumed);
  }
  remove_scratch_dir(dir);
}

}  // namespace
