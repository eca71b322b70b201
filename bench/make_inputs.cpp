// Benchmark input maker: deterministic sample data and ARC-format archives
// of one entry. Built and driven by bench/run.sh; not part of the product.
//
//   make_inputs gen KIND BYTES SEED OUT     KIND: text, binary, random
//   make_inputs arc METHOD PLAIN DATA OUT   METHOD: stored, packed,
//       squashed, compressedN or crunchedN (N the width byte put before
//       DATA; crunched DATA codes the run-length coded PLAIN)
//   make_inputs pack PLAIN OUT              run-length coding (0x90 marker)
//   make_inputs tree FILES DIRS SEED OUT DIR  FILES stored RISC OS files of
//       100-4,096 bytes of text spread over DIRS directories, as one
//       archive OUT and as the same tree under DIR (made beforehand)
//
// "arc" writes marker, header (name, complen, crc and origlen of PLAIN),
// the entry data and the end marker.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

Bytes read_all(const char* path) {
  Bytes b;
  FILE* f = std::fopen(path, "rb");
  if (f == nullptr) {
    std::perror(path);
    std::exit(1);
  }
  uint8_t buf[1 << 16];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) {
    b.insert(b.end(), buf, buf + n);
  }
  std::fclose(f);
  return b;
}

void write_all(const char* path, const Bytes& b) {
  FILE* f = std::fopen(path, "wb");
  if (f == nullptr || std::fwrite(b.data(), 1, b.size(), f) != b.size() ||
      std::fclose(f) != 0) {
    std::perror(path);
    std::exit(1);
  }
}

struct Rng {  // xorshift64*
  uint64_t s;
  uint64_t next() {
    s ^= s >> 12;
    s ^= s << 25;
    s ^= s >> 27;
    return s * 0x2545F4914F6CDD1DULL;
  }
  uint32_t below(uint32_t n) { return static_cast<uint32_t>(next() % n); }
};

// English-like prose: words drawn with a skewed distribution from a fixed
// vocabulary, with punctuation, line breaks and the odd number.
Bytes make_text(size_t size, Rng& rng) {
  static const char* const words[] = {
      "the", "of", "and", "to", "a", "in", "is", "it", "that", "for",
      "file", "disc", "archive", "RISC", "OS", "Acorn", "module", "window",
      "icon", "menu", "application", "directory", "filer", "sprite", "font",
      "printer", "memory", "screen", "mode", "desktop", "command", "option",
      "version", "release", "program", "BASIC", "assembler", "library",
      "system", "network", "econet", "drive", "floppy", "hard", "format",
      "load", "save", "run", "type", "select", "adjust", "drag", "drop",
      "between", "through", "without", "however", "therefore", "because",
      "which", "there", "their", "would", "could", "should", "about",
      "information", "documentation", "configuration", "installation"};
  constexpr uint32_t nwords = sizeof words / sizeof words[0];
  Bytes b;
  b.reserve(size + 64);
  size_t line = 0;
  while (b.size() < size) {
    // Squaring a uniform draw favours the first words, as prose does.
    uint32_t u = rng.below(nwords * nwords);
    uint32_t w = nwords - 1 - static_cast<uint32_t>(std::sqrt(u) + 0.0);
    const char* word = words[w];
    if (rng.below(40) == 0) {
      char num[16];
      std::snprintf(num, sizeof num, "%u", rng.below(100000));
      word = num;
      b.insert(b.end(), num, num + std::strlen(num));
    } else {
      b.insert(b.end(), word, word + std::strlen(word));
    }
    line += std::strlen(word) + 1;
    uint32_t p = rng.below(20);
    if (p == 0) {
      b.push_back('.');
    } else if (p == 1) {
      b.push_back(',');
    }
    if (line > 64 + rng.below(12)) {
      b.push_back('\n');
      line = 0;
    } else {
      b.push_back(' ');
    }
  }
  b.resize(size);
  return b;
}

