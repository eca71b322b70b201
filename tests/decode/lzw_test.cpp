// LZW entries (compressed, squashed, crunched): the code layout, the
// dictionary's growth, damaged streams, carried-over tables, and agreement
// with the literal reference decoder on random, mutated and real streams.
#include "decode/lzw.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "decode/decoder.h"
#include "host/output_file.h"
#include "support/archive_builder.h"
#include "support/decode_runner.h"
#include "support/encoders.h"
#include "support/reference_decoders.h"
#include "support/output_path.h"

namespace {

std::string width_byte(int bits) { return std::string(1, static_cast<char>(bits)); }

// Every byte value once, in order.
std::string all_bytes() {
  std::string s;
  for (int b = 0; b < 256; ++b) {
    s += static_cast<char>(b);
  }
  return s;
}

// Codes 0..255 at 9 bits define 257..511, so the next code is 10 bits wide.
std::vector<uint32_t> literals_then(std::vector<uint32_t> tail) {
  std::vector<uint32_t> codes;
  for (uint32_t b = 0; b < 256; ++b) {
    codes.push_back(b);
  }
  codes.insert(codes.end(), tail.begin(), tail.end());
  return codes;
}

struct LzwCase {
  const char* name;
  RefMethod method;
  std::string data;  // the entry's data (complen defaults to its size)
  std::string want;
  int64_t complen = -1;
  uint64_t consumed = UINT64_MAX;  // default: complen
  bool arcfs = false;
  uint8_t maxbits = 0;
};

const LzwCase lzw_cases[] = {
    // The small streams everybody starts with.
    {"squashed 41 02 02: 257 is not yet defined", RefMethod::squashed,
     "\x41\x02\x02", "AAA"},
    {"one code, 256 or above: its low 8 bits", RefMethod::compressed,
     "\x0c\x41\x01", "A"},
    {"a clear code as the last code", RefMethod::squashed, std::string("\x41\x00\x02", 3),
     "A"},
    {"a clear code skips the rest of its chunk", RefMethod::squashed,
     std::string("\x41\x00\x02\x00\x00\x00\x00\x00\x00\x42\x00", 11), "AB"},
    {"clear, a literal, then 257 as the first new entry", RefMethod::compressed,
     width_byte(12) + ref_pack_codes({'A', 'B', 256, 'C', 257}, 12), "ABCCC"},
    {"clear then a code not yet defined", RefMethod::compressed,
     width_byte(12) + ref_pack_codes({'A', 'B', 256, 300, 'C'}, 12), "ABBBC"},
    // Empty code streams.
    {"compressed, complen 0: no width byte is read", RefMethod::compressed,
     "\x0c\x41", "", 0},
    {"crunched, complen 0", RefMethod::crunched, "\x0c\x41", "", 0},
    {"compressed, the width byte alone", RefMethod::compressed, "\x0c", ""},
    {"squashed, complen 0", RefMethod::squashed, "\x41\x02", "", 0},
    {"ArcFS: the first byte is a code", RefMethod::compressed, "\x41\x02\x02",
     "AAA", -1, UINT64_MAX, true, 12},
    {"ArcFS, complen 0", RefMethod::compressed, "\x41\x02", "", 0, 0, true, 12},
    // Truncated and overlong data.
    // A short chunk read sets end of file: the code after the first one is
    // dropped.
    {"complen past the end of the archive", RefMethod::squashed, "\x41\x02\x02",
     "A", 100, 3},
    {"a chunk too short for a code yields none", RefMethod::squashed,
     ref_pack_codes({'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H'}, 13) + "I", "ABCDEFGH"},
    {"bytes after complen are not read", RefMethod::squashed,
     "\x41\x02\x02\x44\x44", "AAA", 3},
    // Growth of the width.
    {"entry 511 defined: the next code is 10 bits, in a new chunk",
     RefMethod::compressed, width_byte(16) + ref_pack_codes(literals_then({321}), 16),
     all_bytes() + "@A"},
    {"maximum width 9 still widens to 10", RefMethod::compressed,
     width_byte(9) + ref_pack_codes(literals_then({512, 'A', 1023, 'B'}), 9),
     all_bytes() + "\xff\xff" "AAAB"},
    {"maximum width 8: nothing is defined, 257 is handled as unknown",
     RefMethod::compressed, width_byte(8) + ref_pack_codes({'A', 'B', 257, 256, 'C', 258}, 8),
     "ABBBCCC"},
    {"width byte 0 behaves as 8", RefMethod::compressed,
     width_byte(0) + ref_pack_codes({'A', 'B', 257, 256, 'C', 258}, 0), "ABBBCCC"},
    {"width byte 200 decodes as 16", RefMethod::compressed,
     width_byte(200) + ref_pack_codes({'A', 257, 258}, 16), "AAAAAA"},
    // Crunched output passes through the run-length expander.
    {"crunched 41 90 03", RefMethod::crunched,
     width_byte(12) + ref_pack_codes({0x41, 0x90, 0x03}, 12), "AAA"},
    {"crunched 90 00 is a literal 90", RefMethod::crunched,
     width_byte(12) + ref_pack_codes({0x42, 0x90, 0x00, 0x43}, 12), "B\x90" "C"},
};

TEST(Lzw, Cases) {
  for (const LzwCase& c : lzw_cases) {
    SCOPED_TRACE(c.name);
    RefEntry e;
    e.method = c.method;
    e.complen = c.complen >= 0 ? static_cast<uint32_t>(c.complen)
                               : static_cast<uint32_t>(c.data.size());
    e.origlen = static_cast<uint32_t>(c.want.size());
    e.crc = ref_crc16(c.want);
    e.arcfs = c.arcfs;
    e.arcfs_maxbits = c.maxbits;
    const uint64_t consumed = c.consumed != UINT64_MAX ? c.consumed : e.complen;
    for (bool extract : {false, true}) {
      SCOPED_TRACE(extract ? "extract" : "test");
      Decoder d;
      DecodeRun r = run_decoder(d, e, c.data, extract);
      EXPECT_EQ(r.result, 0);
      EXPECT_EQ(r.consumed, consumed);
      if (extract) {
        EXPECT_EQ(r.written, c.want);
      }
    }
  }
}

// Found by fuzzing: a last chunk too short for one whole code yields no
// code, also where the entry's first code or the code after a clear code
// is due. The budget is one byte more than the entry gives, so a byte made
// up from the short chunk would be written and fail the CRC check.
TEST(Lzw, ShortChunkWhereAFirstCodeIsDue) {
  struct Case {
    const char* name;
    RefMethod method;
    std::string data;
    std::string want;
    bool arcfs = false;
  };
  const Case cases[] = {
      {"compressed: the width byte and one byte", RefMethod::compressed,
       width_byte(12) + "A", ""},
      {"crunched: the width byte and one byte", RefMethod::crunched,
       width_byte(12) + "A", ""},
      {"ArcFS: one byte", RefMethod::compressed, "A", "", true},
      {"squashed: one byte after a clear code's chunk", RefMethod::squashed,
       std::string("\x41\x00\x02", 3) + std::string(6, '\0') + "B", "A"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RefEntry e;
    e.method = c.method;
    e.complen = static_cast<uint32_t>(c.data.size());
    e.origlen = static_cast<uint32_t>(c.want.size() + 1);
    e.crc = ref_crc16(c.want);
    e.arcfs = c.arcfs;
    e.arcfs_maxbits = 12;
    Decoder d;
    const DecodeRun r = run_decoder(d, e, c.data, true);
    EXPECT_EQ(r.result, 0);
    EXPECT_EQ(r.written, c.want);
    EXPECT_EQ(r.consumed, c.data.size());
  }
}

// A chunk at 10 bits holds 8 codes in 10 bytes; entry 511 was the last
// defined at 9 bits, so the 10-bit code sits in a new 2-byte chunk.
TEST(Lzw, CodeLayoutOfTheWidthChange) {
  const std::string data = ref_pack_codes(literals_then({321}), 16);
  EXPECT_EQ(data.size(), 32u * 9 + 2);
  EXPECT_EQ(data.substr(288), std::string("\x41\x01", 2));
}

// The dictionary fills to 65,535 at width 16; a code of sixteen 1 bits is
// an ordinary code.
TEST(Lzw, WidestCodeIsOrdinary) {
  std::vector<uint32_t> codes(65280, 'A');
  codes.push_back(0xFFFF);
  RefEntry e{RefMethod::compressed};
  const std::string data = width_byte(16) + ref_pack_codes(codes, 16);
  e.complen = static_cast<uint32_t>(data.size());
  const std::string want(65282, 'A');
  e.origlen = static_cast<uint32_t>(want.size());
  e.crc = ref_crc16(want);
  Decoder d;
  DecodeRun r = run_decoder(d, e, data, true);
  EXPECT_EQ(r.result, 0);
  EXPECT_EQ(r.written, want);
}

// Codes k = 257, 258, ... each one not yet defined: code k expands to
// k - 255 copies of the first byte, so n codes offer about n^2/2 bytes.
std::vector<uint32_t> growing_chain(uint32_t first, uint32_t last_code) {
  std::vector<uint32_t> codes{first};
  for (uint32_t k = 257; k <= last_code; ++k) {
    codes.push_back(k);
  }
  return codes;
}

// More than 2^32 bytes offered from a small entry: the budgets must not
// wrap and let bytes through again.
TEST(Lzw, BudgetsNeverWrapOnHugeSurplus) {
  std::vector<uint32_t> codes = growing_chain('A', 65535);  // ~2.1e9 bytes
  codes.insert(codes.end(), 40000, 65535);                  // ~2.6e9 more
  const std::string data = width_byte(16) + ref_pack_codes(codes, 16);
  ASSERT_LT(data.size(), 300000u);
  RefEntry e{RefMethod::compressed};
  e.complen = static_cast<uint32_t>(data.size());
  e.origlen = 5;
  e.crc = ref_crc16("AAAAA");
  Decoder d;
  for (bool extract : {false, true}) {
    DecodeRun r = run_decoder(d, e, data, extract);
    EXPECT_EQ(r.result, 0);
    EXPECT_EQ(r.consumed, data.size());
    if (extract) {
      EXPECT_EQ(r.written, "AAAAA");
    }
  }
}

// Crunched: runs of 0x90 in the LZW output are marker-count pairs, each
// 143 more copies of the last literal of the previous entry.
TEST(Lzw, CrunchedBudgetsNeverWrapOnHugeSurplus) {
  std::vector<uint32_t> codes = growing_chain(0x90, 4095);  // 3,840 x 0x90
  codes.insert(codes.end(), 18000, 4095);  // ~4.9e9 bytes after expansion
  const std::string data = width_byte(12) + ref_pack_codes(codes, 12);
  RefEntry e{RefMethod::crunched};
  e.complen = static_cast<uint32_t>(data.size());
  e.origlen = 7;
  e.crc = ref_crc16("ZZZZZZZ");
  Decoder d;
  d.rle.last_byte = 'Z';
  DecodeRun r = run_decoder(d, e, data, true);
  EXPECT_EQ(r.result, 0);
  EXPECT_EQ(r.written, "ZZZZZZZ");
  EXPECT_EQ(r.consumed, data.size());
}

// A long chain into an older generation that does not loop is walked to
// the end. Entry 1 defines 257..4000 as strings of 2..3745 A's. Entry 2
// sends B's until 2100 is the next free code, then 4000 twice: the first is
// undefined ("BB", and 2100 becomes "BB"); the second walks the stale chain
// of 4000 (1900 entries of entry 1 down to 2101), then 2100 and "B": a
// literal walk of 1902 codes, plus the first byte again.
TEST(Lzw, LongStaleChainWithoutALoopIsWalked) {
  Decoder d;
  std::vector<uint32_t> first = {'A'};
  for (uint32_t c = 257; c <= 4000; ++c) {
    first.push_back(c);
  }
  std::vector<uint32_t> second(1 + 1843, 'B');
  second.insert(second.end(), {4000, 4000});
  const std::string wants[] = {
      std::string(1 + (2 + 3745) * 3744 / 2, 'A'),
      std::string(1844, 'B') + "BB" + "BB" + std::string(1900, 'A') + "B"};
  const std::vector<uint32_t>* codes[] = {&first, &second};
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    const std::string& want = wants[i];
    const std::string data = width_byte(12) + ref_pack_codes(*codes[i], 12);
    RefEntry e{RefMethod::compressed, static_cast<uint32_t>(data.size()),
               static_cast<uint32_t>(want.size()), ref_crc16(want)};
    const DecodeRun r = run_decoder(d, e, data, true);
    EXPECT_EQ(r.result, 0);
    EXPECT_EQ(r.written.size(), want.size());
    EXPECT_TRUE(r.written == want);
  }
}

// A crunched entry whose budgets are spent stops expanding repeats but
// still carries its last literal over to the next entry (here a packed one
// that repeats it). The last row expands past the first hand-over (64 KiB)
// with a budget of 10 bytes.
TEST(Lzw, CrunchedPastItsBudgetsCarriesTheLastLiteral) {
  std::vector<uint32_t> long_run = {'A'};
  for (uint32_t c = 257; c < 257 + 400; ++c) {
    long_run.push_back(c);  // each code is the one being defined: "AA", "AAA"...
  }
  long_run.insert(long_run.end(), {'C', 0x90});
  struct Case {
    const char* name;
    std::vector<uint32_t> codes;
    uint32_t origlen;
    std::string written;
  };
  const Case cases[] = {
      {"budget 0, a marker pending at the end", {'A', 'B', 0x90, 0x05, 'C', 0x90}, 0, ""},
      {"budget 0, a repeat count equal to the marker", {'X', 0x90, 0x90}, 0, ""},
      {"budget 10, spent at the first hand-over", long_run, 10, "AAAAAAAAAA"},
  };
  const std::string carried[] = {"CC", "XX", "CC"};
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.name);
    Decoder d;
    const std::string data = width_byte(12) + ref_pack_codes(c.codes, 12);
    RefEntry e{RefMethod::crunched, static_cast<uint32_t>(data.size()), c.origlen,
               ref_crc16(c.written)};
    const DecodeRun r = run_decoder(d, e, data, true);
    EXPECT_EQ(r.result, 0);
    EXPECT_EQ(r.written, c.written);
    RefEntry next{RefMethod::packed, 2, 2, ref_crc16(carried[i])};
    const DecodeRun n = run_decoder(d, next, "\x90\x03", true);
    EXPECT_EQ(n.result, 0);
    EXPECT_EQ(n.written, carried[i]);
  }
}

