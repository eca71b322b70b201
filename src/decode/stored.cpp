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

// Reads the entry's data straight into the sink's room, a room at a time,
// and checks them there: one read and one write a room, no copy between.
// Stops when the sink lends no room (a failed write, a sink without a
// buffer) and returns the bytes still to be read then, or 0 with
// `*kept` set to the status that ended the reading early, if any.
uint64_t read_into_room(CrcGate& gate, ByteStream& archive, uint64_t complen,
                        ByteSink& out, StreamStatus* kept) {
  uint64_t remaining = complen;
  while (remaining > 0) {
    size_t room = 0;
    uint8_t* p = out.room(&room);
    if (p == nullptr) {
      return remaining;
    }
    const size_t want = static_cast<size_t>(std::min<uint64_t>(remaining, room));
    const size_t got = read_block(archive, p, want);
    crc_update_block(gate, p, got);
    out.commit(output_taken(gate, got));
    remaining -= got;
    if (got < want) {
      *kept = stream_status(archive);
      return 0;
    }
  }
  return 0;
}

}  // namespace

DecodeResult decode_stored(Decoder& d, const EntryHeader& h, ByteStream& archive,
                           ByteSink* out) {
  StreamStatus kept = StreamStatus::ready;
  uint64_t rest = h.complen;
  if (out != nullptr) {
    rest = read_into_room(d.gate, archive, rest, *out, &kept);
  }
  if (rest > 0) {
    kept = read_entry_data(
        archive, rest,
        [&d, out](const uint8_t* p, size_t n) { emit_block(d.gate, p, n, out); });
  }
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
