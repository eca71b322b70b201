// CRC-16/ARC: every path (tables, the carry-less folds of each width)
// gives the same value for every length, start alignment and starting
// value, and crc16_arc takes the widest path the machine has.
#include "decode/crc16.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "support/archive_builder.h"

namespace {

const uint8_t* bytes(const std::string& s) {
  return reinterpret_cast<const uint8_t*>(s.data());
}

std::string random_bytes(size_t n) {
  std::string data(n, '\0');
  uint32_t x = 12345;
  for (char& ch : data) {
    x = x * 1103515245u + 12345u;
    ch = static_cast<char>(x >> 24);
  }
  return data;
}

struct PathCase {
  const char* name;
  Crc16Path path;
};

// Narrowest first.
const PathCase path_cases[] = {
    {"tables", Crc16Path::tables},
    {"clmul128", Crc16Path::clmul128},
    {"clmul256", Crc16Path::clmul256},
    {"clmul512", Crc16Path::clmul512},
};

// Every length to 300 and then a spread past the paths' thresholds (64,
// 128 and 512 bytes) and their step sizes (64, 128, 256 bytes), each from
// every offset in a 64-byte line and from four starting values.
std::vector<size_t> lengths() {
  std::vector<size_t> out;
  for (size_t n = 0; n <= 300; ++n) {
    out.push_back(n);
  }
  for (size_t n = 301; n <= 5000; n += 37) {
    out.push_back(n);
  }
  for (size_t n :
       {511, 512, 513, 767, 768, 1023, 1024, 1025, 4096, 65535, 65536, 65537}) {
    out.push_back(n);
  }
  return out;
}

TEST(Crc16, EveryPathAgreesWithTheTables) {
  std::vector<PathCase> paths;
  for (const PathCase& c : path_cases) {
    if (crc16_arc_has_path(c.path)) {
      paths.push_back(c);
    } else {
      std::printf("[ note     ] %s: not in this build here\n", c.name);
    }
  }
  const std::string text = random_bytes(65537 + 64);
  // A copy with nothing after it, so that the sanitizers see a read past
  // the end of a block that ends where the allocation does.
  const std::vector<uint8_t> data(text.begin(), text.end());
  for (size_t n : lengths()) {
    const uint8_t* end = data.data() + data.size() - n;
    for (const PathCase& c : paths) {
      if (crc16_arc_by(c.path, end, n, 0) != crc16_arc_tables(end, n, 0)) {
        FAIL() << c.name << ": " << n << " bytes at the end";
      }
    }
    for (size_t offset = 0; offset < 64; ++offset) {
      for (uint16_t init : {0x0000, 0x0001, 0xBB3D, 0xFFFF}) {
        const uint8_t* p = data.data() + offset;
        const uint16_t want = crc16_arc_tables(p, n, init);
        for (const PathCase& c : paths) {
          if (crc16_arc_by(c.path, p, n, init) != want) {
            FAIL() << c.name << ": " << n << " bytes at offset " << offset
                   << " from " << init;
          }
        }
      }
    }
  }
}

// The tables themselves against the bit-by-bit CRC, and each path over a
// megabyte in one call and in 64 KiB blocks, as the decoders give it.
TEST(Crc16, LongInputsMatchTheBitwiseCrc) {
  const std::string data = random_bytes((1 << 20) + 7);
  const uint16_t want = ref_crc16(data);
  EXPECT_EQ(crc16_arc_tables(bytes(data), data.size(), 0), want);
  EXPECT_EQ(crc16_arc(bytes(data), data.size(), 0), want);
  for (const PathCase& c : path_cases) {
    if (!crc16_arc_has_path(c.path)) {
      continue;
    }
    SCOPED_TRACE(c.name);
    EXPECT_EQ(crc16_arc_by(c.path, bytes(data), data.size(), 0), want);
    uint16_t crc = 0;
    for (size_t off = 0; off < data.size(); off += 65536) {
      const size_t n = std::min<size_t>(65536, data.size() - off);
      crc = crc16_arc_by(c.path, bytes(data) + off, n, crc);
    }
    EXPECT_EQ(crc, want);
  }
}

// crc16_arc takes the widest path available (so the test above covered
// it), and on x86 with PCLMULQDQ never the tables: a build that lost the
// folding paths would fail here instead of only running slower.
TEST(Crc16, TakesTheWidestPathAvailable) {
  const Crc16Path taken = crc16_arc_path();
  EXPECT_TRUE(crc16_arc_has_path(taken));
  for (const PathCase& c : path_cases) {
    if (c.path == taken) {
      std::printf("[ note     ] crc16_arc takes %s\n", c.name);
    }
    if (c.path > taken) {
      EXPECT_FALSE(crc16_arc_has_path(c.path)) << c.name;
    }
  }
  const std::string data = random_bytes(70000);
  for (size_t n : {0, 63, 64, 127, 128, 511, 512, 4096, 70000}) {
    EXPECT_EQ(crc16_arc(bytes(data), n, 0x1234),
              crc16_arc_by(taken, bytes(data), n, 0x1234))
        << n;
  }
#if (defined(__x86_64__) || defined(__i386__)) && \
    (defined(__GNUC__) || defined(__clang__))
  if (__builtin_cpu_supports("pclmul")) {
    EXPECT_NE(taken, Crc16Path::tables);
  }
#endif
}

}  // namespace
