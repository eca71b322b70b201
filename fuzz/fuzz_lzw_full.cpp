// Differential, in the state of a full table: the production LZW decoder
// against the literal reference decoder of the test suite on streams that
// start with a fixed run of sound codes, long enough to fill the table
// (at 16 bits too, which needs far more than an entry of the other
// targets holds), followed by what the input supplies. The sound streams
// are built once, in process, by a block-mode compress encoder (no clear
// codes) from deterministic text-like and record-like data: for crunched
// streams that data is run-length coded first.
//
// Input: a header of 9 bytes
//   kind    bits 0-2 the stream (0 compressed 12 bits, 1 compressed 13,
//           2 compressed 16, 3 squashed, 4 crunched 12, 5 crunched 16,
//           6 compressed 14 in ArcFS, 7 crunched 15 in ArcFS); bit 3 test
//           mode instead of extract; bits 4-5 budget (0 exactly what the
//           reference offers, 1 `budget` bytes, 2 offered - `budget` %
//           offered, 3 offered + `budget` % 64); bit 6 stored CRC from
//           `crc` instead of the right one; bit 7 the first entry's part of
//           the tail is laid over the stream's own sound continuation (each
//           byte XORed onto it, so zeros continue the stream soundly; past
//           the continuation's 72 KiB the tail is taken as it is) instead
//           of taken raw
//   cut     0-127 the sound prefix ends 64 chunks after the table filled;
//           128-255 it ends at the chunk boundary (cut - 128) / 128 of the
//           way there (while the table fills)
//   ends    bits 0-1 complen: 0 the prefix and the tail; 1 `extra` % 64 + 1
//           bytes past the end of the input; 2 `extra` bytes fewer (at
//           least the prefix); 3 two entries, the first ending `extra` %
//           (tail + 1) bytes into the tail, the second (same method,
//           exactly the bytes it offers, the right CRC) the rest of the
//           tail, decoded with the tables the first left
//   budget  2 bytes, crc 2 bytes, extra 2 bytes
// followed by the tail. The entry's data is the stream's width byte (for
// the ARC-format streams), the prefix and the tail.
//
// Compared after each entry as in fuzz_differential: the written bytes,
// the CRC register, the verdict and the archive bytes consumed; an entry
// whose work the decoder cuts off must fail its CRC check, have written a
// prefix of the reference's bytes and passed over its data, and ends the
// input.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "decode/decoder.h"
#include "fuzz_support.h"
#include "support/decode_runner.h"
#include "support/archive_builder.h"
#include "support/encoders.h"
#include "support/reference_decoders.h"