// Entries from 257 up keep what the previous entry left there. Entry 1
// defines 257 = "xy", 258 = "yx", 259 = 257 + "z". Entry 2 redefines 257 as
// "pq" and 258 as "qq"; the unknown code 259 makes it old_code, and the
// next unknown code walks its stale chain: 'z' and then 257 as it is now.
TEST(Lzw, StaleEntriesAreWalkedAsTheTablesHoldThem) {
  Decoder d;
  struct Step {
    std::vector<uint32_t> codes;
    std::string want;
  };
  const Step steps[] = {
      {{'x', 'y', 257, 'z'}, "xyxyz"},
      {{'p', 'q', 259, 259}, "pqqqpqzq"},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.want);
    const std::string data = width_byte(12) + ref_pack_codes(step.codes, 12);
    RefEntry e{RefMethod::compressed, static_cast<uint32_t>(data.size()),
               static_cast<uint32_t>(step.want.size()), ref_crc16(step.want)};
    const DecodeRun r = run_decoder(d, e, data, true);
    EXPECT_EQ(r.result, 0);
    EXPECT_EQ(r.written, step.want);
  }
}

// Two entries that make prefix entries 300 and 301 point at each other;
// a later code that walks them would push without end. The entry fails its
// CRC check, the archive stays in step and the next entry is sound.
TEST(Lzw, PrefixLoopEndsAsFailedCrc) {
  Decoder d;
  // Entry 1 defines 300 with prefix 301 and 301 with prefix 300: at
  // next_free 299 the unknown code 301 becomes old_code; 300 is then
  // defined from it, and 301 from 300.
  std::vector<uint32_t> codes{'A'};
  for (uint32_t k = 257; k < 299; ++k) {
    codes.push_back('A');
  }
  codes.push_back(301);  // defines 299; old_code = 301
  codes.push_back(300);  // defines 300 = (301, .); old_code = 300
  codes.push_back('B');  // defines 301 = (300, .)
  codes.push_back(300);  // walks 300 -> 301 -> 300 ...
  codes.push_back('C');
  const std::string looped = width_byte(12) + ref_pack_codes(codes, 12);
  const std::string next = ref_pack_codes({'O', 'K'}, 13);
  RefEntry e{RefMethod::compressed};
  e.complen = static_cast<uint32_t>(looped.size());
  for (bool extract : {false, true}) {
    SCOPED_TRACE(extract ? "extract" : "test");
    DecodeRun r = run_decoder(d, e, looped + "trailing", extract);
    EXPECT_EQ(r.result, 3);
    EXPECT_EQ(r.consumed, looped.size());
  }
  RefEntry ok{RefMethod::squashed, static_cast<uint32_t>(next.size()), 2,
              ref_crc16("OK")};
  DecodeRun r = run_decoder(d, ok, next, true);
  EXPECT_EQ(r.result, 0);
  EXPECT_EQ(r.written, "OK");
}

