// Writes the archives the browser tests open into the directory named on
// the command line: every method in an ARC-format archive with RISC OS
// information and directories, the same entries as an ArcFS archive, a
// Zip, a Squash file and a PackDir archive, a damaged archive, and (with
// --big) an archive of 100 MB of compressed entries for the
// responsiveness check. Built by the native build.
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "support/archive_builder.h"
#include "support/crunch_old_encoder.h"
#include "support/encoders.h"
#include "support/riscos_kinds.h"
#include "support/squeeze_encoder.h"

namespace {

bool write_file(const std::string& path, const std::string& bytes) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) {
    return false;
  }
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return std::fclose(f) == 0 && ok;
}

// A RISC OS directory entry holding `contents` (entries without the end
// marker, which this adds).
std::string directory(const std::string& name, const std::string& contents) {
  ArcEntry e = riscos_file(name, contents + arc_end(), 0xDDC);
  e.load = 0xFFFDDC46;
  return arc_entry(e);
}

ArcEntry typed(ArcEntry e, uint16_t file_type) {
  e.comptype |= 0x80;
  e.load = 0xFFF00000u | static_cast<uint32_t>(file_type) << 8 | 0x46;
  e.exec = 0x12345678;
  e.attr = 0x33;
  e.date = static_cast<uint16_t>((21 << 9) | (3 << 5) | 14);  // 14 Mar 2001
  e.time = static_cast<uint16_t>((9 << 11) | (30 << 5));      // 09:30:00
  return e;
}

std::string lzw(const std::string& plain, int bits, bool width) {
  const std::string z = compress_stream(plain, bits);
  return width ? std::string(1, static_cast<char>(bits)) + z : z;
}

uint64_t next_random(uint64_t& s) {
  s ^= s << 13;
  s ^= s >> 7;
  s ^= s << 17;
  return s;
}

std::string text_of(size_t n, uint64_t seed) {
  static const char* words[] = {"Acorn ", "Archimedes ", "module ", "sprite ",
                                "!Run ", "Obey ", "HostFS ", "desktop\n"};
  std::string s;
  while (s.size() < n) {
    s += words[next_random(seed) % 8];
  }
  s.resize(n);
  return s;
}

// Every method, directories two deep, a name with an accented letter and
// a hard space, a text in RISC OS's alphabet, an untyped file.
std::string every_kind() {
  const std::string readme =
      "Read me\n\nCaf\xE9 \x80" "5 \x8C\x8D \xA3" "3\nThe end.\n";
  const std::string text = text_of(9000, 7);
  std::string runs(5000, 'A');
  runs += text_of(3000, 3) + std::string(4000, '\0');
  std::string binary;
  uint64_t seed = 11;
  for (int i = 0; i < 3000; ++i) {
    binary += static_cast<char>(next_random(seed));
  }
  ArcEntry untyped = coded_entry(0x82, "Module", binary, binary);
  untyped.load = 0x38000;
  untyped.exec = 0x3800C;
  untyped.attr = 3;
  const std::string app =
      arc_entry(typed(coded_entry(2, "!Run", "Run <Obey$Dir>.!RunImage\n",
                                  "Run <Obey$Dir>.!RunImage\n"), 0xFEB)) +
      arc_entry(typed(coded_entry(3, "!Sprites", rle_pack(runs), runs), 0xFF9)) +
      arc_entry(typed(coded_entry(127, "!RunImage", lzw(text, 12, true), text),
                      0xFFB)) +
      directory("Docs",
                arc_entry(typed(coded_entry(2, "ReadMe", readme, readme), 0xFFF)) +
                arc_entry(typed(coded_entry(9, "Caf\xE9\xA0Menu", lzw(text, 13, false),
                                            text), 0xFFF)) +
                arc_entry(typed(coded_entry(8, "Crunched",
                                            lzw(rle_pack(runs), 12, true), runs),
                                0xFFD)));
  return directory("!App", app) + arc_entry(untyped) +
         arc_entry(typed(coded_entry(4, "Squeezed", squeeze(text), text), 0xFFF)) +
         arc_entry(typed(coded_entry(5, "Crunch5", crunch_old(text, 5), text), 0xFFD)) +
         arc_entry(typed(coded_entry(6, "Crunch6", crunch_old(text, 6), text), 0xFFD)) +
         arc_entry(typed(coded_entry(7, "Crunch7", crunch_old(text, 7), text), 0xFFD)) +
         arc_end();
}