namespace {

constexpr size_t header_bytes = 9;
constexpr size_t full_margin_chunks = 64;
// Sound continuation kept after the prefix: more than any tail.
constexpr size_t continuation_bytes = 72 * 1024;

struct StreamKind {
  RefMethod method;
  int width;
  bool arcfs;
};

constexpr std::array<StreamKind, 8> kinds = {{
    {RefMethod::compressed, 12, false},
    {RefMethod::compressed, 13, false},
    {RefMethod::compressed, 16, false},
    {RefMethod::squashed, 13, false},
    {RefMethod::crunched, 12, false},
    {RefMethod::crunched, 16, false},
    {RefMethod::compressed, 14, true},
    {RefMethod::crunched, 15, true},
}};

// A sound stream: its chunks (the byte offset where each starts) and the
// chunk after which the table is full.
struct SoundStream {
  std::string lead;    // the width byte of ARC-format streams, else empty
  std::string packed;  // the codes
  std::vector<size_t> chunk_starts;
  size_t full_chunk = 0;  // index of the first chunk read with a full table
};

struct Rng {
  uint64_t s;
  uint32_t next() {
    s ^= s << 13;
    s ^= s >> 7;
    s ^= s << 17;
    return static_cast<uint32_t>(s >> 16);
  }
  uint32_t below(uint32_t n) { return next() % n; }
};

// Text-like words (from a vocabulary of that many) and record-like
// binary, in alternating sections.
std::string sample_data(size_t size, uint64_t seed, int vocabulary) {
  Rng rng{seed};
  std::vector<std::string> words;
  for (int i = 0; i < vocabulary; ++i) {
    std::string w;
    const uint32_t len = 2 + rng.below(6) + rng.below(5);
    for (uint32_t k = 0; k < len; ++k) {
      w += static_cast<char>("etaoinshrdlucmfwypvbgkjqxz"[rng.below(10) + rng.below(17)]);
    }
    words.push_back(w);
  }
  static const char* const names[] = {"Loader", "!RunImage", "Sprites", "Templates",
                                      "Messages", "Help", "Obey", "Modules"};
  std::string out;
  uint32_t record = 0;
  while (out.size() < size) {
    const size_t text = 4096 + rng.below(8192);
    size_t column = 0;
    bool start = true;
    for (size_t end = out.size() + text; out.size() < end;) {
      // Frequent words far more often than rare ones.
      std::string w = words[rng.below(1 + rng.below(static_cast<uint32_t>(words.size())))];
      if (start) {
        w[0] = static_cast<char>(w[0] - 'a' + 'A');
        start = false;
      }
      out += w;
      column += w.size();
      const uint32_t p = rng.below(16);
      if (p == 0) {
        out += '.';
        start = true;
      } else if (p == 1) {
        out += ',';
      }
      if (column > 64 + rng.below(12)) {
        out += '\n';
        column = 0;
      } else {
        out += ' ';
        ++column;
      }
    }
    const size_t records = 64 + rng.below(160);
    for (size_t r = 0; r < records; ++r, ++record) {
      uint8_t rec[40] = {};
      for (int k = 0; k < 4; ++k) {
        rec[k] = static_cast<uint8_t>(record >> (8 * k));
      }
      rec[4] = static_cast<uint8_t>(rng.below(6));
      rec[5] = rng.below(4) == 0 ? 0x90 : 0xFF;
      const char* name = names[rng.below(8)];
      for (int k = 0; name[k] != '\0' && k < 12; ++k) {
        rec[8 + k] = static_cast<uint8_t>(name[k]);
      }
      const uint32_t size_field = rng.below(1u << (8 + rng.below(14)));
      for (int k = 0; k < 4; ++k) {
        rec[24 + k] = static_cast<uint8_t>(size_field >> (8 * k));
      }
      const uint32_t noise = rng.next();
      for (int k = 0; k < 4 + static_cast<int>(rng.below(5)); ++k) {
        rec[28 + k] = static_cast<uint8_t>(noise >> (3 * k));
      }
      out.append(reinterpret_cast<const char*>(rec), sizeof rec);
    }
  }
  out.resize(size);
  return out;
}

// Block-mode LZW codes (9 bits up to max_width, no clear code) of plain.
std::vector<uint32_t> lzw_codes(const std::string& plain, int max_width) {
  const uint32_t limit = 1u << max_width;
  constexpr uint32_t slots = 1u << 18;  // open addressing, load below 1/4
  std::vector<uint32_t> keys(slots, 0xFFFFFFFFu);
  std::vector<uint16_t> values(slots, 0);
  std::vector<uint32_t> codes;
  if (plain.empty()) {
    return codes;
  }
  uint32_t next = 257;
  uint32_t w = static_cast<uint8_t>(plain[0]);
  for (size_t i = 1; i < plain.size(); ++i) {
    const uint32_t c = static_cast<uint8_t>(plain[i]);
    const uint32_t key = w << 8 | c;
    uint32_t h = (key * 2654435761u) >> 14;
    while (keys[h] != 0xFFFFFFFFu && keys[h] != key) {
      h = (h + 1) & (slots - 1);
    }
    if (keys[h] == key) {
      w = values[h];
      continue;
    }
    codes.push_back(w);
    if (next < limit) {
      keys[h] = key;
      values[h] = static_cast<uint16_t>(next++);
    }
    w = c;
  }
  codes.push_back(w);
  return codes;
}

// Packs codes (no clear code among them) as ref_pack_codes does, noting
// where each chunk starts and where the table is full.
void pack(const std::vector<uint32_t>& codes, int max_width, SoundStream& out) {
  const uint32_t table_limit = 1u << max_width;
  uint32_t width = 9;
  uint32_t max_code = 511;
  uint32_t next_free = 257;
  uint32_t chunk_bytes = 0;
  uint32_t bit_offset = 0;
  size_t chunk_start = 0;
  bool seen_full = false;
  for (size_t i = 0; i < codes.size(); ++i) {
    if (bit_offset + width > 8 * chunk_bytes || next_free > max_code) {
      if (next_free > max_code) {
        ++width;
        max_code = width == static_cast<uint32_t>(max_width) ? table_limit
                                                              : (1u << width) - 1;
      }
      chunk_start = out.packed.size();
      out.chunk_starts.push_back(chunk_start);
      out.packed.append(width, '\0');
      chunk_bytes = width;
      bit_offset = 0;
      if (next_free == table_limit && !seen_full) {
        seen_full = true;
        out.full_chunk = out.chunk_starts.size() - 1;
      }
    }
    for (uint32_t k = 0; k < width; ++k) {
      if ((codes[i] >> k) & 1) {
        const uint32_t p = bit_offset + k;
        out.packed[chunk_start + p / 8] = static_cast<char>(
            static_cast<uint8_t>(out.packed[chunk_start + p / 8]) | (1u << (p % 8)));
      }
    }
    bit_offset += width;
    if (i > 0 && next_free < table_limit) {
      ++next_free;
    }
  }
  out.packed.resize(chunk_start + (bit_offset + 7) / 8);
}

const SoundStream& sound_stream(size_t k) {
  static std::array<SoundStream, kinds.size()> streams;
  static std::array<bool, kinds.size()> made = {};
  SoundStream& s = streams[k];
  if (made[k]) {
    return s;
  }
  made[k] = true;
  const StreamKind& kind = kinds[k];
  // Narrow tables get more repetitive data: their continuations then
  // expand well past the 128 KiB window.
  const bool wide = kind.width >= 15;
  std::string data = sample_data(wide ? 900 * 1024 : 600 * 1024,
                                 0x9E3779B97F4A7C15u + k, wide ? 3000 : 250);
  if (kind.method == RefMethod::crunched) {
    data = rle_pack(data);
  }
  const std::vector<uint32_t> codes = lzw_codes(data, kind.width);
  pack(codes, kind.width, s);
  if (s.packed != ref_pack_codes(codes, kind.width) || s.full_chunk == 0 ||
      s.full_chunk + full_margin_chunks >= s.chunk_starts.size()) {
    fuzz_fail("the sound stream could not be built", k);
  }
  const size_t prefix_end = s.chunk_starts[s.full_chunk + full_margin_chunks];
  if (s.packed.size() < prefix_end + continuation_bytes) {
    fuzz_fail("the sound stream is too short for its continuation", k);
  }
  // Keep whole chunks only.
  const auto keep = std::lower_bound(s.chunk_starts.begin(), s.chunk_starts.end(),
                                     prefix_end + continuation_bytes);
  s.packed.resize(*keep);
  s.chunk_starts.erase(keep, s.chunk_starts.end());
  if (kind.method != RefMethod::squashed && !kind.arcfs) {
    s.lead = std::string(1, static_cast<char>(kind.width));
  }
  return s;
}

// Where the sound prefix ends, by the cut byte.
size_t prefix_end(const SoundStream& s, uint8_t cut) {
  const size_t full = s.full_chunk + full_margin_chunks;
  if (cut < 128) {
    return s.chunk_starts[full];
  }
  return s.chunk_starts[full * (cut - 128u) / 128u];
}

// The reference's outcome for an entry, from one run with the budgets
// open: its decoding does not depend on origlen (only its gates do), so
// the bytes written, the CRC register and the verdict for any origlen
// follow from the bytes it offers while those are kept; past that the
// entry is decoded again. `ref` is left as the entry leaves it.
struct Reference {
  RefCarried* ref;
  RefCarried before;
  RefEntry e;
  RefOutcome open;
  std::string_view archive;

