// The run-length expander on arbitrary streams: the packed decoder, the
// byte-at-a-time expander and the block expander fed in input-chosen
// pieces must write the same bytes and leave the same CRC register and
// the same carried-over last literal; the state tracker (used where no
// budget takes the expansion) must leave that literal too.
//
// Input: the carried-over last literal, a budget selector (0: none; else
// origlen = the next four bytes), up to eight piece lengths (one byte
// each, 0 ends the list), then the packed stream.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "decode/crc_gate.h"
#include "decode/stored.h"
#include "formats/arc_reader.h"
#include "formats/byte_stream.h"
#include "fuzz_support.h"
#include "run/options.h"

namespace {

struct Expanded {
  std::string bytes;
  uint16_t crc = 0;
  uint8_t last = 0;  // the literal a following repeat would copy
};

// What a marker with count 3 after the stream repeats: the last literal.
uint8_t carried_literal(MemFile& probe) {
  OutStream out;
  if (!open_out_stream(out, probe.path())) {
    fuzz_fail("open_out_stream on a memory file");
  }
  set_entry_budget(2);
  crc_reset();
  rle_reset();
  rle_put(rle_marker, &out);
  rle_put(3, &out);
  (void)close_out_stream(out);
  const std::string two = probe.contents();
  if (two.size() != 2 || two[0] != two[1]) {
    fuzz_fail("a repeat count of 3 did not write two equal bytes", two.size());
  }
  return static_cast<uint8_t>(two[0]);
}

// One expansion from a fresh expander state (but the carried-over literal
// `start`): `run` feeds the stream to `out`; the result is what it wrote,
// the CRC register and the literal it leaves to carry over.
template <typename Run>
Expanded expand_with(uint8_t start, uint32_t budget, MemFile& file,
                     MemFile& probe, Run run) {
  rle_set_last_byte(start);
  OutStream out;
  if (!open_out_stream(out, file.path())) {
    fuzz_fail("open_out_stream on a memory file");
  }
  set_entry_budget(budget);
  crc_reset();
  rle_reset();
  run(out);
  Expanded e;
  e.crc = crc_register();
  (void)close_out_stream(out);
  e.bytes = file.contents();
  e.last = carried_literal(probe);
  return e;
}

// Hands `coded` to `feed` in the input-chosen piece lengths, in turn.
template <typename Feed>
void in_pieces(const std::string& coded, const std::vector<size_t>& pieces,
               Feed feed) {
  const uint8_t* p = reinterpret_cast<const uint8_t*>(coded.data());
  size_t at = 0;
  size_t k = 0;
  while (at < coded.size()) {
    size_t n = pieces.empty() ? coded.size() : pieces[k++ % pieces.size()];
    n = std::min(n, coded.size() - at);
    feed(p + at, n);
    at += n;
  }
}

// The block expander, fed in the input-chosen pieces.
void put_in_pieces(const std::string& coded,
                   const std::vector<size_t>& pieces, OutStream& out) {
  Sink sink(&out);
  in_pieces(coded, pieces,
            [&](const uint8_t* q, size_t n) { rle_put_block(q, n, sink); });
  sink.flush();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz_quiet_stdio();
  mutable_run_options().quiet = 1;
  set_arcfs_mode(false);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static MemFile file;
  static MemFile probe;
  FuzzBytes in{data, size};
  const uint8_t start_literal = in.u8();
  const uint32_t budget = in.u8() != 0 ? in.u32() : 0xFFFFFFFFu;
  std::vector<size_t> pieces;
  while (pieces.size() < 8) {
    const uint8_t n = in.u8();
    if (n == 0) {
      break;
    }
    pieces.push_back(n);
  }
  const std::string coded(reinterpret_cast<const char*>(in.p), in.n);

  const Expanded packed =
      expand_with(start_literal, budget, file, probe, [&](OutStream& out) {
        EntryHeader h;
        h.complen = static_cast<uint32_t>(coded.size());
        h.origlen = budget;
        ByteStream s;
        open_memory_stream(s, coded);
        (void)decode_packed(h, s, &out);
        if (stream_position(s) != coded.size()) {
          fuzz_fail("the packed decoder did not read complen bytes",
                    stream_position(s), coded.size());
        }
      });
  const Expanded bytewise =
      expand_with(start_literal, budget, file, probe, [&](OutStream& out) {
        for (char c : coded) {
          rle_put(static_cast<uint8_t>(c), &out);
        }
      });
  const Expanded blocks =
      expand_with(start_literal, budget, file, probe, [&](OutStream& out) {
        put_in_pieces(coded, pieces, out);
      });

  rle_set_last_byte(start_literal);
  rle_reset();
  in_pieces(coded, pieces,
            [](const uint8_t* q, size_t n) { rle_track_block(q, n); });
  const uint8_t tracked_last = carried_literal(probe);
  if (tracked_last != packed.last) {
    fuzz_fail("the state tracker carried over a different literal", packed.last,
              tracked_last);
  }

  if (packed.bytes.size() > budget) {
    fuzz_fail("more than origlen bytes written", packed.bytes.size(), budget);
  }
  for (const Expanded* other : {&bytewise, &blocks}) {
    if (other->bytes != packed.bytes) {
      fuzz_fail("the expanders wrote different bytes", packed.bytes.size(),
                other->bytes.size());
    }
    if (other->crc != packed.crc) {
      fuzz_fail("the expanders left different CRC registers", packed.crc, other->crc);
    }
    if (other->last != packed.last) {
      fuzz_fail("the expanders carried over different literals", packed.last,
                other->last);
    }
  }
  return 0;
}
