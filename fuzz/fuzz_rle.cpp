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
#include "decode/decoder.h"
#include "decode/rle.h"
#include "decode/sink.h"
#include "decode/stored.h"
#include "formats/byte_stream.h"
#include "fuzz_support.h"

namespace {

struct Expanded {
  std::string bytes;
  uint16_t crc = 0;
  uint8_t last = 0;  // the literal a following repeat would copy
};

// One expansion from a fresh expander state (but the carried-over literal
// `start`): `run` feeds the stream to the expander, the gate and the sink;
// the result is what the sink took, the CRC register and the literal left
// to carry over.
template <typename Run>
Expanded expand_with(uint8_t start, uint32_t budget, Run run) {
  Decoder d;
  d.rle.last_byte = start;
  arm_gate(d.gate, budget);
  Expanded e;
  MemorySink out(e.bytes);
  run(d, out);
  e.crc = d.gate.reg;
  e.last = d.rle.last_byte;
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

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz_quiet_stdio();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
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
      expand_with(start_literal, budget, [&](Decoder& d, ByteSink& out) {
        EntryHeader h;
        h.complen = static_cast<uint32_t>(coded.size());
        h.origlen = budget;
        ByteStream s;
        open_memory_stream(s, coded);
        (void)decode_packed(d, h, s, &out);
        if (stream_position(s) != coded.size()) {
          fuzz_fail("the packed decoder did not read complen bytes",
                    stream_position(s), coded.size());
        }
      });
  const Expanded bytewise =
      expand_with(start_literal, budget, [&](Decoder& d, ByteSink& out) {
        for (char c : coded) {
          rle_put(d.rle, static_cast<uint8_t>(c), d.gate, &out);
        }
      });
  const Expanded blocks =
      expand_with(start_literal, budget, [&](Decoder& d, ByteSink& out) {
        BlockBuffer buf(d.gate, &out);
        in_pieces(coded, pieces, [&](const uint8_t* q, size_t n) {
          rle_put_block(d.rle, q, n, buf);
        });
        buf.flush();
      });

  RleState tracked;
  tracked.last_byte = start_literal;
  in_pieces(coded, pieces, [&](const uint8_t* q, size_t n) {
    rle_track_block(tracked, q, n);
  });
  if (tracked.last_byte != packed.last) {
    fuzz_fail("the state tracker carried over a different literal", packed.last,
              tracked.last_byte);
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
