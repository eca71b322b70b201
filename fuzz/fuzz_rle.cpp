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

  Expanded packed;
  {
    rle_set_last_byte(start_literal);
    EntryHeader h;
    h.complen = static_cast<uint32_t>(coded.size());
    h.origlen = budget;
    ByteStream s;
    open_memory_stream(s, coded);
    OutStream out;
    if (!open_out_stream(out, file.path())) {
      fuzz_fail("open_out_stream on a memory file");
    }
    set_entry_budget(budget);
    (void)decode_packed(h, s, &out);
    packed.crc = crc_register();
    if (stream_position(s) != coded.size()) {
      fuzz_fail("the packed decoder did not read complen bytes",
                stream_position(s), coded.size());
    }
    (void)close_out_stream(out);
    packed.bytes = file.contents();
    packed.last = carried_literal(probe);
  }

  Expanded bytewise;
  {
    rle_set_last_byte(start_literal);
    OutStream out;
    if (!open_out_stream(out, file.path())) {
      fuzz_fail("open_out_stream on a memory file");
    }
    set_entry_budget(budget);
    crc_reset();
    rle_reset();
    for (char c : coded) {
      rle_put(static_cast<uint8_t>(c), &out);
    }
    bytewise.crc = crc_register();
    (void)close_out_stream(out);
    bytewise.bytes = file.contents();
    bytewise.last = carried_literal(probe);
  }

  Expanded blocks;
  {
    rle_set_last_byte(start_literal);
    OutStream out;
    if (!open_out_stream(out, file.path())) {
      fuzz_fail("open_out_stream on a memory file");
    }
    set_entry_budget(budget);
    crc_reset();
    rle_reset();
    {
      Sink sink(&out);
      size_t at = 0;
      size_t k = 0;
      while (at < coded.size()) {
        size_t n = pieces.empty() ? coded.size() : pieces[k++ % pieces.size()];
        n = std::min(n, coded.size() - at);
        rle_put_block(reinterpret_cast<const uint8_t*>(coded.data()) + at, n, sink);
        at += n;
      }
      sink.flush();
    }
    blocks.crc = crc_register();
    (void)close_out_stream(out);
    blocks.bytes = file.contents();
    blocks.last = carried_literal(probe);
  }

  uint8_t tracked_last = 0;
  {
    rle_set_last_byte(start_literal);
    rle_reset();
    size_t at = 0;
    size_t k = 0;
    while (at < coded.size()) {
      size_t n = pieces.empty() ? coded.size() : pieces[k++ % pieces.size()];
      n = std::min(n, coded.size() - at);
      rle_track_block(reinterpret_cast<const uint8_t*>(coded.data()) + at, n);
      at += n;
    }
    tracked_last = carried_literal(probe);
  }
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