  static constexpr size_t kept = 16u << 20;

  Reference(RefCarried& carried, const RefEntry& entry, std::string_view data)
      : ref(&carried), before(carried), e(entry), archive(data) {
    e.origlen = 0xFFFFFFFFu;
    open = ref_decode(carried, e, archive, kept);
  }
  uint32_t offered() const {
    return open.offered_count > 0xFFFFFFFFu ? 0xFFFFFFFFu
                                            : static_cast<uint32_t>(open.offered_count);
  }
  bool covers(uint32_t origlen) const {
    return origlen <= open.offered.size() || open.offered.size() == open.offered_count;
  }
  // The CRC of the first origlen bytes offered.
  uint16_t crc_of(uint32_t origlen) {
    if (covers(origlen)) {
      return ref_crc16(open.offered.substr(0, origlen));
    }
    RefCarried trial = before;
    e.origlen = origlen;
    return ref_decode(trial, e, archive, 0).crc;
  }
  RefOutcome outcome(const RefEntry& entry, uint16_t crc_of_origlen) {
    if (!covers(entry.origlen)) {
      *ref = before;
      return ref_decode(*ref, entry, archive, entry.origlen);
    }
    RefOutcome w = open;
    w.offered.resize(std::min<size_t>(w.offered.size(), entry.origlen));
    w.crc = crc_of_origlen;
    w.result = (w.stack_overflow || w.crc != entry.crc) ? 3 : 0;
    return w;
  }
};

// One entry through both decoders, its origlen and CRC chosen by `choose`
// from what it offers; false once the input must end there (the decoder
// cut the entry off).
template <typename Choose>
bool compare_entry(Decoder& d, RefCarried& ref, RefEntry e, std::string_view archive,
                   bool extract, int entry, Choose choose) {
  Reference r(ref, e, archive);
  const bool crc_given = choose(e, r.offered());
  const uint16_t right = r.crc_of(e.origlen);
  if (!crc_given) {
    e.crc = right;
  }
  const RefOutcome want = r.outcome(e, right);
  d.lzw.cut = false;
  const DecodeRun got = run_decoder(d, e, archive, extract);
  if (d.lzw.cut) {
    if (got.result != 3 || got.consumed != e.complen ||
        (extract && want.offered.compare(0, got.written.size(), got.written) != 0)) {
      fuzz_fail("a cut entry did not end as a failed CRC check");
    }
    return false;
  }
  if (got.result != want.result || got.crc != want.crc || got.consumed != want.consumed ||
      (extract && got.written != want.offered)) {
    size_t differ = 0;
    while (extract && differ < got.written.size() && differ < want.offered.size() &&
           got.written[differ] == want.offered[differ]) {
      ++differ;
    }
    std::fprintf(stderr,
                 "entry %d complen %u origlen %u: result %d want %d, crc %u want %u, "
                 "consumed %llu want %llu, written %zu want %zu, first difference at %zu\n",
                 entry, e.complen, e.origlen, got.result, want.result, got.crc, want.crc,
                 static_cast<unsigned long long>(got.consumed),
                 static_cast<unsigned long long>(want.consumed), got.written.size(),
                 want.offered.size(), differ);
    fuzz_fail("production and reference decoders disagree");
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz_quiet_stdio();
  for (size_t k = 0; k < kinds.size(); ++k) {
    (void)sound_stream(k);
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < header_bytes) {
    return 0;
  }
  FuzzBytes in{data, header_bytes};
  const uint8_t kind = in.u8();
  const uint8_t cut = in.u8();
  const uint8_t ends = in.u8();
  const uint16_t budget = in.u16();
  const uint16_t crc = in.u16();
  const uint16_t extra = in.u16();
  const StreamKind& sk = kinds[kind & 7];
  const SoundStream& s = sound_stream(kind & 7);
  const size_t end = prefix_end(s, cut);
  const std::string_view tail(reinterpret_cast<const char*>(data) + header_bytes,
                              size - header_bytes);

  std::string archive = s.lead;
  archive.append(s.packed, 0, end);
  const size_t prefix_bytes = archive.size();
  archive.append(tail);

  RefEntry e;
  e.method = sk.method;
  e.arcfs = sk.arcfs;
  e.arcfs_maxbits = static_cast<uint8_t>(sk.width);
  const size_t total = archive.size();
  size_t first_len = total;  // where the first entry's part of the tail ends
  switch (ends & 3) {
  case 1:
    e.complen = static_cast<uint32_t>(total + 1 + extra % 64);
    break;
  case 2:
    e.complen = static_cast<uint32_t>(std::max(prefix_bytes, total - std::min<size_t>(extra, total)));
    break;
  case 3:
    first_len = prefix_bytes + extra % (tail.size() + 1);
    e.complen = static_cast<uint32_t>(first_len);
    break;
  default:
    e.complen = static_cast<uint32_t>(total);
    break;
  }
  if ((kind & 0x80) != 0) {
    const size_t over = std::min(first_len - prefix_bytes, s.packed.size() - end);
    for (size_t i = 0; i < over; ++i) {
      archive[prefix_bytes + i] = static_cast<char>(archive[prefix_bytes + i] ^ s.packed[end + i]);
    }
  }
  const bool extract = (kind & 8) == 0;

  Decoder d;  // a fresh record: the state of a program start
  RefCarried ref;
  const bool first_whole = compare_entry(
      d, ref, e, archive, extract, 0, [&](RefEntry& x, uint32_t offered) {
        switch ((kind >> 4) & 3) {
        case 0:
          x.origlen = offered;
          break;
        case 1:
          x.origlen = budget;
          break;
        case 2:
          x.origlen = offered == 0 ? 0 : offered - budget % offered;
          break;
        default:
          x.origlen = offered + budget % 64;
          break;
        }
        x.crc = crc;
        return (kind & 0x40) != 0;
      });
  if (!first_whole || (ends & 3) != 3) {
    return 0;
  }

  // The second entry: the rest of the tail, with the tables left behind.
  const std::string_view rest = std::string_view(archive).substr(first_len);
  e.complen = static_cast<uint32_t>(rest.size());
  (void)compare_entry(d, ref, e, rest, extract, 1, [](RefEntry& x, uint32_t offered) {
    x.origlen = offered;
    return false;
  });
  return 0;
}
