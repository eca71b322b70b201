// Squeezed (4) and old crunched (5, 6, 7) entries: crafted streams, damaged
// streams, agreement with the literal reference decoders on encoder output
// and mutations of it, carried state, and round trips through Debian's
// `arc` (skipped when it is not installed).
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "decode/decoder.h"
#include "support/arc_tool.h"
#include "support/archive_builder.h"
#include "support/cli_runner.h"
#include "support/crunch_old_encoder.h"
#include "support/decode_runner.h"
#include "support/encoders.h"
#include "support/reference_decoders.h"
#include "support/squeeze_encoder.h"

namespace {

using Rng = std::mt19937_64;

// Takes one draw and reduces it modulo n, giving 0 to n - 1, so n must not be 0. Each call
// advances the generator: adding, removing or reordering calls changes the inputs that follow for
// a fixed seed.
uint32_t below(Rng& rng, uint32_t n) { return static_cast<uint32_t>(rng() % n); }

// A child that is zero or more is a node's index, so symbols are stored below zero. The extra 1
// keeps symbol 0 (stored as -1) apart from node 0; 'A', 65, becomes -66 and the end symbol 256
// becomes -257.
constexpr int16_t leaf(int symbol) { return static_cast<int16_t>(-(symbol + 1)); }
constexpr int16_t end_leaf = leaf(256);

// Bit 0 'A', bit 1 the end symbol.
const std::vector<SqueezeNode> a_or_end = {{leaf('A'), end_leaf}};
// 'A' 0, 'B' 10, end 11.
const std::vector<SqueezeNode> a_b_end = {{leaf('A'), 1}, {leaf('B'), end_leaf}};
// 'A' 0, 0x90 10, 0x03 110, end 111.
const std::vector<SqueezeNode> marker_tree = {
    {leaf('A'), 1}, {leaf(0x90), 2}, {leaf(0x03), end_leaf}};

// A chain of 21 nodes: node i gives symbol 'a' + i for bit 0 (code: i ones
// and a zero), the last node 'z' and the end symbol; codes up to 21 bits.
std::vector<SqueezeNode> deep_tree() {
  std::vector<SqueezeNode> nodes;
  // Nodes 0 to 19 carry 'a' to 't' and lead on to node i + 1 for a 1 bit. The closing node has
  // index 20, so 'z' is twenty ones and a zero, and the end symbol is 21 ones.
  for (int i = 0; i < 20; ++i) {
    nodes.push_back({leaf('a' + i), static_cast<int16_t>(i + 1)});
  }
  nodes.push_back({leaf('z'), end_leaf});
  return nodes;
}
std::string deep_code(int i) { return std::string(i, '1') + "0"; }

// Writes the count and whatever bytes follow without checking that they match, which lets a case
// claim more nodes than it supplies.
std::string nodes_only(uint16_t count, const std::string& rest) {
  return le16(count) + rest;
}

// One row of the case table: the stream, the plain bytes expected from it, and how the run should
// end. `want` also supplies the stored length and CRC in run_case, so a row describes a whole
// entry.
struct OldCase {
  const char* name;
  RefMethod method;
  std::string data;
  std::string want;
  // 0 for an entry that passes, 3 for a damaged one.
  int want_result = 0;
  int64_t complen = -1;            // default: the data's size
  uint64_t consumed = UINT64_MAX;  // default: complen
};

std::string crunched(const std::string& plain, int method) {
  return crunch_old(plain, method);
}

// A 12-bit code that names no one-byte string of `method`'s first table.
uint16_t empty_slot(int method) {
  // Encoding a single byte gives a code that stands for that byte, so collecting the first code of
  // all 256 one-byte strings marks the slots filled before any longer string is added.
  std::set<uint16_t> used;
  for (int c = 0; c < 256; ++c) {
    used.insert(crunch_old_codes(std::string(1, static_cast<char>(c)), method)[0]);
  }
  uint16_t s = 0;
  // At most 256 slots are marked, so a free one turns up at 256 or lower and the loop ends well
  // inside the 12-bit range.
  while (used.count(s) != 0) {
    ++s;
  }
  return s;
}

std::vector<OldCase> old_cases() {
  // Four bytes for each of 257 nodes, two 16-bit children apiece. With the full tree present, that
  // case can't fail for want of data and tests the limit on the count itself.
  const std::string s_257(4 * 257, '\0');
  // In the marker tree, 010110111 splits into 0, 10, 110 and 111: 'A', 0x90, 0x03 and the end,
  // which the run-length pass turns into "AAA". A tree cut by the end of the file is no damage:
  // complen 10 with 6 bytes there gives result 0 and consumes 6. Three nodes claimed in an entry
  // that has room for two give result 3. Damaged rows want "", so their stored length is 0 and
  // their CRC that of nothing; a decoder that merely stopped quietly would return 0 and fail the
  // row.
  return {
      // Squeezed streams.
      {"squeezed: node count 0 is an empty stream", RefMethod::squeezed,
       nodes_only(0, "junk"), ""},
      {"squeezed: complen 0 is empty", RefMethod::squeezed, "", ""},
      {"squeezed: the end symbol ends it, the rest is passed over",
       RefMethod::squeezed, squeeze_raw(a_or_end, "0001") + "\xFF\xFF", "AAA"},
      {"squeezed: without an end symbol the data's end ends it; a code on "
       "the last bit counts",
       RefMethod::squeezed, squeeze_raw(a_or_end, "00000000"), "AAAAAAAA"},
      {"squeezed: a code cut by the data's end is dropped", RefMethod::squeezed,
       squeeze_raw(a_b_end, "00000001"), "AAAAAAA"},
      {"squeezed: the run-length pass follows", RefMethod::squeezed,
       squeeze_raw(marker_tree, "010110111"), "AAA"},
      {"squeezed: codes longer than a table lookup", RefMethod::squeezed,
       squeeze_raw(deep_tree(), deep_code(0) + deep_code(15) + deep_code(19) +
                                    std::string(20, '1') + "0" +
                                    std::string(21, '1')),
       "aptz"},
      {"squeezed: a long code cut by the data's end is dropped",
       RefMethod::squeezed, squeeze_raw(deep_tree(), deep_code(2) + std::string(13, '1')),
       "c"},
      {"squeezed: the tree cut by the end of the file", RefMethod::squeezed,
       nodes_only(2, std::string(4, '\0')), "", 0, 10, 6},
      {"squeezed: a node with two parents is no loop", RefMethod::squeezed,
       squeeze_raw({{1, 1}, {leaf('A'), end_leaf}}, "001001"), "AA"},
      {"squeezed: a one-node tree whose leaves are both the end",
       RefMethod::squeezed, squeeze_raw({{end_leaf, end_leaf}}, "1"), ""},
      {"squeezed: entry cut short by the end of the file", RefMethod::squeezed,
       squeeze_raw(a_or_end, "00000000"), "AAAAAAAA", 0, 11, 7},

      // Damaged squeezed streams: a failed CRC check, the entry passed over.
      {"squeezed: 257 nodes", RefMethod::squeezed, nodes_only(257, s_257), "", 3},
      {"squeezed: nodes past the entry", RefMethod::squeezed,
       nodes_only(3, std::string(8, '\0')), "", 3},
      {"squeezed: a child past the last node", RefMethod::squeezed,
       squeeze_raw({{1, end_leaf}}, "0"), "", 3},
      {"squeezed: a child below the end symbol", RefMethod::squeezed,
       squeeze_raw({{-258, end_leaf}}, "0"), "", 3},
      {"squeezed: the root as its own child", RefMethod::squeezed,
       squeeze_raw({{0, end_leaf}}, "1"), "", 3},
      {"squeezed: a loop of two nodes", RefMethod::squeezed,
       squeeze_raw({{1, end_leaf}, {0, leaf('A')}}, "1"), "", 3},
      {"squeezed: nodes without a leaf", RefMethod::squeezed,
       squeeze_raw({{1, 1}, {0, 0}}, "0"), "", 3},
      {"squeezed: one byte, no node count", RefMethod::squeezed, "\x01", "", 3},
      {"squeezed: an unreachable loop is no harm", RefMethod::squeezed,
       squeeze_raw({{leaf('A'), end_leaf}, {1, 1}}, "001"), "AA"},

      // Old crunched streams.
      {"crunched 5: complen 0 is empty", RefMethod::crunched_5, "", ""},
      {"crunched 5: two codes in three bytes", RefMethod::crunched_5,
       crunched("AB", 5), "AB"},
      {"crunched 5: an odd last code in two bytes", RefMethod::crunched_5,
       crunched("ABC", 5), "ABC"},
      {"crunched 5: a single byte left over is no code", RefMethod::crunched_5,
       crunched("AB", 5) + "\x41", "AB"},
      {"crunched 6: a code its own string defines", RefMethod::crunched_6,
       crunched("AAAAAAAAAA", 6), "AAAAAAAAAA"},
      {"crunched 5: no run-length pass", RefMethod::crunched_5,
       crunched("\x90\x03", 5), "\x90\x03"},
      {"crunched 6: the run-length pass follows", RefMethod::crunched_6,
       pack_codes12(crunch_old_codes("A\x90\x03", 6)), "AAA"},
      {"crunched 7: the run-length pass follows", RefMethod::crunched_7,
       pack_codes12(crunch_old_codes("A\x90\x03", 7)), "AAA"},
      {"crunched 7: entry cut short by the end of the file",
       RefMethod::crunched_7, crunched("ABCD", 7), "ABCD", 0, 9, 6},

      // Damaged old crunched streams.
      {"crunched 5: a first code naming an empty slot", RefMethod::crunched_5,
       pack_codes12({empty_slot(5), empty_slot(5)}) + "tail", "", 3, 3},
      {"crunched 7: a later code naming an empty slot", RefMethod::crunched_7,
       pack_codes12({crunch_old_codes("A", 7)[0], empty_slot(7)}) + "rest", "", 3,
       7},
  };
}

// Builds the entry header from the row and decodes it twice from fresh state, by the reference
// into `ref` and by the production decoder as the return value. The data goes in whole even where
// complen is larger, which is how the rows imitate a file that ends early.
DecodeRun run_case(const OldCase& c, bool extract, RefOutcome* ref) {
  RefEntry e;
  e.method = c.method;
  e.complen = c.complen >= 0 ? static_cast<uint32_t>(c.complen)
                             : static_cast<uint32_t>(c.data.size());
  // The expected text sets the stored length, so bytes decoded beyond it are not part of what the
  // row compares. In the row where 'A' comes before an empty slot, the length is 0 and nothing is
  // expected to be written.
  e.origlen = static_cast<uint32_t>(c.want.size());
  e.crc = ref_crc16(c.want);
  RefCarried carried;
  *ref = ref_decode(carried, e, c.data);
  Decoder d;
  return run_decoder(d, e, c.data, extract);
}

TEST(OldMethods, Cases) {
  for (const OldCase& c : old_cases()) {
    SCOPED_TRACE(c.name);
    const uint64_t complen =
        c.complen >= 0 ? static_cast<uint64_t>(c.complen) : c.data.size();
    // Unless a row says otherwise the whole entry counts as consumed, even when decoding stops
    // early, so that the next header would be found in the right place.
    const uint64_t consumed = c.consumed != UINT64_MAX ? c.consumed : complen;
    for (bool extract : {false, true}) {
      SCOPED_TRACE(extract ? "extract" : "test");
      RefOutcome ref;
      const DecodeRun r = run_case(c, extract, &ref);
      EXPECT_EQ(r.result, c.want_result);
      EXPECT_EQ(r.consumed, consumed);
      // The reference is held to the table as well. The later tests take its answers as correct,
      // so a mistake in it should show up here first.
      EXPECT_EQ(ref.result, c.want_result);
      EXPECT_EQ(ref.consumed, consumed);
      if (extract) {
        EXPECT_EQ(r.written, c.want);
      }
    }
  }
}

// Old crunched codes of ever longer strings of markers, then the longest
// one over and over: tens of gigabytes offered by a 500 KB entry. Past the
// budgets only the run-length state is followed, so this is quick, the
// gates never wrap, and the last literal carries on unchanged.
TEST(OldMethods, CrunchedFarPastItsBudgets) {
  // Each new string is one marker longer than the one before, so the lengths add up as 1 + 2 + 3
  // and so on; about 3,846 codes cover 7.4 million bytes, enough to run through the free slots of
  // a 4096-entry table.
  std::vector<uint16_t> codes = crunch_old_codes(std::string(7400000, '\x90'), 6);
  ASSERT_GT(codes.size(), 3000u);
  // The final code may stand for a shorter leftover, so the one before it is repeated. Its string
  // is thousands of markers long, and in the run-length pass each pair 0x90 0x90 is a marker with
  // a count of 144, adding 143 copies of the last byte.
  codes.insert(codes.end(), 200000, codes[codes.size() - 2]);
  const std::string data = pack_codes12(codes);
  RefEntry e{RefMethod::crunched_6, static_cast<uint32_t>(data.size()), 7,
             ref_crc16("ZZZZZZZ")};
  for (bool extract : {false, true}) {
    Decoder d;
    ASSERT_TRUE(allocate_decoder(d));
    // Stands in for the literal an earlier entry left behind. The stream opens with a marker and
    // holds no literal of its own, so each byte it expands to is this 'Z', and the stored length
    // of 7 keeps the first seven.
    d.rle.last_byte = 'Z';
    const DecodeRun r = run_decoder(d, e, data, extract);
    EXPECT_EQ(r.result, 0);
    EXPECT_EQ(r.consumed, data.size());
    if (extract) {
      EXPECT_EQ(r.written, "ZZZZZZZ");
    }
    EXPECT_EQ(d.rle.last_byte, 'Z');
  }
}

// Inputs with the shapes that matter: text, skewed bytes (what squeezing
// suits), runs and markers, all 256 byte values, long enough to fill the
// old crunched table.
std::string sample_plain(Rng& rng, size_t n) {
  // Several branches append whole words or runs and may overshoot n; the resize at the end trims
  // them, so the result has exactly n bytes, and n = 0 gives an empty string.
  std::string s;
  switch (below(rng, 5)) {
  case 0: {
    const std::string words[] = {"the ", "squeezed ", "crunched ", "\n", "arc ",
                                 "table ", "of ", "RISC OS "};
    while (s.size() < n) {
      s += words[below(rng, 8)];
    }
    break;
  }
  case 1: {
    // Small values are by far the likeliest, with a mean of 9, which gives the uneven byte counts
    // that squeezing profits from. The rare large draws are capped at 255 to fit a byte.
    std::geometric_distribution<int> g(0.1);
    while (s.size() < n) {
      s += static_cast<char>(std::min(255, g(rng)));
    }
    break;
  }
  case 2:
    while (s.size() < n) {
      // Runs of 1 to 300 equal bytes, taken from five values that include the marker 0x90 and
      // zero. Long runs exceed what a one-byte count can hold, and literal markers need escaping.
      s += std::string(1 + below(rng, 300), "ab\x90\0z"[below(rng, 5)]);
    }
    break;
  case 3:
    for (size_t i = 0; i < n; ++i) {
      s += static_cast<char>(i % 256);
    }
    break;
  default:
    for (size_t i = 0; i < n; ++i) {
      s += static_cast<char>(rng());
    }
    break;
  }
  s.resize(n);
  return s;
}

// Packed is left out because encode has no branch for it; check_sequences mixes it in separately.
constexpr RefMethod old_methods[] = {RefMethod::squeezed, RefMethod::crunched_5,
                                     RefMethod::crunched_6, RefMethod::crunched_7};

// Squeezed input takes one more draw, to choose how the end symbol is written; both forms must
// decode to the same text. Other methods draw nothing. The default branch takes whatever is not
// named above as method 7, so packed must not be passed in.
std::string encode(RefMethod m, const std::string& plain, Rng& rng) {
  switch (m) {
  case RefMethod::squeezed:
    return squeeze(plain, below(rng, 2) == 0 ? SqueezeEnd::whole
                                             : SqueezeEnd::first_byte);
  case RefMethod::crunched_5:
    return crunch_old(plain, 5);
  case RefMethod::crunched_6:
    return crunch_old(plain, 6);
  default:
    return crunch_old(plain, 7);
  }
}

TEST(OldMethods, EncoderOutputRoundTrips) {
  Rng rng(11);
  for (int i = 0; i < 60; ++i) {
    // The first ten inputs have 0 to 9 bytes, covering empty and tiny streams; the next forty stay
    // under 5,000 and the last ten may reach almost 200,000.
    const size_t n = i < 10 ? i : below(rng, i < 50 ? 5000 : 200000);
    const std::string plain = sample_plain(rng, n);
    for (RefMethod m : old_methods) {
      SCOPED_TRACE(testing::Message() << "input " << i << " method "
                                      << static_cast<int>(m));
      const std::string data = encode(m, plain, rng);
      RefEntry e{m, static_cast<uint32_t>(data.size()),
                 static_cast<uint32_t>(plain.size()), ref_crc16(plain)};
      Decoder d;
      // The extra "next" stands for whatever follows the entry in an archive. A decoder that reads
      // past complen would show it in the consumed count or in the output.
      const DecodeRun r = run_decoder(d, e, data + "next", true);
      ASSERT_EQ(r.result, 0);
      // Compared inside ASSERT_TRUE so that a failure doesn't print two strings of up to 200,000
      // bytes.
      ASSERT_TRUE(r.written == plain);
      ASSERT_EQ(r.consumed, data.size());
    }
  }
}

// Sequences of entries of every new method (and packed ones, which share
// the run-length state) from encoder output, mutated, cut or lengthened,
// with budgets and stored CRCs that give both verdicts; the production
// decoders must agree with the reference on every entry.
void check_sequences(uint64_t seed, int sequences, bool extract) {
  Rng rng(seed);
  for (int q = 0; q < sequences; ++q) {
    // The decoder and the reference's carried state both live through the eight entries of a
    // sequence, so what one entry leaves behind, damaged or not, feeds the next on both sides.
    Decoder d;
    RefCarried ref;
    for (int i = 0; i < 8; ++i) {
      const RefMethod m =
          below(rng, 6) == 0 ? RefMethod::packed : old_methods[below(rng, 4)];
      const size_t size = below(rng, 4) == 0 ? 8000 + below(rng, 12000) : below(rng, 3000);
      const std::string plain = sample_plain(rng, size);
      std::string data = m == RefMethod::packed ? rle_pack(plain) : encode(m, plain, rng);
      const uint32_t mutations = below(rng, 4);
      for (uint32_t k = 0; k < mutations && !data.empty(); ++k) {
        const size_t at = below(rng, static_cast<uint32_t>(data.size()));
        // One time in three the byte is replaced by a random one; otherwise a single bit is
        // flipped, a smaller change that is more likely to leave the stream partly decodable.
        data[at] = static_cast<char>(below(rng, 3) == 0 ? rng() : data[at] ^ (1 << below(rng, 8)));
      }
      RefEntry e;
      e.method = m;
      e.complen = static_cast<uint32_t>(data.size());
      // A quarter of the entries are cut to anywhere from 0 to their full size, and a quarter
      // claim up to 19 bytes more than the encoder wrote. Those bytes come from the random tail
      // added below, or are absent when that tail is too short.
      switch (below(rng, 4)) {
      case 0:
        e.complen = below(rng, e.complen + 1);
        break;
      case 1:
        e.complen += below(rng, 20);
        break;
      default:
        break;
      }
      const std::string archive = data + sample_plain(rng, below(rng, 40));
      // A trial decode on a copy, to learn what the stream expands to before a length and CRC can
      // be chosen. Running it on `ref` itself would advance the carried state twice for one entry.
      RefCarried trial = ref;
      const RefOutcome t = ref_decode(trial, e, archive, 1 << 22);
      const uint64_t n = t.offered_count;
      // Usually the exact size; one time in three a random length from 0 to n + 4, which can stop
      // the output early or ask for more than there is. Adding 5 also keeps the argument of
      // below() above zero when nothing was offered.
      e.origlen = static_cast<uint32_t>(below(rng, 3) == 0 ? below(rng, static_cast<uint32_t>(n + 5)) : n);
      e.crc = below(rng, 4) == 0 ? static_cast<uint16_t>(rng())
                                 : ref_crc16(t.offered.substr(0, e.origlen));
      // The real reference run, with the header complete. It moves `ref` forward once, in step
      // with the single run of `d`.
      const RefOutcome want = ref_decode(ref, e, archive, e.origlen);
      const DecodeRun got = run_decoder(d, e, archive, extract);
      const bool same = got.result == want.result && got.crc == want.crc &&
                        got.consumed == want.consumed &&
                        (!extract || got.written == want.offered.substr(0, e.origlen));
      if (!same) {
        ADD_FAILURE() << "seed " << seed << " sequence " << q << " entry " << i
                      << " method " << static_cast<int>(m) << " complen "
                      << e.complen << " origlen " << e.origlen << ": result "
                      << got.result << " want " << want.result << ", crc "
                      << got.crc << " want " << want.crc << ", consumed "
                      << got.consumed << " want " << want.consumed;
        // Stops at the first difference: from here on the two carried states may differ, and later
        // failures would only echo this one.
        return;
      }
    }
  }
}

TEST(OldMethodsReference, MutatedSequencesTestMode) { check_sequences(21, 60, false); }
TEST(OldMethodsReference, MutatedSequencesExtractMode) { check_sequences(22, 60, true); }

// Random bytes as squeezed data: random trees, mostly damaged ones.
TEST(OldMethodsReference, RandomSqueezedTrees) {
  Rng rng(23);
  for (int i = 0; i < 3000; ++i) {
    const uint16_t count = static_cast<uint16_t>(1 + below(rng, 6));
    std::string data = le16(count);
    for (int k = 0; k < 2 * count; ++k) {
      // Half the children are indices from 0 to count, where count itself lies one past the last
      // node and loops are easily formed. The rest are leaves: -257, the end symbol, one time in
      // three, otherwise symbols 0 to 3 as -1 to -4. So few symbols keep the streams short of
      // variety but rich in odd tree shapes.
      const int v = below(rng, 2) == 0 ? static_cast<int>(below(rng, count + 1))
                                       : -1 - static_cast<int>(below(rng, 3) == 0 ? 256 : below(rng, 4));
      data += le16(static_cast<uint16_t>(v));
    }
    data += sample_plain(rng, below(rng, 30));
    RefEntry e{RefMethod::squeezed, static_cast<uint32_t>(data.size()), 0, 0};
    // The header is completed in stages, each with fresh carried state: this run finds the length,
    // the next finds the CRC for that length, and the last, with both filled in, gives the verdict
    // to compare with. Reusing one state would let an earlier pass colour a later one.
    RefCarried trial;
    e.origlen = static_cast<uint32_t>(ref_decode(trial, e, data, 0).offered_count);
    RefCarried carried;
    const RefOutcome want = ref_decode(carried, e, data);
    e.crc = want.crc;
    Decoder d;
    const DecodeRun got = run_decoder(d, e, data, true);
    RefCarried again;
    const RefOutcome w2 = ref_decode(again, e, data);
    ASSERT_EQ(got.result, w2.result) << i;
    ASSERT_TRUE(got.written == w2.offered) << i;
    ASSERT_EQ(got.consumed, w2.consumed) << i;
  }
}

// The squeezed entries of real archives (MS-DOS ARC programs, Debian's
// arc): (origlen, crc, data) cut out by their ARC-format headers.
struct RealEntry {
  uint32_t origlen;
  uint16_t crc;
  std::string data;
};
std::vector<RealEntry> real_squeezed_entries() {
  std::vector<RealEntry> out;
  for (const char* name :
       {"corpus_arc_mit/Arc.crunched.arc", "corpus_arc_mit/Arc.squeezed.arc",
        "corpus_arc_mit/Arc.squeezed.largefile.arc", "corpus_arc/squashed.arc"}) {
    const std::string a = read_test_data(name);
    size_t pos = 0;
    // Needs all 29 header bytes in the string before reading fields, the last of which ends at
    // offset 28. A type byte of 0 marks the end of the archive.
    while (pos + 29 <= a.size() && a[pos] == '\x1A' && a[pos + 1] != 0) {
      // Reads a little-endian value. Going through uint8_t stops bytes above 0x7F from being
      // sign-extended, and the top byte is widened first so that the shift by 24 can't overflow an
      // int.
      auto u32 = [&](size_t at) {
        return static_cast<uint32_t>(static_cast<uint8_t>(a[at]) |
                                     static_cast<uint8_t>(a[at + 1]) << 8 |
                                     static_cast<uint8_t>(a[at + 2]) << 16 |
                                     static_cast<uint32_t>(static_cast<uint8_t>(a[at + 3])) << 24);
      };
      const uint32_t complen = u32(pos + 15);
      // The CRC takes two bytes at offset 23, directly before the original length at 25, so the
      // low half of a 32-bit read is kept.
      const uint16_t crc = static_cast<uint16_t>(u32(pos + 23) & 0xFFFF);
      if (a[pos + 1] == 4) {
        out.push_back({u32(pos + 25), crc, a.substr(pos + 29, complen)});
      }
      pos += 29 + complen;
    }
  }
  return out;
}

// Real squeezed streams and mutations of them: production and reference
// agree, and the real ones pass their CRC check.
TEST(OldMethodsReference, RealSqueezedStreams) {
  const std::vector<RealEntry> entries = real_squeezed_entries();
  // Pins what the header walk finds; if it stopped early or found nothing, the loop below would
  // pass without testing much.
  ASSERT_EQ(entries.size(), 5u);
  Rng rng(41);
  for (size_t i = 0; i < entries.size(); ++i) {
    for (int round = 0; round < 30; ++round) {
      SCOPED_TRACE(testing::Message() << "entry " << i << " round " << round);
      std::string data = entries[i].data;
      if (round > 0) {
        // The bound is drawn again before each pass, so there is at least one change and at most
        // three: k = 0 is below any bound, k = 3 below none.
        for (uint32_t k = 0; k < 1 + below(rng, 3); ++k) {
          // Rounds 1 to 9 aim at the front, where the tree lies: a count and 256 nodes take 2 + 4
          // * 256 = 1026 bytes. Later rounds hit the whole stream. The modulo on the next line
          // brings the position back into range for shorter data.
          const size_t at = below(rng, round < 10 ? 1030 : static_cast<uint32_t>(data.size()));
          data[at % data.size()] ^= static_cast<char>(1 << below(rng, 8));
        }
      }
      RefEntry e{RefMethod::squeezed, static_cast<uint32_t>(data.size()),
                 entries[i].origlen, entries[i].crc};
      RefCarried carried;
      const RefOutcome want = ref_decode(carried, e, data, e.origlen);
      Decoder d;
      const DecodeRun got = run_decoder(d, e, data, true);
      // Agreement alone would also hold if both decoders rejected the stream, so the untouched one
      // must pass outright.
      if (round == 0) {
        ASSERT_EQ(got.result, 0);
      }
      ASSERT_EQ(got.result, want.result);
      ASSERT_EQ(got.crc, want.crc);
      ASSERT_EQ(got.consumed, want.consumed);
      ASSERT_TRUE(got.written == want.offered.substr(0, e.origlen));
    }
  }
}

// An archive of one entry of `comptype` holding `archived` that expands
// to `plain`.
std::string one_entry_archive(uint8_t comptype, const std::string& name,
                              const std::string& archived, const std::string& plain) {
  return arc_entry(coded_entry(comptype, name, archived, plain)) + arc_end();
}

// The encoders write what `arc` reads back byte for byte; squeezed streams
// carry their whole end symbol (arc drops the last byte of some streams
// that end early, its own among them).
TEST(OldMethodsArc, EncoderOutputExtractsWithArc) {
  if (!have_arc()) {
    GTEST_SKIP() << "needs Debian's arc, not installed or (Windows build) not startable";
  }
  Rng rng(31);
  for (int i = 0; i < 12; ++i) {
    const std::string plain = sample_plain(rng, i < 4 ? 70000 : below(rng, 20000));
    for (int method = 4; method <= 7; ++method) {
      SCOPED_TRACE(testing::Message() << "input " << i << " method " << method);
      const std::string data = method == 4 ? squeeze(plain) : crunch_old(plain, method);
      const ArcExtracted x = arc_extract(
          one_entry_archive(static_cast<uint8_t>(method), "plain.bin", data, plain),
          "plain.bin");
      ASSERT_TRUE(x.ran);
      // Both the messages and the extracted file are checked, and the message text is printed with
      // either failure to show what `arc` made of the entry.
      EXPECT_EQ(x.output.find("fails CRC"), std::string::npos) << x.output;
      EXPECT_TRUE(x.file == plain) << x.output;
    }
  }
}

// What `arc a` itself writes: skewed random bytes get squeezed; arxtra
// extracts them whole.
TEST(OldMethodsArc, ArcSqueezedEntriesExtract) {
  if (!have_arc()) {
    GTEST_SKIP() << "needs Debian's arc, not installed or (Windows build) not startable";
  }
  Rng rng(32);
  for (int i = 0; i < 6; ++i) {
    // The parameter rises from 0.02 to 0.17, so the mean byte value falls from 49 to about 5 and
    // the six inputs go from mildly to strongly skewed.
    std::geometric_distribution<int> g(0.02 + 0.03 * i);
    std::string plain;
    const size_t n = 1000 + below(rng, 60000);
    while (plain.size() < n) {
      plain += static_cast<char>(std::min(255, g(rng)));
    }
    const std::string archive = arc_add("skew.bin", plain);
    ASSERT_GT(archive.size(), 2u);
    // Byte 1 is the first entry's method. `arc` picks it on its own, and if it chose anything but
    // 4 the extraction below would say nothing about squeezing. The size check above keeps an
    // archive holding just its two-byte end mark from getting this far.
    ASSERT_EQ(archive[1], '\x04') << "arc chose another method";
    const CliResult r = run_cli({"-x", "a.arc"}, {.files = {{"a.arc", archive}}});
    EXPECT_EQ(r.out, "skew.bin                       unsqueezed\n");
    EXPECT_TRUE(r.file("skew.bin") == plain);
  }
}

}  // namespace
