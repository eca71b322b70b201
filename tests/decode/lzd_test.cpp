// PackDir's LZW: the worked example as golden bytes, round trips through
// the test encoder at every width, and damaged streams.
#include "decode/lzd.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "decode/decoder.h"
#include "decode/methods.h"
#include "support/riscos_kinds.h"

namespace {

// Decodes PackDir LZW streams held in memory and checks both the verdict and the bytes that came
// out. expand_lzd builds an entry header by hand and runs it through the method table into a
// memory sink, and the tests feed it golden bytes, the test encoder's output or damaged streams.
// Keeping result and bytes together lets a failed entry still be checked for what it wrote.
struct Expanded {
  DecodeResult result;
  std::string bytes;
};

Expanded expand_lzd(const std::string& coded, uint64_t origlen, int width,
                    uint64_t complen = UINT64_MAX) {
  Decoder d;
  // EXPECT, since ASSERT needs a function that returns void.
  EXPECT_TRUE(allocate_decoder(d));
  ByteStream s;
  open_memory_stream(s, coded);
  EntryHeader h;
  h.kind = ArchiveKind::packdir;
  h.method = 1;
  h.complen = complen == UINT64_MAX ? coded.size() : complen;
  h.origlen = origlen;
  h.lzw_width = static_cast<uint8_t>(width);
  Expanded e{DecodeResult::ok, {}};
  MemorySink sink(e.bytes);
  e.result = expand_entry(d, *find_method_of(h), h, s, &sink);
  return e;
}

// As 9-bit codes, low bits first: 256 (clear), 65, 66, 258, 260, 257 (end). 258 is "AB"; 260 is
// the entry just being defined, "AB" plus its own first byte, which gives A, B, AB, ABA.
const char golden[] = "\x00\x83\x08\x11\x48\x30\x20";

TEST(Lzd, WorkedExample) {
  // The length is given because the first byte is zero and would end a C string.
  const std::string coded(golden, 7);
  const Expanded e = expand_lzd(coded, 7, 12);
  EXPECT_EQ(e.result, DecodeResult::ok);
  EXPECT_EQ(e.bytes, "ABABABA");
  EXPECT_EQ(lzd_encode("ABABABA", 12), coded);
}

// The fixed seed gives the same sample on each run; the last piece may overshoot, so the result is
// trimmed to n.
std::string sample(const char* kind, size_t n) {
  std::mt19937 rng(7);
  std::string s;
  const std::string k = kind;
  while (s.size() < n) {
    if (k == "text") {
      static const char* const words[] = {"the ", "archive ", "RISC OS ", "file\n", "a "};
      s += words[rng() % 5];
    } else if (k == "random") {
      s += static_cast<char>(rng());
    } else {
      s += std::string(1 + rng() % 300, static_cast<char>(rng() % 3));
    }
  }
  s.resize(n);
  return s;
}

TEST(Lzd, RoundTripsAtEveryWidth) {
  for (const char* kind : {"text", "random", "runs"}) {
    for (int width = 12; width <= 16; ++width) {
      SCOPED_TRACE(std::string(kind) + " at " + std::to_string(width));
      // Long enough to fill the table at 12 bits, and to grow past 9 at 16.
      const std::string plain = sample(kind, 200000);
      const Expanded e = expand_lzd(lzd_encode(plain, width), plain.size(), width);
      EXPECT_EQ(e.result, DecodeResult::ok);
      EXPECT_TRUE(e.bytes == plain);
    }
  }
  for (const std::string& plain : {std::string(), std::string("x")}) {
    const Expanded e = expand_lzd(lzd_encode(plain, 13), plain.size(), 13);
    EXPECT_EQ(e.result, DecodeResult::ok);
    EXPECT_EQ(e.bytes, plain);
  }
}

struct DamagedCase {
  const char* name;
  std::string coded;
  uint64_t origlen;
  uint64_t complen;  // UINT64_MAX: the coded size
  std::string want;  // the bytes that come out
};

TEST(Lzd, DamagedStreamsFailTheirLengthCheck) {
  const std::string coded(golden, 7);
  // Five bytes are 40 bits, room for four codes, hence "ABAB"; a complen of 4 leaves 32 bits and
  // three codes, hence "AB".
  const DamagedCase cases[] = {
      {"stated length longer", coded, 8, UINT64_MAX, "ABABABA"},
      {"stated length shorter: output capped", coded, 5, UINT64_MAX, "ABABA"},
      {"cut before the end code", coded.substr(0, 5), 7, UINT64_MAX, "ABAB"},
      {"complen stops the reading", coded, 7, 4, "AB"},
      // 256, then 300: no literal after a clear.
      {"code above 255 after a clear", std::string("\x00\x59\x02", 3), 1,
       UINT64_MAX, ""},
      // 256, 65, then 400: neither in the table nor the next free code.
      {"code past the next free one", std::string("\x00\x83\x40\x06", 4), 2,
       UINT64_MAX, "A"},
  };
  for (const DamagedCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Expanded e = expand_lzd(c.coded, c.origlen, 12, c.complen);
    EXPECT_EQ(e.result, DecodeResult::length_mismatch);
    EXPECT_EQ(e.bytes, c.want);
  }
}

}  // namespace
