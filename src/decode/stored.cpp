#include "decode/stored.h"

#include <cstring>

namespace {

struct RleState {
  bool repeat_pending = false;
  uint8_t last_byte = 0;
};
RleState rle;  // the run's only run-length expander

void emit_one(uint8_t b, OutStream* out) {
  crc_update(b);
  if (out != nullptr) {
    output_byte(*out, b);
  }
}

// Reads the entry's data a buffer at a time and hands each view to
// `consume`; returns the status that ended the reading early, if any.
template <typename Consume>
StreamStatus read_entry_data(ByteStream& archive, uint32_t complen,
                             Consume consume) {
  uint32_t remaining = complen;
  while (remaining > 0) {
    size_t got = 0;
    const uint8_t* p = read_view(archive, remaining, &got);
    if (got == 0) {
      return stream_status(archive);
    }
    consume(p, got);
    remaining -= static_cast<uint32_t>(got);
  }
  return stream_ready;
}

}  // namespace

void rle_reset() { rle.repeat_pending = false; }
void rle_set_last_byte(uint8_t b) { rle.last_byte = b; }

void rle_put(uint8_t c, OutStream* out) {
  if (rle.repeat_pending) {
    rle.repeat_pending = false;
    if (c == 0) {
      emit_one(rle_marker, out);
      return;
    }
    for (int i = 1; i < c; ++i) {
      emit_one(rle.last_byte, out);
    }
    return;
  }
  if (c == rle_marker) {
    rle.repeat_pending = true;
    return;
  }
  rle.last_byte = c;
  emit_one(c, out);
}

void rle_put_block(const uint8_t* p, size_t n, Sink& sink) {
  const uint8_t* const end = p + n;
  // Invariant at the loop top: p is the next unread byte and, when
  // repeat_pending is set, it is a count.
  while (p != end) {
    if (rle.repeat_pending) {
      rle.repeat_pending = false;
      const uint8_t count = *p++;
      if (count == 0) {
        sink.put(rle_marker);
      } else {
        sink.put_run(rle.last_byte, count - 1u);
      }
      continue;
    }
    const uint8_t* marker = static_cast<const uint8_t*>(
        std::memchr(p, rle_marker, static_cast<size_t>(end - p)));
    const uint8_t* literal_end = marker != nullptr ? marker : end;
    if (literal_end != p) {
      sink.put_span(p, static_cast<size_t>(literal_end - p));
      rle.last_byte = literal_end[-1];
    }
    if (marker == nullptr) {
      return;
    }
    rle.repeat_pending = true;
    p = marker + 1;
  }
}

DecodeResult decode_stored(const EntryHeader& h, ByteStream& archive,
                           OutStream* out) {
  crc_reset();
  StreamStatus kept =
      read_entry_data(archive, h.complen, [out](const uint8_t* p, size_t n) {
        emit_block(p, n, out);
      });
  return finish_entry(h, archive, out, kept, StatusText::stored);
}

DecodeResult decode_packed(const EntryHeader& h, ByteStream& archive,
                           OutStream* out) {
  crc_reset();
  rle_reset();
  Sink sink(out);
  StreamStatus kept =
      read_entry_data(archive, h.complen, [&sink](const uint8_t* p, size_t n) {
        rle_put_block(p, n, sink);
      });
  sink.flush();
  return finish_entry(h, archive, out, kept, StatusText::packed);
}
