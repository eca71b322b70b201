#include "decode/crc16.h"

#include <array>
#include <cassert>
#include <cstring>

// The carry-less multiply paths need GCC's or Clang's builtins (target
// attributes, __builtin_cpu_supports); other compilers use the tables.
#if (defined(__x86_64__) || defined(__i386__)) && \
    (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define ARXTRA_HAVE_CLMUL 1
// The 256- and 512-bit paths on 64-bit x86 only, and not for Windows:
// there GCC may spill 32- and 64-byte vectors with aligned moves to a
// stack aligned to 16 (GCC bug 54412), which Wine's tests would not show.
#if defined(__x86_64__) && !defined(_WIN32)
#define ARXTRA_HAVE_VPCLMUL 1
#endif
#endif

namespace {

using CrcTables = std::array<std::array<uint16_t, 256>, 16>;

// tables[k][i]: the CRC of byte i followed by k zero bytes, for slicing
// sixteen bytes at a time. tables[0] is the classic byte table.
constexpr CrcTables make_crc_tables() {
  CrcTables t{};
  for (unsigned i = 0; i < 256; ++i) {
    unsigned c = i;
    for (int bit = 0; bit < 8; ++bit) {
      c = (c & 1) ? (c >> 1) ^ 0xA001u : c >> 1;
    }
    t[0][i] = static_cast<uint16_t>(c);
  }
  for (int k = 1; k < 16; ++k) {
    for (unsigned i = 0; i < 256; ++i) {
      const uint16_t prev = t[k - 1][i];
      t[k][i] = static_cast<uint16_t>((prev >> 8) ^ t[0][prev & 0xFF]);
    }
  }
  return t;
}

constexpr CrcTables crc_tables = make_crc_tables();
static_assert(crc_tables[0][1] == 0xC0C1);
static_assert(crc_tables[0][255] == 0x4040);

#ifdef ARXTRA_HAVE_CLMUL

// The shortest block each folding path takes: its accumulators' first
// load, and for the 512-bit one where it overtakes the 256-bit one (they
// are level at 256 bytes on Zen 4; the 128-bit folds beat the tables
// from 64 bytes). Shorter blocks go to the next narrower path.
constexpr size_t min_clmul128 = 64;
#ifdef ARXTRA_HAVE_VPCLMUL
constexpr size_t min_clmul256 = 128;
constexpr size_t min_clmul512 = 512;
#endif

// x^n mod P(x) for P = x^16 + x^15 + x^2 + 1, bit i holding x^i, placed
// bit-reflected in 64 bits (x^i at bit 63 - i) as the folding multiplies
// want it. A reflected carry-less product carries an extra factor x, so a
// fold over d bits uses the constants for x^(d-1) and x^(d+63).
constexpr uint64_t fold_constant(int n) {
  uint32_t r = 1;
  for (int i = 0; i < n; ++i) {
    r <<= 1;
    if (r & 0x10000) {
      r ^= 0x18005;
    }
  }
  uint64_t reflected = 0;
  for (int i = 0; i < 16; ++i) {
    if (r & (1u << i)) {
      reflected |= uint64_t{1} << (63 - i);
    }
  }
  return reflected;
}

// The pair for a fold over d bits: the low half multiplies the first 8
// bytes of a 16-byte lane (the higher power), the high half the last 8.
template <int d>
__m128i fold_pair() {
  constexpr uint64_t lo = fold_constant(d + 63);
  constexpr uint64_t hi = fold_constant(d - 1);
  return _mm_set_epi64x(static_cast<long long>(hi), static_cast<long long>(lo));
}

[[gnu::always_inline]] __attribute__((target("pclmul,sse2"))) inline __m128i
fold(__m128i x, __m128i k) {
  return _mm_xor_si128(_mm_clmulepi64_si128(x, k, 0x00),
                       _mm_clmulepi64_si128(x, k, 0x11));
}

// Every folding path ends here: x holds a 16-byte block congruent (mod P)
// to all the data folded into it; the last whole 16-byte blocks are folded
// in, and the CRC of x's bytes followed by the tail is the CRC of the
// whole. Inlined, so that it takes each caller's instruction encoding.
[[gnu::always_inline]] __attribute__((target("pclmul,sse2"))) inline uint16_t
finish128(__m128i x, const uint8_t* p, size_t n) {
  const __m128i k128 = fold_pair<128>();
  while (n >= 16) {
    x = _mm_xor_si128(fold(x, k128),
                      _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
    p += 16;
    n -= 16;
  }
  uint8_t last[16];
  _mm_storeu_si128(reinterpret_cast<__m128i*>(last), x);
  return crc16_arc_tables(p, n, crc16_arc_tables(last, 16, 0));
}

// Four 16-byte lanes are folded forward 64 bytes a step; each holds a
// block whose value is congruent (mod P) to all the data folded into it.
__attribute__((target("pclmul,sse2"))) uint16_t crc16_clmul128(const uint8_t* p,
                                                               size_t n,
                                                               uint16_t crc) {
  assert(n >= 64);
  const __m128i k512 = fold_pair<512>();
  const __m128i k128 = fold_pair<128>();
  auto load = [](const uint8_t* q) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(q));
  };
  __m128i x0 = _mm_xor_si128(load(p), _mm_cvtsi32_si128(crc));
  __m128i x1 = load(p + 16);
  __m128i x2 = load(p + 32);
  __m128i x3 = load(p + 48);
  p += 64;
  n -= 64;
  while (n >= 64) {
    x0 = _mm_xor_si128(fold(x0, k512), load(p));
    x1 = _mm_xor_si128(fold(x1, k512), load(p + 16));
    x2 = _mm_xor_si128(fold(x2, k512), load(p + 32));
    x3 = _mm_xor_si128(fold(x3, k512), load(p + 48));
    p += 64;
    n -= 64;
  }
  x1 = _mm_xor_si128(fold(x0, k128), x1);
  x2 = _mm_xor_si128(fold(x1, k128), x2);
  x3 = _mm_xor_si128(fold(x2, k128), x3);
  return finish128(x3, p, n);
}

bool have_clmul() {
  static const bool yes =
      __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse2");
  return yes;
}

#endif

#ifdef ARXTRA_HAVE_VPCLMUL

// The same folds on 256-bit vectors (two 16-byte lanes each). GCC 12
// ends these wide paths with no VZEROUPPER (their last instructions are
// 128-bit ones), and the SSE code that runs next pays for the upper
// halves left set (the 128-bit path ran at 60 % of its speed after them
// on Zen 4), so they clear them themselves.
#define ARXTRA_TARGET_256 __attribute__((target("avx2,vpclmulqdq,pclmul")))

ARXTRA_TARGET_256 inline __m256i fold256(__m256i x, __m256i k, __m256i data) {
  return _mm256_xor_si256(
      _mm256_xor_si256(_mm256_clmulepi64_epi128(x, k, 0x00),
                       _mm256_clmulepi64_epi128(x, k, 0x11)),
      data);
}

ARXTRA_TARGET_256 inline __m256i load256(const uint8_t* p) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

ARXTRA_TARGET_256 uint16_t crc16_clmul256(const uint8_t* p, size_t n,
                                          uint16_t crc) {
  assert(n >= 128);
  const __m256i k1024 = _mm256_broadcastsi128_si256(fold_pair<1024>());
  const __m256i k256 = _mm256_broadcastsi128_si256(fold_pair<256>());
  __m256i x0 = _mm256_xor_si256(load256(p),
                                _mm256_zextsi128_si256(_mm_cvtsi32_si128(crc)));
  __m256i x1 = load256(p + 32);
  __m256i x2 = load256(p + 64);
  __m256i x3 = load256(p + 96);
  p += 128;
  n -= 128;
  while (n >= 128) {
    x0 = fold256(x0, k1024, load256(p));
    x1 = fold256(x1, k1024, load256(p + 32));
    x2 = fold256(x2, k1024, load256(p + 64));
    x3 = fold256(x3, k1024, load256(p + 96));
    p += 128;
    n -= 128;
  }
  x1 = fold256(x0, k256, x1);
  x2 = fold256(x1, k256, x2);
  x3 = fold256(x2, k256, x3);
  while (n >= 32) {
    x3 = fold256(x3, k256, load256(p));
    p += 32;
    n -= 32;
  }
  const __m128i y =
      _mm_xor_si128(fold(_mm256_castsi256_si128(x3), fold_pair<128>()),
                    _mm256_extracti128_si256(x3, 1));
  _mm256_zeroupper();
  return finish128(y, p, n);
}

// And on 512-bit vectors (four lanes each).
#define ARXTRA_TARGET_512 __attribute__((target("avx512f,vpclmulqdq,pclmul")))

ARXTRA_TARGET_512 inline __m512i fold512(__m512i x, __m512i k, __m512i data) {
  return _mm512_ternarylogic_epi64(_mm512_clmulepi64_epi128(x, k, 0x00),
                                   _mm512_clmulepi64_epi128(x, k, 0x11), data,
                                   0x96);
}

// GCC 12 warns of the unset source inside the plain broadcast and lane
// extracts; the zero-masked forms have none.
ARXTRA_TARGET_512 inline __m512i broadcast512(__m128i x) {
  return _mm512_maskz_broadcast_i32x4(0xFFFF, x);
}

ARXTRA_TARGET_512 inline __m512i load512(const uint8_t* p) {
  return _mm512_loadu_si512(p);
}

ARXTRA_TARGET_512 uint16_t crc16_clmul512(const uint8_t* p, size_t n,
                                          uint16_t crc) {
  assert(n >= 256);
  const __m512i k2048 = broadcast512(fold_pair<2048>());
  const __m512i k512 = broadcast512(fold_pair<512>());
  __m512i x0 = _mm512_xor_si512(load512(p),
                                _mm512_zextsi128_si512(_mm_cvtsi32_si128(crc)));
  __m512i x1 = load512(p + 64);
  __m512i x2 = load512(p + 128);
  __m512i x3 = load512(p + 192);
  p += 256;
  n -= 256;
  while (n >= 256) {
    x0 = fold512(x0, k2048, load512(p));
    x1 = fold512(x1, k2048, load512(p + 64));
    x2 = fold512(x2, k2048, load512(p + 128));
    x3 = fold512(x3, k2048, load512(p + 192));
    p += 256;
    n -= 256;
  }
  x1 = fold512(x0, k512, x1);
  x2 = fold512(x1, k512, x2);
  x3 = fold512(x2, k512, x3);
  while (n >= 64) {
    x3 = fold512(x3, k512, load512(p));
    p += 64;
    n -= 64;
  }
  const __m128i k128 = fold_pair<128>();
  __m128i y = _mm512_maskz_extracti32x4_epi32(0xF, x3, 0);
  y = _mm_xor_si128(fold(y, k128), _mm512_maskz_extracti32x4_epi32(0xF, x3, 1));
  y = _mm_xor_si128(fold(y, k128), _mm512_maskz_extracti32x4_epi32(0xF, x3, 2));
  y = _mm_xor_si128(fold(y, k128), _mm512_maskz_extracti32x4_epi32(0xF, x3, 3));
  _mm256_zeroupper();
  return finish128(y, p, n);
}

bool have_vpclmul256() {
  static const bool yes = __builtin_cpu_supports("vpclmulqdq") &&
                          __builtin_cpu_supports("avx2") && have_clmul();
  return yes;
}

bool have_vpclmul512() {
  static const bool yes = __builtin_cpu_supports("vpclmulqdq") &&
                          __builtin_cpu_supports("avx512f") &&
                          have_vpclmul256();
  return yes;
}

#endif

Crc16Path best_path() {
  for (Crc16Path path :
       {Crc16Path::clmul512, Crc16Path::clmul256, Crc16Path::clmul128}) {
    if (crc16_arc_has_path(path)) {
      return path;
    }
  }
  return Crc16Path::tables;
}

}  // namespace