TEST(Lzw, WriteErrorIsReportedAfterTheWholeEntry) {
  Decoder d;
  ASSERT_TRUE(allocate_decoder(d));
  std::vector<uint32_t> codes = growing_chain('w', 888);
  const std::string data = width_byte(12) + ref_pack_codes(codes, 12);
  ByteStream s;
  open_memory_stream(s, data + "next");
  OutputFile full;
  ASSERT_TRUE(open_output_path(full, "/dev/full"));
  EntryHeader h;
  h.complen = static_cast<uint32_t>(data.size());
  h.origlen = 200000;
  h.crc = 0x1234;  // wrong as well: the write error wins
  arm_gate(d.gate, h.origlen);
  EXPECT_EQ(decode_lzw(d, h, s, &full, LzwVariant::compressed), DecodeResult::write_error);
  EXPECT_EQ(stream_position(s), data.size());
}

// ---------------------------------------------------------------------
// Work bounded by the stated lengths.

// Codes that reach, after each clear code, into a chain of an older
// generation (bench/make_costly.py builds the same shape at 16 bits): at
// 12 bits entries 3072..4095 form one chain down to a literal; after each
// clear code literals grow the table to 2048 and every further code is the
// undefined 4095, whose walk follows that chain (1,024 codes) while the new
// entries stay below it. Each code costs about 700 times its bytes.
std::vector<uint32_t> stale_walks(int rounds) {
  std::vector<uint32_t> codes = {'a'};
  codes.insert(codes.end(), 3072 - 257, 'b');
  for (uint32_t c = 3072; c < 4096; ++c) {
    codes.push_back(c);
  }
  for (int i = 0; i < rounds; ++i) {
    codes.push_back(256);
    codes.insert(codes.end(), 2048 - 256, 'c');
    codes.insert(codes.end(), 3072 - 2048 - 1, 4095);
  }
  return codes;
}

