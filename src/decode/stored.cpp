#include "decode/stored.h"

#include <algorithm>
#include <cstdint>

#include "decode/decoder.h"
#include "decode/rle.h"

namespace {

// Reads the entry's data a buffer at a time and hands each view to
// `consume`; returns the status that ended the reading early, if any.
template <typename Consume>
StreamStatus read_entry_data(ByteStream& archive, uint64_t complen,
                             Consume consume) {
  uint64_t remaining = complen;
  while (remaining > 0) {
    size_t got = 0;
    const uint8_t* p = read_view(
        archive, static_cast<size_t>(std::min<uint64_t>(remaining, SIZE_MAX)),
        &got);
    if (got == 0) {
      return stream_status(archive);
    }
    consume(p, got);
    remaining -= got;
  }
  return StreamStatus::ready;
}

}  // namespace

DecodeResult decode_stored(Decoder& d, const EntryHeader& h, ByteStream& archive,
                           ByteSink* out) {
  StreamStatus kept = read_entry_data(
      archive, h.complen,
      [&d, out](const uint8_t* p, size_t n) { emit_block(d.gate, p, n, out); });
  return finish_entry(d.gate, h, archive, out, kept);
}

DecodeResult decode_packed(Decoder& d, const EntryHeader& h, ByteStream& archive,
                           ByteSink* out) {
  rle_reset(d.rle);
  BlockBuffer buf(d.gate, out);
  StreamStatus kept = read_entry_data(
      archive, h.complen, [&d, &buf](const uint8_t* p, size_t n) {
        rle_put_block(d.rle, p, n, buf);
      });
  buf.flush();
  return finish_entry(d.gate, h, archive, out, kept);
}
