// Differential: the production stored, packed, LZW, squeezed and old
// crunched decoders against the
// literal reference decoders of the test suite. Both start from zeroed
// tables and last literal 0 and carry their state across the entries of an
// input; after each entry the written bytes, the CRC register, the verdict
// and the archive bytes consumed must agree.
//
// Input: records of
//   kind    bits 0-2 method (0 stored, 1 packed, 2 compressed, 3 squashed,
//           4 crunched, 5 compressed ArcFS, 6 crunched ArcFS, 7 packed);
//           bit 3 test mode instead of extract; bits 4-5 budget
//           (0 exactly what the reference offers, 1 `budget` bytes,
//           2 offered - `budget` % offered, 3 offered + `budget` % 64);
//           bit 6 stored CRC from `crc` instead of the right one;
//           bit 7 complen 1 + `budget` % 64 past the end of the record
//   maxbits (ArcFS width; ARC-format widths are the data's first byte);
//           for the methods other than 5 and 6 a set bit 7 chooses
//           instead, by bits 0-1, squeezed, crunched 5, 6 or 7
//   budget  2 bytes, crc 2 bytes, length 2 bytes
// followed by `length` bytes of entry data; the archive each decoder sees
// is everything from there to the end of the input.
//
// An LZW entry whose work the decoder cuts off (lzw.h: stale walks or a
// crunched expansion far beyond the stated lengths) must fail its CRC
// check, have written a prefix of the reference's bytes and passed over
// its data; the states then differ, so the input ends there.
#include <cstdint>
#include <string>
#include <string_view>

#include "decode/decoder.h"
#include "fuzz_support.h"
#include "support/decode_runner.h"
#include "support/reference_decoders.h"

namespace {

constexpr RefMethod methods[8] = {
    RefMethod::stored,     RefMethod::packed,   RefMethod::compressed,
    RefMethod::squashed,   RefMethod::crunched, RefMethod::compressed,
    RefMethod::crunched,   RefMethod::packed};
constexpr RefMethod old_methods[4] = {RefMethod::squeezed, RefMethod::crunched_5,
                                      RefMethod::crunched_6, RefMethod::crunched_7};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz_quiet_stdio();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  Decoder d;  // a fresh record: the state of a program start
  RefCarried ref;
  size_t pos = 0;
  for (int entry = 0; entry < 8 && pos + 8 <= size; ++entry) {
    FuzzBytes in{data + pos, 8};
    const uint8_t kind = in.u8();
    const uint8_t maxbits = in.u8();
    const uint16_t budget = in.u16();
    const uint16_t crc = in.u16();
    const uint16_t length = in.u16();
    pos += 8;
    const std::string_view archive = input.substr(pos);
    RefEntry e;
    e.method = methods[kind & 7];
    e.arcfs = (kind & 7) == 5 || (kind & 7) == 6;
    if (!e.arcfs && (maxbits & 0x80) != 0) {
      e.method = old_methods[maxbits & 3];
    }
    e.arcfs_maxbits = maxbits;
    e.complen = length;
    if ((kind & 0x80) != 0) {
      e.complen += 1 + budget % 64;
    }
    const bool extract = (kind & 8) == 0;

    // The bytes the entry offers, learnt on a copy of the carried state.
    RefCarried trial = ref;
    e.origlen = 0xFFFFFFFFu;
    const uint64_t offered = ref_decode(trial, e, archive, 0).offered_count;
    const uint32_t capped = offered > 0xFFFFFFFFu ? 0xFFFFFFFFu
                                                  : static_cast<uint32_t>(offered);
    switch ((kind >> 4) & 3) {
    case 0:
      e.origlen = capped;
      break;
    case 1:
      e.origlen = budget;
      break;
    case 2:
      e.origlen = capped == 0 ? 0 : capped - budget % capped;
      break;
    default:
      e.origlen = capped + budget % 64;
      break;
    }
    if ((kind & 0x40) != 0) {
      e.crc = crc;
    } else {
      trial = ref;
      e.crc = ref_decode(trial, e, archive, 0).crc;
    }

    const RefOutcome want = ref_decode(ref, e, archive, e.origlen);
    d.lzw.cut = false;
    const DecodeRun got = run_decoder(d, e, archive, extract);
    if (d.lzw.cut) {
      if (got.result != 3 || got.consumed != e.complen ||
          (extract &&
           want.offered.compare(0, got.written.size(), got.written) != 0)) {
        fuzz_fail("a cut entry did not end as a failed CRC check");
      }
      break;
    }
    if (got.result != want.result || got.crc != want.crc ||
        got.consumed != want.consumed ||
        (extract && got.written != want.offered.substr(0, e.origlen))) {
      std::fprintf(stderr,
                   "entry %d method %d arcfs %d complen %u origlen %u: result "
                   "%d want %d, crc %u want %u, consumed %llu want %llu, "
                   "written %zu want %zu\n",
                   entry, kind & 7, e.arcfs, e.complen, e.origlen, got.result,
                   want.result, got.crc, want.crc,
                   static_cast<unsigned long long>(got.consumed),
                   static_cast<unsigned long long>(want.consumed),
                   got.written.size(),
                   want.offered.substr(0, e.origlen).size());
      fuzz_fail("production and reference decoders disagree");
    }
    pos += length < archive.size() ? length : archive.size();
  }
  return 0;
}