// Program-like binary: ARM-style 32-bit words from a small set of opcodes
// with varying fields, zero-filled tables, small integers and short runs.
Bytes make_binary(size_t size, Rng& rng) {
  Bytes b;
  b.reserve(size + 4096);
  uint32_t ops[64];
  for (uint32_t& op : ops) {
    op = static_cast<uint32_t>(rng.next()) & 0xFFF0F000u;
  }
  while (b.size() < size) {
    uint32_t kind = rng.below(16);
    if (kind < 11) {  // a stretch of code
      uint32_t n = 8 + rng.below(120);
      for (uint32_t i = 0; i < n; ++i) {
        uint32_t w = ops[rng.below(64) & rng.below(64)] |
                     (rng.below(16) << 12) | rng.below(256);
        for (int k = 0; k < 4; ++k) {
          b.push_back(static_cast<uint8_t>(w >> (8 * k)));
        }
      }
    } else if (kind < 13) {  // a table of small numbers
      uint32_t n = 16 + rng.below(200);
      for (uint32_t i = 0; i < n; ++i) {
        uint32_t v = rng.below(1000);
        b.push_back(static_cast<uint8_t>(v));
        b.push_back(static_cast<uint8_t>(v >> 8));
        b.push_back(0);
        b.push_back(0);
      }
    } else if (kind < 15) {  // a run of one byte
      uint32_t n = 4 + rng.below(500);
      b.insert(b.end(), n, rng.below(4) == 0 ? 0xFF : 0);
    } else {  // some raw noise (a sprite, say)
      uint32_t n = 16 + rng.below(400);
      for (uint32_t i = 0; i < n; ++i) {
        b.push_back(static_cast<uint8_t>(rng.next() >> 56));
      }
    }
  }
  b.resize(size);
  return b;
}

Bytes make_random(size_t size, Rng& rng) {
  Bytes b(size);
  for (size_t i = 0; i < size; i += 8) {
    uint64_t v = rng.next();
    for (size_t k = 0; k < 8 && i + k < size; ++k) {
      b[i + k] = static_cast<uint8_t>(v >> (8 * k));
    }
  }
  return b;
}

uint16_t crc16_arc(const Bytes& b) {
  uint16_t table[256];
  for (unsigned i = 0; i < 256; ++i) {
    unsigned c = i;
    for (int k = 0; k < 8; ++k) {
      c = (c & 1) ? (c >> 1) ^ 0xA001u : c >> 1;
    }
    table[i] = static_cast<uint16_t>(c);
  }
  uint16_t crc = 0;
  for (uint8_t c : b) {
    crc = static_cast<uint16_t>((crc >> 8) ^ table[(crc ^ c) & 0xFF]);
  }
  return crc;
}

Bytes rle_pack(const Bytes& plain) {
  Bytes out;
  out.reserve(plain.size() + plain.size() / 8);
  size_t i = 0;
  while (i < plain.size()) {
    const uint8_t c = plain[i];
    size_t run = 1;
    while (i + run < plain.size() && plain[i + run] == c && run < 255) {
      ++run;
    }
    if (c == 0x90) {
      for (size_t k = 0; k < run; ++k) {
        out.push_back(0x90);
        out.push_back(0);
      }
    } else if (run >= 3) {
      out.push_back(c);
      out.push_back(0x90);
      out.push_back(static_cast<uint8_t>(run));
    } else {
      out.insert(out.end(), run, c);
    }
    i += run;
  }
  return out;
}

void put16(Bytes& b, uint32_t v) {
  b.push_back(static_cast<uint8_t>(v));
  b.push_back(static_cast<uint8_t>(v >> 8));
}
void put32(Bytes& b, uint32_t v) {
  put16(b, v & 0xFFFF);
  put16(b, v >> 16);
}

// A stored RISC OS file or directory entry (0x82) dated 1 Jan 1994.
void put_riscos_entry(Bytes& a, const std::string& name, const Bytes& data,
                      bool directory) {
  a.push_back(0x1A);
  a.push_back(0x82);
  char field[13] = {};
  std::memcpy(field, name.data(), std::min<size_t>(name.size(), 12));
  a.insert(a.end(), field, field + 13);
  put32(a, static_cast<uint32_t>(data.size()));
  put16(a, (14 << 9) | (1 << 5) | 1);
  put16(a, 12 << 11);
  put16(a, crc16_arc(data));
  put32(a, static_cast<uint32_t>(data.size()));
  put32(a, directory ? 0xFFFDDC46 : 0xFFFFFF46);
  put32(a, 0x12345678);
  put32(a, 0x33);
  a.insert(a.end(), data.begin(), data.end());
}

