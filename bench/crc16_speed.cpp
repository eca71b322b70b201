// CRC-16 speed of each path crc16_arc can take, side by side: every round
// times each path once, in turn, over the same buffer; the median of the
// rounds counts. Not a test; built by hand:
//
//   g++ -O2 -std=c++20 -I src -o /tmp/crc16_speed bench/crc16_speed.cpp
//       src/decode/crc16.cpp && /tmp/crc16_speed [rounds]
//
// Rows: blocks of 256 B to 64 KiB in a buffer that stays in cache (the
// decoders hand the CRC 64 KiB blocks they have just written), and one
// 32 MiB buffer. GB/s is 10^9 bytes a second.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "decode/crc16.h"

namespace {

const char* name(Crc16Path p) {
  switch (p) {
  case Crc16Path::tables:
    return "tables";
  case Crc16Path::clmul128:
    return "clmul128";
  case Crc16Path::clmul256:
    return "clmul256";
  case Crc16Path::clmul512:
    return "clmul512";
  }
  return "?";
}

volatile uint16_t sink;

// Seconds for `reps` passes of blocks of `block` bytes over `n` bytes.
double time_path(Crc16Path path, const uint8_t* p, size_t n, size_t block,
                 int reps) {
  const auto t0 = std::chrono::steady_clock::now();
  uint16_t crc = 0;
  for (int r = 0; r < reps; ++r) {
    for (size_t off = 0; off < n; off += block) {
      crc = crc16_arc_by(path, p + off, block, crc);
    }
  }
  const auto t1 = std::chrono::steady_clock::now();
  sink = crc;
  return std::chrono::duration<double>(t1 - t0).count();
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::atoi(argv[1]) : 11;
  std::vector<Crc16Path> paths;
  for (Crc16Path p : {Crc16Path::tables, Crc16Path::clmul128,
                      Crc16Path::clmul256, Crc16Path::clmul512}) {
    if (crc16_arc_has_path(p)) {
      paths.push_back(p);
    }
  }
  std::printf("crc16_arc takes %s; %d rounds, median GB/s\n",
              name(crc16_arc_path()), rounds);
  std::vector<uint8_t> big(size_t{32} << 20);
  uint32_t x = 12345;
  for (uint8_t& b : big) {
    x = x * 1103515245u + 12345u;
    b = static_cast<uint8_t>(x >> 24);
  }
  for (Crc16Path p : paths) {
    if (crc16_arc_by(p, big.data(), big.size(), 0) !=
        crc16_arc_tables(big.data(), big.size(), 0)) {
      std::printf("%s disagrees with the tables\n", name(p));
      return 1;
    }
  }
  struct Row {
    const char* label;
    size_t n;      // bytes covered per pass
    size_t block;  // bytes per call
  };
  const Row rows[] = {
      {"64 B blocks", 64 << 10, 64},        {"128 B blocks", 64 << 10, 128},
      {"256 B blocks", 64 << 10, 256},      {"512 B blocks", 64 << 10, 512},
      {"1 KiB blocks", 64 << 10, 1024},     {"4 KiB blocks", 64 << 10, 4096},
      {"64 KiB block", 64 << 10, 64 << 10}, {"32 MiB", big.size(), big.size()},
  };
  std::printf("%-14s", "");
  for (Crc16Path p : paths) {
    std::printf(" %9s", name(p));
  }
  std::printf("   best/clmul128\n");
  for (const Row& row : rows) {
    const size_t total = size_t{1} << 30;  // bytes per timing
    const int reps = static_cast<int>(std::max<size_t>(1, total / row.n));
    std::vector<std::vector<double>> secs(paths.size());
    for (int r = 0; r < rounds; ++r) {
      for (size_t i = 0; i < paths.size(); ++i) {
        secs[i].push_back(
            time_path(paths[i], big.data(), row.n, row.block, reps));
      }
    }
    std::printf("%-14s", row.label);
    double base = 0;
    double best = 0;
    for (size_t i = 0; i < paths.size(); ++i) {
      std::sort(secs[i].begin(), secs[i].end());
      const double gbs =
          static_cast<double>(row.n) * reps / secs[i][secs[i].size() / 2] / 1e9;
      std::printf(" %9.1f", gbs);
      if (paths[i] == Crc16Path::clmul128) {
        base = gbs;
      }
      best = std::max(best, gbs);
    }
    if (base > 0) {
      std::printf("   %.2fx", best / base);
    }
    std::printf("\n");
  }
  return 0;
}