uint16_t crc16_arc_tables(const uint8_t* p, size_t n, uint16_t crc) {
  const auto& t = crc_tables;
  uint32_t c = crc;
  while (n >= 16) {
    uint64_t v;
    uint64_t w;
    std::memcpy(&v, p, 8);
    std::memcpy(&w, p + 8, 8);
    v ^= c;
    c = t[15][v & 0xFF] ^ t[14][(v >> 8) & 0xFF] ^ t[13][(v >> 16) & 0xFF] ^
        t[12][(v >> 24) & 0xFF] ^ t[11][(v >> 32) & 0xFF] ^
        t[10][(v >> 40) & 0xFF] ^ t[9][(v >> 48) & 0xFF] ^ t[8][v >> 56] ^
        t[7][w & 0xFF] ^ t[6][(w >> 8) & 0xFF] ^ t[5][(w >> 16) & 0xFF] ^
        t[4][(w >> 24) & 0xFF] ^ t[3][(w >> 32) & 0xFF] ^
        t[2][(w >> 40) & 0xFF] ^ t[1][(w >> 48) & 0xFF] ^ t[0][w >> 56];
    p += 16;
    n -= 16;
  }
  while (n-- > 0) {
    c = (c >> 8) ^ t[0][(c ^ *p++) & 0xFF];
  }
  return static_cast<uint16_t>(c);
}

