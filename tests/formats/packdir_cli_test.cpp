// PackDir archives walked by the whole program: the tree, types, dates,
// stored and compressed files at the archive's width, damaged archives.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/cli_runner.h"
#include "support/riscos_kinds.h"

namespace {

// The number wraps after 112, so lines repeat and compress well, while 4000 lines of at least 24
// bytes still give the compressor over 96,000 bytes to work through.
const std::string text = [] {
  std::string s;
  for (int i = 0; i < 4000; ++i) {
    s += "packed directory text " + std::to_string(i % 113) + "\n";
  }
  return s;
}();

// The shift binds before the OR, so type 0xFEB gives the load address 0xFFFFEB49: 0xFFF on top
// marks it as date-stamped, the type comes next, and 0x49 is the high byte of the date. Only
// twelve bits of type fit.
PackdirObject file(const std::string& name, const std::string& data,
                   uint32_t type = 0xFFF) {
  PackdirObject o;
  o.name = name;
  o.data = data;
  o.load = 0xFFF00049u | type << 8;
  return o;
}

PackdirObject dir(const std::string& name, std::vector<PackdirObject> children) {
  PackdirObject o;
  o.name = name;
  o.directory = true;
  o.load = 0xFFFDDC49;
  o.children = std::move(children);
  return o;
}

// The order matters to the Damaged test, which reaches !Boot as children[0] and Sprites as
// children[2], and cuts into Sprites because its data end the archive. Empty is there to show that
// a directory without files is still made.
PackdirObject tree() {
  PackdirObject stored = file("!Boot", "Set App$Dir <Obey$Dir>\n", 0xFEB);
  stored.stored = true;
  return dir("!App", {stored, dir("Docs", {file("ReadMe", text), dir("Empty", {})}),
                      file("Sprites", std::string(3000, '\x55'), 0xFF9)});
}

TEST(PackdirCli, EveryMode) {
  const std::string pack = packdir_archive(tree(), 13);
  const CliOptions files{.files = {{"a,68e", pack}}};
  // Directories get no line of their own in the output.
  const CliResult t = run_cli({"-t", "a,68e"}, files);
  EXPECT_EQ(t.status, 0) << t.err;
  EXPECT_EQ(t.out, padded("!App/!Boot") + " OK (stored, no CRC)\n" +
                       padded("!App/Docs/ReadMe") + " OK (compressed, no CRC)\n" +
                       padded("!App/Sprites") + " OK (compressed, no CRC)\n");
  const CliResult x = run_cli({"-x", "--hostfs", "a,68e"}, files);
  EXPECT_EQ(x.status, 0);
  // Type &fff adds no HostFS suffix, so ReadMe keeps its bare name while the other two files gain
  // theirs.
  EXPECT_TRUE(x.file("!App/Docs/ReadMe") == text);
  EXPECT_EQ(x.file("!App/!Boot,feb"), "Set App$Dir <Obey$Dir>\n");
  EXPECT_EQ(x.file("!App/Sprites,ff9"), std::string(3000, '\x55'));
  EXPECT_EQ(x.files.at("!App/Docs/ReadMe").mtime, 946684800);
  EXPECT_EQ(x.dirs, (std::vector<std::string>{"!App", "!App/Docs", "!App/Docs/Empty"}));
  // Naming a directory selects what lies below it.
  const CliResult sel = run_cli({"-x", "a,68e", "!App/Docs"}, files);
  EXPECT_EQ(sel.status, 0);
  EXPECT_TRUE(sel.has_file("!App/Docs/ReadMe"));
  EXPECT_FALSE(sel.has_file("!App/Sprites"));
  const CliResult json = run_cli({"-l", "--json", "a,68e"}, files);
  EXPECT_NE(json.out.find("\"kind\": \"packdir\""), std::string::npos);
  EXPECT_EQ(json.out.find("\"crc\""), std::string::npos);
  // Each archive is packed afresh at its width, from the narrowest accepted, 12 bits, to the
  // widest, 16.
  for (int width = 12; width <= 16; ++width) {
    SCOPED_TRACE(width);
    const CliResult w = run_cli({"-t", "a"}, {.files = {{"a", packdir_archive(tree(), width)}}});
    EXPECT_EQ(w.status, 0);
  }
}

// The expected output is one whole line without its newline, to be found among the lines that -t
// prints.
struct DamagedPackdir {
  const char* name;
  std::string archive;
  std::string out;
  int status;
};

TEST(PackdirCli, Damaged) {
  const std::string pack = packdir_archive(tree(), 13);
  PackdirObject longer = tree();
  // One more than the 3000 bytes Sprites really holds, so the data unpack in full and only the
  // length check fails.
  longer.children[2].length = 3001;
  PackdirObject missing = tree();
  missing.length = 4;  // the root claims one more object than it holds
  PackdirObject bad_type = tree();
  bad_type.children[0].type_word = 7;
  PackdirObject wide = tree();
  // Byte 5 follows the five bytes of "PACK\0" and holds the width less 12, so 9 means 21. The
  // complaint falls on ReadMe because !Boot, ahead of it, is stored and needs no width.
  const std::string too_wide = [&] {
    std::string p = packdir_archive(wide, 13);
    p[5] = 9;  // 21 bits
    return p;
  }();
  const DamagedPackdir cases[] = {
      {"stated length longer", packdir_archive(longer, 13),
       padded("!App/Sprites") + " failed length check", 5},
      {"objects stop early", packdir_archive(missing, 13),
       "archive cut short: entries missing", 5},
      {"cut inside the last file's data", pack.substr(0, pack.size() - 20),
       padded("!App/Sprites") + " cut short: 20 bytes missing", 5},
      {"unknown object type", packdir_archive(bad_type, 13), "bad archive header", 2},
      {"width past 16", too_wide, padded("!App/Docs/ReadMe") + " unsupported archive type 2", 5},
  };
  for (const DamagedPackdir& c : cases) {
    SCOPED_TRACE(c.name);
    const CliResult r = run_cli({"-t", "a"}, {.files = {{"a", c.archive}}});
    EXPECT_EQ(r.status, c.status) << r.out;
    const std::vector<std::string> lines = lines_of(r.out);
    // The line may stand anywhere, since undamaged entries print lines too.
    EXPECT_NE(std::find(lines.begin(), lines.end(), c.out), lines.end()) << r.out;
  }
}

}  // namespace