// Each code the one being defined: code k expands to k - 255 bytes, so n
// codes of a sound stream expand to about n * n / 2 bytes.
std::vector<uint32_t> quadratic(uint32_t first, uint32_t n) {
  std::vector<uint32_t> codes = {first};
  for (uint32_t c = 257; c < 257 + n; ++c) {
    codes.push_back(c);
  }
  return codes;
}

// Streams whose expansion is far beyond their stated lengths. A sound
// stream is decoded exactly however little of it the budgets take (a
// crunched one follows each code's effect on the run-length expander,
// whose last literal carries over); stale walks beyond the allowance end
// the entry as a failed CRC check with the bytes the reference writes
// until then, and the archive stays in step. Stated long enough, the same
// walks are exact.
TEST(Lzw, WorkIsBoundedByTheStatedLengths) {
  struct Case {
    const char* name;
    RefMethod method;
    std::vector<uint32_t> codes;
    uint32_t origlen;  // 0xFFFFFFFF: all the reference offers
    bool cut;
  };
  std::vector<uint32_t> markers = quadratic(0x90, 2000);
  markers.insert(markers.end(), {'y', 0x90, 0x90});
  const Case cases[] = {
      {"compressed, sound, 4.5 MB from 4 KB", RefMethod::compressed,
       quadratic('a', 3000), 10, false},
      {"crunched, sound, 4.5 MB from 4 KB", RefMethod::crunched,
       quadratic('a', 3000), 10, false},
      {"crunched, sound, markers and counts past the budget",
       RefMethod::crunched, markers, 1000, false},
      {"crunched, sound, no budget at all", RefMethod::crunched, markers, 0,
       false},
      {"compressed, stale walks", RefMethod::compressed, stale_walks(3), 100,
       true},
      {"crunched, stale walks", RefMethod::crunched, stale_walks(3), 100, true},
      {"compressed, stale walks stated whole", RefMethod::compressed,
       stale_walks(3), 0xFFFFFFFF, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string data = width_byte(12) + ref_pack_codes(c.codes, 12);
    RefEntry e{c.method, static_cast<uint32_t>(data.size()), c.origlen, 0};
    RefCarried trial;
    const RefOutcome all = ref_decode(trial, e, data, 0);
    if (c.origlen == 0xFFFFFFFF) {
      e.origlen = static_cast<uint32_t>(all.offered_count);
    }
    RefCarried ref;
    e.crc = ref_decode(trial = RefCarried{}, e, data, 0).crc;
    const RefOutcome want = ref_decode(ref, e, data + "next", e.origlen);
    ASSERT_EQ(want.result, 0);
    Decoder d;
    const DecodeRun r = run_decoder(d, e, data + "next", true);
    EXPECT_EQ(d.lzw.cut, c.cut);
    EXPECT_EQ(r.result, c.cut ? 3 : 0);
    EXPECT_EQ(r.consumed, data.size());
    EXPECT_TRUE(r.written == want.offered.substr(0, e.origlen));
    if (!c.cut) {
      EXPECT_EQ(d.rle.last_byte, ref.last_byte);
    }
  }
}

// ---------------------------------------------------------------------
// Agreement with the reference decoder.

using Rng = std::mt19937_64;

uint32_t below(Rng& rng, uint32_t n) { return static_cast<uint32_t>(rng() % n); }

// Code sequences with everything a stream can hold: literals from a small
// alphabet, known codes, the one code not yet defined (runs of it build
// strings longer than 8 bytes), codes further beyond, clear codes anywhere
// and any 16-bit value.
std::vector<uint32_t> random_codes(Rng& rng, uint32_t max_width, size_t n,
                                   const std::string& alphabet) {
  const uint32_t limit = 1u << std::min(max_width, 16u);
  std::vector<uint32_t> codes;
  uint32_t next_free = 257;
  bool after_clear = false;
  uint32_t run = 0;
  if (below(rng, 2) == 0) {
    codes.push_back(257 + below(rng, 2000));  // old_code from the start
    run = 1;
  }
  while (codes.size() < n) {
    uint32_t c;
    const uint32_t r = below(rng, 1000);
    if (run > 0) {
      --run;
      c = next_free;
    } else if (r < 350) {
      c = static_cast<uint8_t>(alphabet[below(rng, static_cast<uint32_t>(alphabet.size()))]);
    } else if (r < 700 && next_free > 257) {
      c = 257 + below(rng, next_free - 257);
    } else if (r < 820) {
      c = next_free;
    } else if (r < 850) {
      run = 5 + below(rng, 40);
      c = next_free;
    } else if (r < 875) {
      c = 256;
    } else if (r < 930) {
      // A code beyond next_free becomes old_code; the code not yet defined
      // that follows walks its stale chain, left by an earlier entry or
      // table generation, through entries that may have been redefined.
      c = next_free + 1 + below(rng, r < 900 ? 8 : 3000);
      run = 1;
    } else {
      c = below(rng, 65536);
    }
    codes.push_back(c);
    if (codes.size() == 1) {
      continue;
    }
    if (c == 256 && !after_clear) {
      next_free = 256;
      after_clear = true;
      continue;
    }
    after_clear = false;
    if (next_free < limit) {
      ++next_free;
    }
  }
  return codes;
}

std::string random_bytes(Rng& rng, size_t n, const std::string& alphabet) {
  std::string s;
  for (size_t i = 0; i < n; ++i) {
    s += alphabet.empty() ? static_cast<char>(rng())
                          : alphabet[below(rng, static_cast<uint32_t>(alphabet.size()))];
  }
  return s;
}

// Flips, overwrites or drops a few bytes.
std::string mutate(Rng& rng, std::string s) {
  const uint32_t edits = 1 + below(rng, 4);
  for (uint32_t i = 0; i < edits && !s.empty(); ++i) {
    const size_t at = below(rng, static_cast<uint32_t>(s.size()));
    switch (below(rng, 3)) {
    case 0:
      s[at] = static_cast<char>(s[at] ^ (1 << below(rng, 8)));
      break;
    case 1:
      s[at] = static_cast<char>(rng());
      break;
    default:
      s.erase(at, 1 + below(rng, 3));
      break;
    }
  }
  return s;
}

struct Sample {
  RefEntry entry;
  std::string archive;  // the entry's data and whatever follows it
};

const std::string crunch_alphabet("AB\x90\x00\x01\x03\xff", 7);

// One entry of a random kind. Mostly sound-looking streams, some garbage.
Sample random_sample(Rng& rng, const std::vector<std::string>& real_streams) {
  Sample s;
  RefEntry& e = s.entry;
  const uint32_t kind = below(rng, 10);
  const RefMethod lzw_methods[] = {RefMethod::compressed, RefMethod::squashed,
                                   RefMethod::crunched};
  e.method = lzw_methods[below(rng, 3)];
  uint32_t max_width = 9 + below(rng, 8);
  if (below(rng, 6) == 0) {
    max_width = below(rng, 256);
  }
  if (e.method == RefMethod::squashed) {
    max_width = 13;
  }
  e.arcfs = e.method != RefMethod::squashed && below(rng, 5) == 0;
  e.arcfs_maxbits = static_cast<uint8_t>(max_width);
  const bool width_byte_needed = e.method != RefMethod::squashed && !e.arcfs;
  std::string codes;
  if (kind < 5) {
    const std::string alphabet =
        e.method == RefMethod::crunched ? crunch_alphabet : "abc";
    codes = ref_pack_codes(random_codes(rng, max_width, 1 + below(rng, 3000), alphabet),
                           static_cast<int>(max_width));
  } else if (kind < 7) {
    codes = random_bytes(rng, below(rng, 2000), "");
  } else if (kind < 9 && !real_streams.empty()) {
    // A real compress stream, width byte included, damaged or not.
    const std::string& real = real_streams[below(rng, static_cast<uint32_t>(real_streams.size()))];
    codes = real.substr(1);
    if (e.method != RefMethod::squashed) {
      max_width = static_cast<uint8_t>(real[0]);
      e.arcfs_maxbits = static_cast<uint8_t>(max_width);
    }
    if (below(rng, 3) != 0) {
      codes = mutate(rng, codes);
    }
  } else {
    // Packed or stored entries in between, sharing last_byte.
    e.method = below(rng, 2) == 0 ? RefMethod::packed : RefMethod::stored;
    e.arcfs = false;
    codes = random_bytes(rng, below(rng, 500), crunch_alphabet);
  }
  if (e.method == RefMethod::packed || e.method == RefMethod::stored) {
    s.archive = codes;
  } else {
    s.archive = (width_byte_needed ? width_byte(static_cast<int>(max_width)) : "") + codes;
  }
  e.complen = static_cast<uint32_t>(s.archive.size());
  switch (below(rng, 8)) {
  case 0:
    e.complen += below(rng, 20);  // past the end of the archive
    break;
  case 1:
    e.complen -= below(rng, e.complen + 1);  // cut short; the rest follows
    break;
  default:
    break;
  }
  s.archive += random_bytes(rng, below(rng, 20), "");
  return s;
}

// Runs sequences of entries through the reference and the production
// decoders, each from zeroed tables and last_byte 0, and compares what was
// written, the CRC register, the verdict and the bytes consumed.
void check_sequences(uint64_t seed, int sequences, int entries, bool extract,
                     const std::vector<std::string>& real_streams) {
  Rng rng(seed);
  for (int q = 0; q < sequences; ++q) {
    Decoder d;
    RefCarried ref;
    std::vector<Sample> done;
    for (int i = 0; i < entries; ++i) {
      Sample s = random_sample(rng, real_streams);
      RefEntry& e = s.entry;
      // Learn the bytes on a copy of the carried state, then choose a
      // budget and a stored CRC that make both verdicts likely.
      RefCarried trial = ref;
      const RefOutcome t = ref_decode(trial, e, s.archive, 1 << 22);
      const uint64_t n = t.offered_count;
      switch (below(rng, 4)) {
      case 0:
        e.origlen = static_cast<uint32_t>(below(rng, static_cast<uint32_t>(n + 1)));
        break;
      case 1:
        e.origlen = static_cast<uint32_t>(n + below(rng, 10));
        break;
      default:
        e.origlen = static_cast<uint32_t>(n);
        break;
      }
      const std::string expected_written = t.offered.substr(0, e.origlen);
      e.crc = below(rng, 4) == 0 ? static_cast<uint16_t>(rng()) : ref_crc16(expected_written);
      const RefOutcome want = ref_decode(ref, e, s.archive, e.origlen);
      const DecodeRun got = run_decoder(d, e, s.archive, extract);
      const bool same = got.result == want.result && got.crc == want.crc &&
                        got.consumed == want.consumed &&
                        (!extract || got.written == want.offered.substr(0, e.origlen));
      if (!same) {
        ADD_FAILURE() << "seed " << seed << " sequence " << q << " entry " << i
                      << " method " << static_cast<int>(e.method) << " complen "
                      << e.complen << " origlen " << e.origlen << " arcfs "
                      << e.arcfs << ": result " << got.result << " want "
                      << want.result << ", crc " << got.crc << " want " << want.crc
                      << ", consumed " << got.consumed << " want " << want.consumed
                      << ", written " << got.written.size() << " bytes";
        return;
      }
    }
  }
}

std::vector<std::string> real_compress_streams() {
  std::vector<std::string> out;
  if (!have_compress()) {
    return out;
  }
  Rng rng(7);
  const std::string text =
      "Unix compress output, with a width byte in front, for the reference "
      "comparison; some repetition helps the dictionary grow. ";
  std::string plain;
  for (int i = 0; i < 60; ++i) {
    plain += text.substr(below(rng, 40));
  }
  plain += random_bytes(rng, 3000, "");
  plain += std::string(5000, '\x90');
  for (int bits : {9, 10, 12, 13, 16}) {
    const std::string z = compress_stream(plain, bits);
    if (!z.empty()) {
      out.push_back(width_byte(bits) + z);
    }
  }
  return out;
}

TEST(LzwReference, RandomAndMutatedSequencesTestMode) {
  check_sequences(1, 40, 8, false, real_compress_streams());
}

TEST(LzwReference, RandomAndMutatedSequencesExtractMode) {
  check_sequences(2, 40, 8, true, real_compress_streams());
}

// Crunched entries that no budget takes follow each code's effect on the
// run-length expander instead of its bytes: the last literal they carry
// over is the reference's, from fresh tables and from stale ones.
TEST(LzwReference, CrunchedPastItsBudgetsCarriesTheReferenceLiteral) {
  Rng rng(4);
  for (int q = 0; q < 40; ++q) {
    Decoder d;
    RefCarried ref;
    for (int i = 0; i < 6; ++i) {
      const uint32_t max_width = 9 + below(rng, 8);
      const std::string data =
          width_byte(static_cast<int>(max_width)) +
          ref_pack_codes(random_codes(rng, max_width, 1 + below(rng, 3000),
                                      crunch_alphabet),
                         static_cast<int>(max_width));
      RefEntry e{RefMethod::crunched, static_cast<uint32_t>(data.size()),
                 below(rng, 3) == 0 ? below(rng, 100) : 0, 0};
      const RefOutcome want = ref_decode(ref, e, data, 0);
      const DecodeRun got = run_decoder(d, e, data, false);
      ASSERT_EQ(got.result, want.result) << q << " " << i;
      ASSERT_EQ(got.consumed, want.consumed) << q << " " << i;
      ASSERT_EQ(d.rle.last_byte, ref.last_byte) << q << " " << i;
    }
  }
}

// Every width byte, on one stream that defines entries at every width.
TEST(LzwReference, EveryWidthByte) {
  Rng rng(3);
  Decoder d;
  RefCarried ref;
  for (int w = 0; w < 256; ++w) {
    SCOPED_TRACE(w);
    const std::string data =
        width_byte(w) + ref_pack_codes(random_codes(rng, static_cast<uint32_t>(w), 1500, "xyz"), w);
    RefEntry e{RefMethod::compressed, static_cast<uint32_t>(data.size()), 0, 0};
    RefCarried trial = ref;
    const RefOutcome t = ref_decode(trial, e, data, 0);
    e.origlen = static_cast<uint32_t>(t.offered_count);
    e.crc = t.crc;
    const RefOutcome want = ref_decode(ref, e, data);
    const DecodeRun got = run_decoder(d, e, data, true);
    EXPECT_EQ(got.result, want.result);
    EXPECT_EQ(got.written, want.offered);
    EXPECT_EQ(got.consumed, want.consumed);
  }
}

// ---------------------------------------------------------------------
// Real Unix compress output at every width.

std::string kind_sample(const std::string& kind) {
  Rng rng(11);
  if (kind == "empty") {
    return "";
  }
  if (kind == "one byte") {
    return "x";
  }
  if (kind == "long runs") {
    std::string s(70000, 'a');
    s += std::string(100000, '\0') + std::string(3000, '\x90') + "end";
    return s;
  }
  if (kind == "incompressible") {
    return random_bytes(rng, 150000, "");
  }
  if (kind == "binary") {
    std::string s;
    while (s.size() < 200000) {
      const uint32_t v = below(rng, 5000);
      s += le32(v) + le16(static_cast<uint16_t>(below(rng, 3))) + "\xE5\x9F";
    }
    return s;
  }
  std::string s;  // text
  const char* const words[] = {"archive ", "entry ", "the ", "of ", "RISC OS ",
                               "compressed\n", "directory ", "file "};
  while (s.size() < 300000) {
    s += words[below(rng, 8) & below(rng, 8)];
  }
  return s;
}

TEST(Lzw, RealCompressStreamsAtEveryWidth) {
  if (!have_compress()) {
    GTEST_SKIP() << "compress (ncompress) is not installed";
  }
  for (const char* kind : {"text", "binary", "incompressible", "empty", "one byte",
                           "long runs"}) {
    const std::string plain = kind_sample(kind);
    for (int bits = 9; bits <= 16; ++bits) {
      SCOPED_TRACE(std::string(kind) + " at " + std::to_string(bits) + " bits");
      const std::string z = compress_stream(plain, bits);
      ASSERT_TRUE(!z.empty() || plain.empty());
      const std::string data = width_byte(bits) + z;
      RefEntry e{RefMethod::compressed, static_cast<uint32_t>(data.size()),
                 static_cast<uint32_t>(plain.size()), ref_crc16(plain)};
      // compress -b 9 keeps writing 9-bit codes once entry 511 is defined,
      // where the reader widens to 10 (compress's own reader rejects such a
      // stream too): only streams of at most 256 codes expand at 9 bits.
      const bool expands = bits > 9 || z.size() * 8 / 9 <= 256;
      RefCarried ref;  // stale entries 512 and up are read at 9 bits
      const RefOutcome want = ref_decode(ref, e, data + "\x1a");
      EXPECT_EQ(want.result, expands ? 0 : 3);
      for (bool extract : {false, true}) {
        Decoder d;
        const DecodeRun r = run_decoder(d, e, data + "\x1a", extract);
        EXPECT_EQ(r.result, want.result);
        EXPECT_EQ(r.consumed, data.size());
        if (extract) {
          EXPECT_TRUE(r.written == want.offered.substr(0, plain.size()))
              << "written " << r.written.size() << " bytes";
          EXPECT_TRUE(!expands || r.written == plain);
        }
      }
      if (bits == 13) {  // the same stream as a squashed entry
        RefEntry sq{RefMethod::squashed, static_cast<uint32_t>(z.size()),
                    static_cast<uint32_t>(plain.size()), ref_crc16(plain)};
        Decoder d;
        const DecodeRun r = run_decoder(d, sq, z, true);
        EXPECT_EQ(r.result, 0);
        EXPECT_TRUE(r.written == plain);
      }
      if (bits == 12) {  // crunched: compress output of run-length coded data
        const std::string z_rle = compress_stream(rle_pack(plain), 12);
        const std::string cd = width_byte(12) + z_rle;
        RefEntry cr{RefMethod::crunched, static_cast<uint32_t>(cd.size()),
                    static_cast<uint32_t>(plain.size()), ref_crc16(plain)};
        Decoder d;
        const DecodeRun r = run_decoder(d, cr, cd, true);
        EXPECT_EQ(r.result, 0);
        EXPECT_TRUE(r.written == plain);
      }
    }
  }
}

// Streams whose output outgrows the window the decoder copies strings
// from: a table generation that fills over several times its size (at 16
// bits, long strings of a small vocabulary), after which strings defined
// earlier are built from their chains, and full tables whose strings are
// copied while the output goes on elsewhere (at 12 bits, with clear codes).
TEST(Lzw, OutputBeyondTheWindow) {
  if (!have_compress()) {
    GTEST_SKIP() << "compress (ncompress) is not installed";
  }
  Rng rng(23);
  const char* const words[] = {"archive ", "entry ", "the ", "of ", "RISC OS ",
                               "compressed\n", "directory ", "file "};
  std::string plain;
  while (plain.size() < (3u << 20)) {
    plain += words[below(rng, 8) & below(rng, 8) & below(rng, 8)];
  }
  for (int bits : {12, 16}) {
    SCOPED_TRACE(bits);
    const std::string data = width_byte(bits) + compress_stream(plain, bits);
    RefEntry e{RefMethod::compressed, static_cast<uint32_t>(data.size()),
               static_cast<uint32_t>(plain.size()), ref_crc16(plain)};
    for (bool extract : {false, true}) {
      Decoder d;
      const DecodeRun r = run_decoder(d, e, data, extract);
      EXPECT_EQ(r.result, 0);
      EXPECT_TRUE(!extract || r.written == plain);
    }
  }
}

// Damaged streams whose tables have filled (at 16 bits too, which the
// short streams above never fill): the damage falls after the middle of
// the stream, where the table is full and its strings are copied in runs
// of whole chunks. Byte for byte and verdict for verdict as the reference.
TEST(LzwReference, DamagedStreamsWithFullTables) {
  if (!have_compress()) {
    GTEST_SKIP() << "compress (ncompress) is not installed";
  }
  const std::string plain = kind_sample("text") + kind_sample("binary") +
                            kind_sample("incompressible");
  Rng rng(31);
  for (int bits : {12, 16}) {
    const std::string z = compress_stream(plain, bits);
    ASSERT_FALSE(z.empty());
    for (int copy = 0; copy < 6; ++copy) {
      SCOPED_TRACE(std::to_string(bits) + " bits, copy " + std::to_string(copy));
      const size_t keep = z.size() / 2 + below(rng, static_cast<uint32_t>(z.size() / 2));
      const std::string data = width_byte(bits) + z.substr(0, keep) + mutate(rng, z.substr(keep));
      RefEntry e{RefMethod::compressed, static_cast<uint32_t>(data.size()),
                 static_cast<uint32_t>(plain.size()), ref_crc16(plain)};
      RefCarried ref;
      const RefOutcome want = ref_decode(ref, e, data);
      for (bool extract : {false, true}) {
        Decoder d;
        const DecodeRun got = run_decoder(d, e, data, extract);
        EXPECT_EQ(got.result, want.result);
        EXPECT_EQ(got.crc, want.crc);
        EXPECT_EQ(got.consumed, want.consumed);
        if (extract) {
          EXPECT_TRUE(got.written == want.offered.substr(0, e.origlen))
              << "written " << got.written.size() << " bytes";
        }
      }
    }
  }
}

}  // namespace
