#include "decode/stored.h"

#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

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

namespace {

// Copies literal bytes from p towards end into dst until a marker or the
// end, at most max bytes (max >= 16 when p has 16 bytes to give); returns
// how many were copied. Sixteen bytes are examined and copied at a time.
inline size_t copy_literals(const uint8_t* p, const uint8_t* end,
                            uint8_t* dst, size_t max) {
  size_t done = 0;
#ifdef __SSE2__
  const __m128i marker = _mm_set1_epi8(static_cast<char>(rle_marker));
  while (done + 16 <= max && end - (p + done) >= 16) {
    const __m128i v =
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + done));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + done), v);
    const unsigned hits =
        static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, marker)));
    if (hits != 0) {
      return done + static_cast<size_t>(__builtin_ctz(hits));
    }
    done += 16;
  }
#endif
  while (done < max && p + done != end && p[done] != rle_marker) {
    dst[done] = p[done];
    ++done;
  }
  return done;
}

}  // namespace

void rle_put_block(const uint8_t* p, size_t n, Sink& sink) {
  const uint8_t* const end = p + n;
  // Invariant at the loop top: p is the next unread byte and, when
  // repeat_pending is set, it is a count.
  while (p != end) {
    uint8_t* dst = sink.room();
    if (rle.repeat_pending) {
      rle.repeat_pending = false;
      const uint8_t count = *p++;
      if (count == 0) {
        *dst = rle_marker;
        sink.advance(1);
      } else {
        std::memset(dst, rle.last_byte, count - 1u);
        sink.advance(count - 1u);
      }
      continue;
    }
    const size_t copied = copy_literals(p, end, dst, Sink::slack - 16);
    if (copied != 0) {
      sink.advance(copied);
      p += copied;
      rle.last_byte = p[-1];
    }
    if (p != end && *p == rle_marker) {
      rle.repeat_pending = true;
      ++p;
    }
  }
}

void rle_track_block(const uint8_t* p, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    if (rle.repeat_pending) {
      rle.repeat_pending = false;
    } else if (p[i] == rle_marker) {
      rle.repeat_pending = true;
    } else {
      rle.last_byte = p[i];
    }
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
