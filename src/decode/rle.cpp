#include "decode/rle.h"

#include <bit>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

void rle_put(RleState& r, uint8_t c, CrcGate& g, ByteSink* out) {
  if (r.repeat_pending) {
    r.repeat_pending = false;
    if (c == 0) {
      emit_byte(g, rle_marker, out);
      return;
    }
    for (int i = 1; i < c; ++i) {
      emit_byte(g, r.last_byte, out);
    }
    return;
  }
  if (c == rle_marker) {
    r.repeat_pending = true;
    return;
  }
  r.last_byte = c;
  emit_byte(g, c, out);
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
      return done + static_cast<size_t>(std::countr_zero(hits));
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

// Writes n (< 256) copies of c at dst, and up to 15 more bytes after them
// that the caller's slack allows: runs are short, mostly, and a library
// call for each costs more than the bytes.
static_assert(BlockBuffer::slack >= 255 + 15);
inline void fill_repeat(uint8_t* dst, uint8_t c, size_t n) {
#ifdef __SSE2__
  const __m128i v = _mm_set1_epi8(static_cast<char>(c));
  for (size_t i = 0; i < n; i += 16) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), v);
  }
#else
  std::memset(dst, c, n);
#endif
}

}  // namespace

void rle_put_block(RleState& r, const uint8_t* p, size_t n, BlockBuffer& buf) {
  const uint8_t* const end = p + n;
  // Invariant at the loop top: p is the next unread byte and, when
  // repeat_pending is set, it is a count.
  while (p != end) {
    uint8_t* dst = buf.room();
    if (r.repeat_pending) {
      r.repeat_pending = false;
      const uint8_t count = *p++;
      if (count == 0) {
        *dst = rle_marker;
        buf.advance(1);
      } else {
        fill_repeat(dst, r.last_byte, count - 1u);
        buf.advance(count - 1u);
      }
      continue;
    }
    const size_t copied = copy_literals(p, end, dst, BlockBuffer::slack - 16);
    if (copied != 0) {
      buf.advance(copied);
      p += copied;
      r.last_byte = p[-1];
    }
    if (p != end && *p == rle_marker) {
      r.repeat_pending = true;
      ++p;
    }
  }
}

void rle_track_block(RleState& r, const uint8_t* p, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    if (r.repeat_pending) {
      r.repeat_pending = false;
    } else if (p[i] == rle_marker) {
      r.repeat_pending = true;
    } else {
      r.last_byte = p[i];
    }
  }
}