int usage() {
  std::fputs(
      "usage: make_inputs gen text|binary|random BYTES SEED OUT\n"
      "       make_inputs arc stored|packed|squashed|compressedN|crunchedN PLAIN DATA "
      "OUT\n"
      "       make_inputs pack PLAIN OUT\n"
      "       make_inputs tree FILES DIRS SEED OUT DIR\n",
      stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    return usage();
  }
  const std::string cmd = argv[1];
  if (cmd == "gen" && argc == 6) {
    const std::string kind = argv[2];
    const size_t size = std::strtoull(argv[3], nullptr, 10);
    Rng rng{std::strtoull(argv[4], nullptr, 10) * 0x9E3779B97F4A7C15ULL + 1};
    Bytes b;
    if (kind == "text") {
      b = make_text(size, rng);
    } else if (kind == "binary") {
      b = make_binary(size, rng);
    } else if (kind == "random") {
      b = make_random(size, rng);
    } else {
      return usage();
    }
    write_all(argv[5], b);
    return 0;
  }
  if (cmd == "tree" && argc == 7) {
    const size_t files = std::strtoull(argv[2], nullptr, 10);
    const size_t dirs = std::strtoull(argv[3], nullptr, 10);
    Rng rng{std::strtoull(argv[4], nullptr, 10) * 0x9E3779B97F4A7C15ULL + 1};
    const Bytes prose = make_text(1 << 20, rng);
    const std::string root = argv[6];
    Bytes a;
    size_t made = 0;
    for (size_t d = 0; d < dirs; ++d) {
      char dname[16];
      std::snprintf(dname, sizeof dname, "Dir%02zu", d);
      put_riscos_entry(a, dname, {}, true);
      const std::string dpath = root + "/" + dname;
      if (mkdir(dpath.c_str(), 0777) != 0) {
        std::perror(dpath.c_str());
        return 1;
      }
      const size_t here = (files - made) / (dirs - d);
      for (size_t f = 0; f < here; ++f, ++made) {
        char fname[16];
        std::snprintf(fname, sizeof fname, "File%05zu", made);
        const size_t size = 100 + rng.below(3997);
        const size_t at = rng.below(static_cast<uint32_t>(prose.size() - size));
        const Bytes body(prose.begin() + at, prose.begin() + at + size);
        put_riscos_entry(a, fname, body, false);
        write_all((dpath + "/" + fname).c_str(), body);
      }
      a.push_back(0x1A);  // end of the directory
      a.push_back(0);
    }
    a.push_back(0x1A);
    a.push_back(0);
    write_all(argv[5], a);
    return 0;
  }
  if (cmd == "pack" && argc == 4) {
    write_all(argv[3], rle_pack(read_all(argv[2])));
    return 0;
  }
  if (cmd == "arc" && argc == 6) {
    const std::string method = argv[2];
    const Bytes plain = read_all(argv[3]);
    Bytes data = read_all(argv[4]);
    uint8_t comptype;
    if (method == "stored") {
      comptype = 2;
    } else if (method == "packed") {
      comptype = 3;
    } else if (method == "squashed") {
      comptype = 9;
    } else if (method.rfind("compressed", 0) == 0) {
      comptype = 127;
      data.insert(data.begin(),
                  static_cast<uint8_t>(std::atoi(method.c_str() + 10)));
    } else if (method.rfind("crunched", 0) == 0) {
      comptype = 8;  // DATA: LZW codes of the run-length coded file
      data.insert(data.begin(),
                  static_cast<uint8_t>(std::atoi(method.c_str() + 8)));
    } else {
      return usage();
    }
    Bytes a;
    a.push_back(0x1A);
    a.push_back(comptype);
    const char name[13] = "BENCH";
    a.insert(a.end(), name, name + 13);
    put32(a, static_cast<uint32_t>(data.size()));
    put16(a, 0x5A21);  // a date in 2025
    put16(a, 0x6000);
    put16(a, crc16_arc(plain));
    put32(a, static_cast<uint32_t>(plain.size()));
    a.insert(a.end(), data.begin(), data.end());
    a.push_back(0x1A);
    a.push_back(0);
    write_all(argv[5], a);
    return 0;
  }
  return usage();
}