uint16_t crc16_arc_update_byte(uint16_t crc, uint8_t byte) {
  return static_cast<uint16_t>((crc >> 8) ^ crc_tables[0][(crc ^ byte) & 0xFF]);
}

bool crc16_arc_has_path(Crc16Path path) {
  switch (path) {
  case Crc16Path::tables:
    return true;
#ifdef ARXTRA_HAVE_CLMUL
  case Crc16Path::clmul128:
    return have_clmul();
#endif
#ifdef ARXTRA_HAVE_VPCLMUL
  case Crc16Path::clmul256:
    return have_vpclmul256();
  case Crc16Path::clmul512:
    return have_vpclmul512();
#endif
  default:
    return false;
  }
}

Crc16Path crc16_arc_path() {
  static const Crc16Path path = best_path();
  return path;
}

uint16_t crc16_arc_by(Crc16Path path, const uint8_t* p, size_t n,
                      uint16_t crc) {
  switch (path) {
#ifdef ARXTRA_HAVE_VPCLMUL
  case Crc16Path::clmul512:
    if (n >= min_clmul512) {
      return crc16_clmul512(p, n, crc);
    }
    [[fallthrough]];
  case Crc16Path::clmul256:
    if (n >= min_clmul256) {
      return crc16_clmul256(p, n, crc);
    }
    [[fallthrough]];
#endif
#ifdef ARXTRA_HAVE_CLMUL
  case Crc16Path::clmul128:
    if (n >= min_clmul128) {
      return crc16_clmul128(p, n, crc);
    }
    [[fallthrough]];
#endif
  default:
    return crc16_arc_tables(p, n, crc);
  }
}

uint16_t crc16_arc(const uint8_t* p, size_t n, uint16_t crc) {
  return crc16_arc_by(crc16_arc_path(), p, n, crc);
}
