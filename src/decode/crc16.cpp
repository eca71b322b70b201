#include "decode/crc16.h"

#include <array>
#include <cstring>

// The carry-less multiply path needs GCC's or Clang's builtins (target
// attributes, __builtin_cpu_supports); other compilers use the tables.
#if (defined(__x86_64__) || defined(__i386__)) && \
    (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define ARXTRA_HAVE_CLMUL 1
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

// Low half multiplies the first 8 bytes of a block (the higher powers),
// high half the last 8.
constexpr uint64_t fold128_lo = fold_constant(128 + 63);
constexpr uint64_t fold128_hi = fold_constant(128 - 1);
constexpr uint64_t fold512_lo = fold_constant(512 + 63);
constexpr uint64_t fold512_hi = fold_constant(512 - 1);

__attribute__((target("pclmul,sse2"))) inline __m128i fold(__m128i x,
                                                           __m128i k) {
  return _mm_xor_si128(_mm_clmulepi64_si128(x, k, 0x00),
                       _mm_clmulepi64_si128(x, k, 0x11));
}

// Four 16-byte lanes are folded forward 64 bytes a step; each holds a
// block whose value is congruent (mod P) to all the data folded into it,
// so the CRC of the last block's bytes, followed by the tail, is the CRC
// of the whole.
__attribute__((target("pclmul,sse2"))) uint16_t crc16_clmul(const uint8_t* p,
                                                            size_t n,
                                                            uint16_t crc) {
  const __m128i k512 = _mm_set_epi64x(static_cast<long long>(fold512_hi),
                                      static_cast<long long>(fold512_lo));
  const __m128i k128 = _mm_set_epi64x(static_cast<long long>(fold128_hi),
                                      static_cast<long long>(fold128_lo));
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
  while (n >= 16) {
    x3 = _mm_xor_si128(fold(x3, k128), load(p));
    p += 16;
    n -= 16;
  }
  uint8_t last[16];
  _mm_storeu_si128(reinterpret_cast<__m128i*>(last), x3);
  return crc16_arc_tables(p, n, crc16_arc_tables(last, 16, 0));
}

bool have_clmul() {
  static const bool yes = __builtin_cpu_supports("pclmul") &&
                          __builtin_cpu_supports("sse2");
  return yes;
}

#endif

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

uint16_t crc16_arc(const uint8_t* p, size_t n, uint16_t crc) {
#ifdef ARXTRA_HAVE_CLMUL
  if (n >= 256 && have_clmul()) {
    return crc16_clmul(p, n, crc);
  }
#endif
  return crc16_arc_tables(p, n, crc);
}