// A wrong CRC, an unknown method, then bytes that are no header.
std::string damaged() {
  const std::string good = "whole\n";
  ArcEntry bad = typed(coded_entry(2, "BadCRC", "broken\n", "broken\n"), 0xFFF);
  bad.crc = 0x1234;
  ArcEntry odd = typed(coded_entry(2, "Method20", "x", "x"), 0xFFD);
  odd.comptype = 20 | 0x80;
  return arc_entry(typed(coded_entry(2, "Good", good, good), 0xFFF)) +
         arc_entry(bad) + arc_entry(odd) + "this is no header";
}

// 100 MB of compressed entries of random bytes, 1 MiB each.
std::string big() {
  std::string out;
  uint64_t seed = 5;
  for (int i = 0; out.size() < 100'000'000; ++i) {
    std::string plain(1 << 20, '\0');
    for (char& c : plain) {
      c = static_cast<char>(next_random(seed) >> 24);
    }
    char name[16];
    std::snprintf(name, sizeof name, "Part%03d", i);
    out += arc_entry(typed(coded_entry(127, name, lzw(plain, 12, true), plain), 0xFFD));
  }
  return out + arc_end();
}

// The other kinds: a Zip with RISC OS types (deflated and stored entries,
// a directory), a Squash file, a PackDir archive.
bool write_other_kinds(const std::string& dir) {
  const std::string text = text_of(9000, 7);
  const std::string readme = "Read me\n\nCaf\xE9 \x80" "5\n";
  ZipRiscos obey;
  obey.load = 0xFFFFEB49;
  ZipRiscos plain_text;
  std::vector<ZipEntry> zip = {
      {.name = "!App/", .data = "", .method = 0},
      {.name = "!App/!Run", .data = "Run <Obey$Dir>.!RunImage\n", .method = 0,
       .riscos = obey},
      {.name = "!App/ReadMe", .data = readme, .method = 8, .riscos = plain_text},
      {.name = "!App/Text", .data = text, .method = 8, .riscos = plain_text},
      {.name = "plain.txt", .data = text, .method = 8},
  };
  PackdirObject root{.name = "Root", .directory = true};
  root.children.push_back({.name = "ReadMe", .data = readme});
  root.children.push_back({.name = "Text", .data = text});
  PackdirObject sub{.name = "Sub", .directory = true};
  sub.children.push_back({.name = "Stored", .data = text.substr(0, 500), .stored = true});
  root.children.push_back(sub);
  return write_file(dir + "/every-method.zip", zip_archive(zip)) &&
         write_file(dir + "/text.squash", squash_file(text)) &&
         write_file(dir + "/tree.packdir", packdir_archive(root));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: web_fixtures DIR [--big]\n");
    return 1;
  }
  const std::string dir = argv[1];
  if (!have_compress()) {
    std::fprintf(stderr, "web_fixtures: Debian's compress is needed\n");
    return 1;
  }
  const std::string arc = every_kind();
  auto arcfs = arcfs_entries_from_arc(arc);
  if (!arcfs) {
    std::fprintf(stderr, "web_fixtures: no ArcFS layout of the archive\n");
    return 1;
  }
  // ArcFS keeps a crunched entry's code width in its catalogue, which the
  // conversion does not do for them: the ArcFS archive has none.
  std::erase_if(*arcfs, [](const ArcfsEntry& e) {
    return (e.object_type & 0x7F) == 8;
  });
  bool ok = write_file(dir + "/every-method.arc", arc) &&
            write_file(dir + "/every-method.arcfs", build_arcfs(*arcfs)) &&
            write_file(dir + "/damaged.arc", damaged());
  ok = ok && write_other_kinds(dir);
  if (ok && argc > 2 && std::string(argv[2]) == "--big") {
    ok = write_file(dir + "/big.arc", big());
  }
  if (!ok) {
    std::fprintf(stderr, "web_fixtures: cannot write in %s\n", dir.c_str());
    return 1;
  }
  return 0;
}
