// ArcFS archives walked by the whole program: every method, nested
// directories and selection, damaged archives, a stream that cannot seek,
// local time, and the real ARC-format archives re-laid as ArcFS catalogues.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "formats/stamps.h"
#include "support/archive_builder.h"
#include "support/cli_runner.h"
#include "support/crunch_old_encoder.h"
#include "support/encoders.h"
#include "support/linux_only.h"
#include "support/squeeze_encoder.h"

namespace {

// Replaces the type byte that the builder chose, which lets a case ask for a method no builder
// makes. 0x8B, for one, is reported as unsupported type 11: the low seven bits hold the method.
ArcfsEntry typed(uint8_t object_type, ArcfsEntry e) {
  e.object_type = object_type;
  return e;
}

// The time stamp of `seconds` (since 1970) in an entry's load and exec,
// with the file type.
ArcfsEntry stamped(ArcfsEntry e, uint16_t file_type, int64_t seconds) {
  // The 40-bit time in centiseconds since 1900 is split: its low 32 bits go to exec and its top 8
  // bits to `high`, the low byte of load. `high` must stay within 8 bits or it would run into the
  // file type.
  uint32_t high = 0;
  riscos_time_from_calendar(seconds, &high, &e.exec);
  // The top twelve bits set mark load as a type and stamp, not an address. Type 0xFFF at
  // 1995-06-15 12:34:56 has `high` 0x46 and exec 0x222967C0, so load becomes 0xFFFFFF46, as the
  // settypes lines below expect.
  e.load = 0xFFF00000u | static_cast<uint32_t>(file_type) << 8 | high;
  return e;
}

// All four are UTC. The first two are even and survive the cut to two-second steps; the last two
// are odd and come out one second earlier, so 826543353 is listed as 11:22:32 and extracted as
// 826543352.
constexpr int64_t t_1994_01_01_120000 = 757425600;
constexpr int64_t t_1995_06_15_123456 = 803219696;
constexpr int64_t t_1996_03_11_112233 = 826543353;
constexpr int64_t t_1992_08_01_153135 = 712683095;

// Forty lines of 44 characters make 1760 bytes, the size the listing expects. The repetition gives
// the compressors something to work on.
const std::string fox = [] {
  std::string s;
  for (int i = 0; i < 40; ++i) {
    // The newline counts: 43 letters and spaces plus one make the 44 of each line.
    s += "the quick brown fox jumps over the lazy dog\n";
  }
  return s;
}();
// 34 bytes: two runs, then 0x90 twice, the byte that marks a run in the packed form and so has to
// be escaped, then a pair. "cc" is a literal of its own because c is a hexadecimal digit and would
// otherwise be read as part of the last \x90.
const std::string packed_plain =
    std::string(10, 'a') + std::string(20, 'b') + "\x90\x90" + "cc";
// 2060 bytes: a run of 300, more than a one-byte repeat count can hold, and then the text. It must
// stay below `fox`, since variables in one source file are initialised from top to bottom.
const std::string crunch_plain = std::string(300, 'A') + fox;

// A directory Docs with one entry of every method, closed by an end of
// directory; then a file with plain load and exec addresses and one
// without the RISC OS bit in its object type.
std::string every_method_archive() {
  // Opens a directory: the entries after it belong to Docs until the end-of-directory entry in the
  // list at the end of this function.
  ArcfsEntry docs = stamped(arcfs_directory("Docs"), 0xDDC,
                            t_1994_01_01_120000);
  // RISC OS uses the full stop to separate directories, so a slash in a name stands where other
  // systems have a dot. The tests expect ReadMe.txt on disk and in listings, but ReadMe/txt in
  // settypes.
  ArcfsEntry readme = arcfs_file("ReadMe/txt", "Read me first.\n", 0xFFF,
                                 t_1995_06_15_123456);
  // The builder takes the coded bytes and the plain ones separately; a reader has to turn the
  // first into the second.
  ArcfsEntry packed = stamped(
      arcfs_coded(0x83, "Packed", rle_pack(packed_plain), packed_plain), 0xFFF,
      t_1994_01_01_120000);
  // The width 12 is given twice, to the encoder and to the entry, and the two must agree. Comp16
  // does the same with 16, while the squashed entry passes its width of 13 to the encoder alone.
  ArcfsEntry comp12 = stamped(
      arcfs_coded(0xFF, "Comp12", compress_stream(fox, 12), fox, 12), 0xFFD,
      t_1996_03_11_112233);
  ArcfsEntry comp16 = stamped(
      arcfs_coded(0xFF, "Comp16", compress_stream(fox, 16), fox, 16), 0xFFD,
      t_1996_03_11_112233);
  ArcfsEntry squash = stamped(
      arcfs_coded(0x89, "Squash", compress_stream(fox, 13), fox), 0xFFF,
      t_1994_01_01_120000);
  // Crunching is two layers: runs are packed first and the result is then compressed. The plain
  // text given here is the one before both layers, so an extraction that undid only the
  // compression would not match it.
  ArcfsEntry crunch = stamped(
      arcfs_coded(0x88, "Crunch", compress_stream(rle_pack(crunch_plain), 12),
                  crunch_plain, 12),
      0xFFF, t_1994_01_01_120000);
  ArcfsEntry top = arcfs_file("Top", "top");
  // The top twelve bits are 0x123, not 0xFFF, so load and exec are plain addresses: the listing
  // prints both in hexadecimal and the extracted file gets no stamp from them.
  top.load = 0x12345678;
  top.exec = 0x9ABCDEF0;
  // Differs from the &3 of the other entries, so that the settypes line shows the attributes come
  // from the entry.
  top.attr = 0x33;
  ArcfsEntry plain = stamped(arcfs_file("Plain", "plain"), 0xFFF,
                             t_1992_08_01_153135);
  // Bit 7 is clear here. The stamp still sets the listed date and the file's time, and -T still
  // adds .fff, but the type column shows ---- and settypes has no line for it.
  plain.object_type = 0x02;
  plain.attr = 0;
  // The order is the directory structure: the end of directory after `crunch` closes Docs, so
  // `top` and `plain` land at the top level.
  return build_arcfs({docs, readme, packed, comp12, comp16, squash, crunch,
                      arcfs_end_of_directory(), top, plain});
}

// Object types 0x84 to 0x87 are the squeezed and old crunched methods.
TEST(ArcfsCli, SqueezedAndOldCrunchedObjectTypes) {
  // The second argument of crunch_old follows the object type: 5, 6 and 7 for 0x85, 0x86 and 0x87.
  // All four entries share one plain text, so a difference between them can only come from the
  // method.
  const std::string archive = build_arcfs(
      {arcfs_coded(0x84, "Four", squeeze(crunch_plain), crunch_plain),
       arcfs_coded(0x85, "Five", crunch_old(crunch_plain, 5), crunch_plain),
       arcfs_coded(0x86, "Six", crunch_old(crunch_plain, 6), crunch_plain),
       arcfs_coded(0x87, "Seven", crunch_old(crunch_plain, 7), crunch_plain)});
  const CliResult x = run_cli({"-x", "a.afs"}, {.files = {{"a.afs", archive}}});
  EXPECT_EQ(x.status, 0) << x.err;
  EXPECT_EQ(x.out,
            "Four                           unsqueezed\n"
            "Five                           uncrunched\n"
            "Six                            uncrunched\n"
            "Seven                          uncrunched\n");
  for (const char* name : {"Four", "Five", "Six", "Seven"}) {
    // Compared inside EXPECT_TRUE so that a failure prints the entry's name and not two texts of
    // 2060 bytes.
    EXPECT_TRUE(x.file(name) == crunch_plain) << name;
  }
}

TEST(ArcfsCli, ListsTestsAndExtractsEveryMethod) {
  // Has to come before every_method_archive(), whose compressed, squashed and crunched entries are
  // made by compress_stream.
  if (!have_compress()) {
    GTEST_SKIP() << "compress (ncompress) is not installed";
  }
  // One set of options serves all four runs below, so each of them starts from the same archive.
  const CliOptions with_archive{.files = {{"a.afs", every_method_archive()}}};

  CliResult list = run_cli({"-lv", "a.afs"}, with_archive);
  EXPECT_EQ(list.status, 0) << list.err;
  EXPECT_EQ(list.err, "");
  // Docs gets no line and is not counted. The total is the sum of the unpacked sizes: 15 + 34 + 3
  // * 1760 + 2060 + 3 + 5 = 7397.
  EXPECT_EQ(list.out,
            "filename                          size load/date exec/time type status\n"
            "--------                          ---- --------- --------- ---- ------\n"
            "Docs/ReadMe.txt                     15 15-Jun-95 12:34:56  &fff\n"
            "Docs/Packed                         34 01-Jan-94 12:00:00  &fff\n"
            "Docs/Comp12                       1760 11-Mar-96 11:22:32  &ffd\n"
            "Docs/Comp16                       1760 11-Mar-96 11:22:32  &ffd\n"
            "Docs/Squash                       1760 01-Jan-94 12:00:00  &fff\n"
            "Docs/Crunch                       2060 01-Jan-94 12:00:00  &fff\n"
            "Top                                  3 &12345678 &9abcdef0 ----\n"
            "Plain                                5 01-Aug-92 15:31:34  ----\n"
            "total of 7397 bytes in 8 files\n");
  // Listing must leave nothing behind; settypes belongs to extraction.
  EXPECT_TRUE(list.files.count("settypes") == 0);

  CliResult test = run_cli({"-t", "a.afs"}, with_archive);
  EXPECT_EQ(test.status, 0) << test.err;
  EXPECT_EQ(test.out,
            "Docs/ReadMe.txt                OK (stored)\n"
            "Docs/Packed                    OK (packed)\n"
            "Docs/Comp12                    OK (compressed)\n"
            "Docs/Comp16                    OK (compressed)\n"
            "Docs/Squash                    OK (squashed)\n"
            "Docs/Crunch                    OK (crunched)\n"
            "Top                            OK (stored)\n"
            "Plain                          OK (stored)\n");
  EXPECT_EQ(test.files.size(), 1u) << "the archive alone";
  EXPECT_TRUE(test.dirs.empty());

  CliResult x = run_cli({"-x", "a.afs"}, with_archive);
  EXPECT_EQ(x.status, 0) << x.err;
  EXPECT_EQ(x.out,
            "Docs/ReadMe.txt                unstored\n"
            "Docs/Packed                    unpacked\n"
            "Docs/Comp12                    uncompressed\n"
            "Docs/Comp16                    uncompressed\n"
            "Docs/Squash                    unsquashed\n"
            "Docs/Crunch                    uncrunched\n"
            "Top                            unstored\n"
            "Plain                          unstored\n");
  // The directory is created for its entries although the output has no line for it.
  EXPECT_EQ(x.dirs, std::vector<std::string>{"Docs"});
  EXPECT_EQ(x.file("Docs/ReadMe.txt"), "Read me first.\n");
  EXPECT_EQ(x.file("Docs/Packed"), packed_plain);
  EXPECT_EQ(x.file("Docs/Comp12"), fox);
  EXPECT_EQ(x.file("Docs/Comp16"), fox);
  EXPECT_EQ(x.file("Docs/Squash"), fox);
  EXPECT_EQ(x.file("Docs/Crunch"), crunch_plain);
  EXPECT_EQ(x.file("Top"), "top");
  EXPECT_EQ(x.file("Plain"), "plain");
  // These lines use the RISC OS form of a path, with a full stop between directories and a slash
  // inside the name. They carry the full stamp: Comp12 keeps exec &ad2e7b44 with its odd second,
  // while the file's own time is cut to the even one.
  EXPECT_EQ(x.file("settypes"),
            "SYS \"OS_File\", 1, \"Docs.ReadMe/txt\", &ffffff46, &222967c0,, &3\n"
            "SYS \"OS_File\", 1, \"Docs.Packed\", &ffffff45, &11352900,, &3\n"
            "SYS \"OS_File\", 1, \"Docs.Comp12\", &fffffd46, &ad2e7b44,, &3\n"
            "SYS \"OS_File\", 1, \"Docs.Comp16\", &fffffd46, &ad2e7b44,, &3\n"
            "SYS \"OS_File\", 1, \"Docs.Squash\", &ffffff45, &11352900,, &3\n"
            "SYS \"OS_File\", 1, \"Docs.Crunch\", &ffffff45, &11352900,, &3\n"
            "SYS \"OS_File\", 1, \"Top\", &12345678, &9abcdef0,, &33\n")
      << "Plain: no RISC OS information, no line";
  // Stamps in two-second steps from the RISC OS time stamps.
  EXPECT_EQ(x.files.at("Docs/ReadMe.txt").mtime, 803219696);
  EXPECT_EQ(x.files.at("Docs/Packed").mtime, 757425600);
  EXPECT_EQ(x.files.at("Docs/Comp12").mtime, 826543352);
  EXPECT_EQ(x.files.at("Plain").mtime, 712683094);
  // Top has no stamp to apply, so its time is that of the run itself, which is far later than any
  // stamp in this archive.
  EXPECT_GT(x.files.at("Top").mtime, 1500000000) << "plain load: no stamp";

  // Entries are chosen by their names without the suffix that -T adds. The suffix is .fff on disk
  // but /fff in settypes; Top has no file type and keeps its bare name.
  CliResult typed_names = run_cli({"-xT", "a.afs", "Docs/ReadMe.txt",
                                   "Docs/Comp12", "Top", "Plain"},
                                  with_archive);
  EXPECT_EQ(typed_names.status, 0) << typed_names.err;
  EXPECT_EQ(typed_names.out,
            "Docs/ReadMe.txt                unstored\n"
            "Docs/Comp12                    uncompressed\n"
            "Top                            unstored\n"
            "Plain                          unstored\n");
  EXPECT_TRUE(typed_names.has_file("Docs/ReadMe.txt.fff"));
  EXPECT_TRUE(typed_names.has_file("Docs/Comp12.ffd"));
  EXPECT_TRUE(typed_names.has_file("Top"));
  EXPECT_TRUE(typed_names.has_file("Plain.fff")) << "suffix without the bit";
  EXPECT_EQ(typed_names.file("settypes"),
            "SYS \"OS_File\", 1, \"Docs.ReadMe/txt/fff\", &ffffff46, &222967c0,, &3\n"
            "SYS \"OS_File\", 1, \"Docs.Comp12/ffd\", &fffffd46, &ad2e7b44,, &3\n"
            "SYS \"OS_File\", 1, \"Top\", &12345678, &9abcdef0,, &33\n");
}

TEST(ArcfsCli, NestedDirectoriesAndSelection) {
  ArcfsEntry a = stamped(arcfs_directory("A"), 0xDDC, t_1994_01_01_120000);
  ArcfsEntry b = stamped(arcfs_directory("B"), 0xDDC, t_1995_06_15_123456);
  // The first end closes B, so y belongs to A; the second closes A, so z is at the top. The third
  // finds no directory open and ends the walk, which is why "never" appears in no result.
  const std::string archive = build_arcfs(
      {a, b, arcfs_file("x", "in b"), arcfs_end_of_directory(), arcfs_file("y", "in a"),
       arcfs_end_of_directory(), arcfs_file("z", "top"), arcfs_end_of_directory(),
       arcfs_file("never", "after the top-level end")});
  const CliOptions with_archive{.files = {{"n.afs", archive}}};

  CliResult list = run_cli({"-l", "n.afs"}, with_archive);
  EXPECT_EQ(list.status, 0);
  EXPECT_EQ(list.out,
            "A/B/x                         \n"
            "A/y                           \n"
            "z                             \n");

  // Selection ignores case and works on the whole path: a/b/X finds A/B/x, and Z finds z.
  CliResult chosen = run_cli({"-x", "n.afs", "a/b/X", "Z"}, with_archive);
  EXPECT_EQ(chosen.status, 0) << chosen.err;
  EXPECT_EQ(chosen.out,
            "A/B/x                          unstored\n"
            "z                              unstored\n");
  // Both parents of the chosen entry are made, though neither was named in the arguments.
  EXPECT_EQ(chosen.dirs, (std::vector<std::string>{"A", "A/B"}));
  EXPECT_EQ(chosen.file("A/B/x"), "in b");
  EXPECT_EQ(chosen.file("z"), "top");
  EXPECT_FALSE(chosen.has_file("A/y"));
  EXPECT_EQ(chosen.file("settypes"),
            "SYS \"OS_File\", 1, \"A.B.x\", &ffffff49, &7947c800,, &3\n"
            "SYS \"OS_File\", 1, \"z\", &ffffff49, &7947c800,, &3\n");
  // Holds for every case here: extraction must write inside its own directory alone.
  EXPECT_TRUE(chosen.outside.empty());
}

// One run of the program on one archive, with everything it must print, return and create. The
// archive is stored as a.afs, so `args` has to name that file. `want_dirs` comes last and defaults
// to none, since only cases that extract directories set it.
struct DamagedCase {
  const char* name;
  std::string archive;
  std::vector<std::string> args;
  std::string want_out;
  std::string want_err;
  int want_status;
  std::vector<std::string> want_dirs = {};
};

// Keeps the first n bytes, or everything if s is shorter. The case that uses it cuts at 96 + 36 +
// 20 = 152: the 96-byte header, one whole entry of 36 bytes and 20 bytes of the second. The data
// would start at 168, so One is missing all 5 of its bytes.
std::string cut(const std::string& s, size_t n) { return s.substr(0, n); }

// Sets the stored length and the data offset, overriding what the builder would fill in. The
// offset counts from the start of the data: with two entries that is 96 + 2 * 36 = 168, so an
// offset of 168 points to byte 336, past the end, and all 1000 bytes are reported missing.
ArcfsEntry with(ArcfsEntry e, uint32_t complen, uint32_t info) {
  e.complen = complen;
  e.info = info;
  return e;
}

// The heading that -lv prints, shared by the cases below and the time zone test. With -q added it
// is left out, while the total line stays.
const std::string header_lines =
    "filename                          size load/date exec/time type status\n"
    "--------                          ---- --------- --------- ---- ------\n";

// RISC OS time stamps at the ends of their range and either side of the
// 32-bit ends.
std::vector<ArcfsEntry> stamps_1900_to_2248() {
  // Sets load and exec directly instead of going through stamped(), so that the cases fix the
  // exact 40-bit value. The file type is 0xFFF for each.
  const auto at = [](const char* name, uint8_t high, uint32_t exec) {
    ArcfsEntry e = arcfs_file(name, "x");
    e.load = 0xFFFFFF00u | high;
    e.exec = exec;
    return e;
  };
  // First is 0 and Last is 2^40 - 1 centiseconds, the two ends of the range. Last falls on an odd
  // second, 06:57:57, and is therefore listed as 06:57:56. Far is 2200000000 seconds after 1970,
  // just above the signed 32-bit limit of 2147483647.
  return {at("First", 0x00, 0x00000000),   // 1900-01-01 00:00:00
          at("Old", 0x25, 0x11CB8320),     // 1950-06-15 08:30:00
          at("Far", 0x66, 0xA79F0200),     // 2039-09-18 23:06:40
          at("Last", 0xFF, 0xFFFFFFFF)};   // 2248-06-03 06:57:57
}

// The expected results follow a pattern. A version or format that is not understood gives a
// message and status 0. A catalogue cut by the end of the file gives "bad archive header" and
// status 2, even if an entry failed as well. Failed entries in a complete catalogue give status 5.
// Catalogue entries take 36 bytes, so a length of 35 holds none, and a length of 100 holds two
// with 28 bytes left over.
const std::vector<DamagedCase>& damaged_cases() {
  // Built once, on the first call. In the -R case the data of A, B and C fill bytes 0 to 14 and
  // M's 0x1A 0x02, which looks like an archive header, stands at 15. The scans start at 0, 1 and 0
  // and stop there, skipping 15 + 14 + 15 = 44 bytes. In the wrapping case the data start is
  // 0xFFFFFFFF, and adding the entry's offset modulo 2^32 leads back to the real data.
  static const std::vector<DamagedCase> cases = {
      // Version and format: the message whatever -q says, result 0.
      {"version 41", build_arcfs({arcfs_file("One", "hello")}, {.version = 41}),
       {"-l", "a.afs"},
       "Archive created by a newer version of ArcFS (0.41)\n", "", 0},
      {"version 260 quiet verbose",
       build_arcfs({arcfs_file("One", "hello")}, {.version = 260}),
       {"-lqv", "a.afs"},
       "Archive created by a newer version of ArcFS (2.60)\n"
       "total of 0 bytes in 0 files\n", "", 0},
      {"format 1 extracting",
       build_arcfs({arcfs_file("One", "hello")}, {.format = 1}),
       {"-x", "a.afs"}, "Archive format 1 not understood\n", "", 0},

      // Catalogue lengths.
      {"length 0", build_arcfs({arcfs_file("One", "hello")}, {.catalogue_length = 0}),
       {"-lv", "a.afs"}, header_lines + "total of 0 bytes in 0 files\n", "", 0},
      {"length 35",
       build_arcfs({arcfs_file("One", "hello")}, {.catalogue_length = 35}),
       {"-t", "a.afs"}, "", "", 0},
      {"length 100",
       build_arcfs({arcfs_file("One", "hello"), arcfs_file("Two", "world!"),
                    arcfs_file("Three", "abc")}, {.catalogue_length = 100}),
       {"-t", "a.afs"},
       "One                            OK (stored)\n"
       "Two                            OK (stored)\n", "", 0},
      // The end of the file cuts the catalogue, the archive's headers.
      {"millions announced, file ends",
       build_arcfs({arcfs_file("One", "hello"), arcfs_file("Two", "world!")},
                   {.catalogue_length = 0xFFFFFFF0}),
       {"-l", "a.afs"},
       "One                           \n"
       "Two                           \n"
       "bad archive header\n", "", 2},
      {"millions announced, extracting",
       build_arcfs({arcfs_directory("A"), arcfs_file("One", "")},
                   {.catalogue_length = 0xFFFFFFF0}),
       {"-x", "a.afs"}, "A/One                          unstored\nbad archive header\n",
       "", 2, {"A"}},
      // The cut falls in the second entry: its data and the first entry's
      // are gone too.
      {"catalogue cut short",
       cut(build_arcfs({arcfs_file("One", "hello"), arcfs_file("Two", "world!")}),
           96 + 36 + 20),
       {"-t", "a.afs"},
       "One                            cut short: 5 bytes missing\n"
       "bad archive header\n",
       "arxtra: 1 of 1 entry failed (1 cut short)\n", 2},

      // Lengths and offsets.
      {"complen beyond the archive",
       build_arcfs({with(arcfs_file("One", "hello"), 1000, 168),
                    arcfs_file("Two", "world!")}),
       {"-l", "a.afs"},
       "One                            cut short: 1000 bytes missing\n"
       "Two                           \n",
       "arxtra: 1 of 2 entries failed (1 cut short)\n", 5},
      {"entries failing the size check, each scanning from its data (-R)",
       build_arcfs({with(arcfs_file("A", "hello"), 1000, 0),
                    with(arcfs_file("B", "hello"), 1000, 1),
                    with(arcfs_file("C", "hello"), 1000, 0),
                    arcfs_file("M", std::string("\x1A\x02", 2))}),
       {"-t", "-R", "a.afs"},
       "bad archive header... retrying\n"
       "bad archive header... retrying\n"
       "bad archive header... retrying\n"
       "M                              OK (stored)\n",
       "arxtra: 3 damaged stretches skipped (44 bytes)\n", 5},
      {"data offset beyond the end",
       build_arcfs({with(arcfs_file("Far", "hello"), 5, 0x7FFFFFFF),
                    arcfs_file("Two", "world!")}),
       {"-t", "a.afs"},
       "Far                            cut short: 5 bytes missing\n"
       "Two                            OK (stored)\n",
       "arxtra: 1 of 2 entries failed (1 cut short)\n", 5},
      {"data start and offset wrap to the data",
       build_arcfs({arcfs_file("One", "hello")}, {.data_start = 0xFFFFFFFF}),
       {"-t", "a.afs"}, "One                            OK (stored)\n", "", 0},
      {"unsupported object type",
       build_arcfs({typed(0x8B, arcfs_file("Odd", "hello")), arcfs_file("Two", "world!")}),
       {"-t", "a.afs"},
       "Odd                            unsupported archive type 11\n"
       "Two                            OK (stored)\n",
       "arxtra: 1 of 2 entries failed (1 unsupported method)\n", 5},

      // Names that would lead elsewhere stay inside the current directory.
      {"hostile names",
       build_arcfs({arcfs_directory(".."), arcfs_file("a:b", "1"), arcfs_file("", "2"),
                    arcfs_file("//", "3"), arcfs_end_of_directory()}),
       {"-x", "a.afs"},
       "__/a_b                         unstored\n"
       "__/_                           unstored\n"
       "__/__                          unstored\n", "", 0, {"__"}},

      // Time stamps over their whole range, before 1970 and after 2038
      // (two-digit years in the listing).
      {"stamps from 1900 to 2248",
       build_arcfs(stamps_1900_to_2248()),
       {"-lv", "a.afs"},
       header_lines +
           "First                                1 01-Jan-00 00:00:00  &fff\n"
           "Old                                  1 15-Jun-50 08:30:00  &fff\n"
           "Far                                  1 18-Sep-39 23:06:40  &fff\n"
           "Last                                 1 03-Jun-48 06:57:56  &fff\n"
           "total of 4 bytes in 4 files\n",
       "", 0},
  };
  return cases;
}

TEST(ArcfsCli, DamagedArchives) {
  for (const DamagedCase& c : damaged_cases()) {
    // Puts the case's name into each failure message, since all cases share the same checks.
    SCOPED_TRACE(c.name);
    CliResult r = run_cli(c.args, {.files = {{"a.afs", c.archive}}});
    EXPECT_EQ(r.out, c.want_out);
    EXPECT_EQ(r.err, c.want_err);
    EXPECT_EQ(r.status, c.want_status);
    EXPECT_EQ(r.dirs, c.want_dirs);
    // Matters most for the hostile names: ".." must become "__", and ":" and "/" must become "_",
    // before a path is made from them.
    EXPECT_TRUE(r.outside.empty());
  }
}

// An archive that cannot seek (a pipe): the entry whose data lie beyond
// what has been read is never handed out; the message comes once inside
// each directory that the driver closes, and once more at the top.
TEST(ArcfsCli, CannotSeekRepeatsForEachOpenDirectory) {
  SKIP_UNLESS_LINUX("/proc and symbolic links");
  ArcfsEntry far = arcfs_file("Far", "");
  // One megabyte past the start of the data, far beyond this small archive. Far holds no bytes,
  // yet its position alone is enough to require a seek.
  far.info = 0x00100000;
  const std::string archive = build_arcfs(
      {arcfs_directory("A"), arcfs_directory("B"), far, arcfs_file("Y", "")});
  int fds[2];
  // Close-on-exec keeps the program from inheriting the write end; with a copy of it open, the
  // program would wait for more data instead of reaching the end of the pipe.
  ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
  // Nobody is reading yet, so the whole archive has to fit in the pipe's buffer or this call would
  // block. A header and four entries are a few hundred bytes.
  ASSERT_EQ(::write(fds[1], archive.data(), archive.size()),
            static_cast<ssize_t>(archive.size()));
  ::close(fds[1]);
  // The program reaches the pipe through this process's entry in /proc, by way of the link p.afs
  // made below. The read end must therefore stay open until run_cli returns.
  const std::string target =
      "/proc/" + std::to_string(::getpid()) + "/fd/" + std::to_string(fds[0]);
  // The size of a pipe cannot be had, so -q lets the run go on.
  CliResult r = run_cli({"-lqv", "p.afs"},
                        {.setup = [&](const std::string& dir) {
                          // The assertion returns from this lambda alone, which is why the lambda
                          // has to return void.
                          ASSERT_EQ(::symlink(target.c_str(),
                                              (dir + "/p.afs").c_str()),
                                    0);
                        }});
  ::close(fds[0]);
  EXPECT_EQ(r.status, 0);
  // One message for B, one for A and one for the top level. Neither Far nor Y is listed, so the
  // total is 0.
  EXPECT_EQ(r.out,
            "Cannot seek compressed data in this file\n"
            "Cannot seek compressed data in this file\n"
            "Cannot seek compressed data in this file\n"
            "total of 0 bytes in 0 files\n");
}

// The listed time follows the time zone; the stamp on the extracted file
// is the same instant in every zone.
TEST(ArcfsCli, LocalTimeConversion) {
  // Without the zone file the C library would fall back to UTC, and the London case would fail as
  // if the conversion were wrong.
  ASSERT_TRUE(file_exists("/usr/share/zoneinfo/Europe/London"))
      << "tzdata is missing";
  const std::string archive =
      build_arcfs({arcfs_file("Summer", "sun", 0xFFF, t_1995_06_15_123456),
                   arcfs_file("Winter", "ice", 0xFFF, t_1994_01_01_120000)});
  // The zone setting passed to the program's environment, and the two listing lines expected under
  // it.
  struct Zone {
    const char* tz;
    std::string listing;
  };
  // London is an hour ahead of UTC in June and level with it in January, so only Summer moves,
  // from 12:34:56 to 13:34:56.
  const Zone zones[] = {
      {"TZ=UTC",
       "Summer                               3 15-Jun-95 12:34:56  &fff\n"
       "Winter                               3 01-Jan-94 12:00:00  &fff\n"},
      {"TZ=Europe/London",
       "Summer                               3 15-Jun-95 13:34:56  &fff\n"
       "Winter                               3 01-Jan-94 12:00:00  &fff\n"},
  };
  for (const Zone& z : zones) {
    SCOPED_TRACE(z.tz);
    const CliOptions options{.files = {{"t.afs", archive}}, .env = {z.tz}};
    CliResult list = run_cli({"-lv", "t.afs"}, options);
    EXPECT_EQ(list.out, header_lines + z.listing +
                            "total of 6 bytes in 2 files\n");
    CliResult x = run_cli({"-x", "t.afs"}, options);
    EXPECT_EQ(x.status, 0);
    // The same numbers for both zones: the stored time is taken as UTC, and only its display is
    // local.
    EXPECT_EQ(x.files.at("Summer").mtime, 803219696);
    EXPECT_EQ(x.files.at("Winter").mtime, 757425600);
  }
}

// Former fault: stamps were converted modulo 2^32 seconds, so 1900 came
// out as 2036 and 2039 as 1903.
TEST(ArcfsCli, StampsFrom1900To2248AreThemselves) {
  const CliResult x = run_cli(
      {"-x", "a.afs"}, {.files = {{"a.afs", build_arcfs(stamps_1900_to_2248())}}});
  EXPECT_EQ(x.status, 0) << x.err;
  // ext4 holds times from December 1901 on and keeps its earliest instead.
  EXPECT_LE(x.files.at("First").mtime, -2147483648) << "1900-01-01";
  // Negative, since it lies before 1970: a conversion through an unsigned number would put it in
  // the next century.
  EXPECT_EQ(x.files.at("Old").mtime, -616865400);
  EXPECT_EQ(x.files.at("Far").mtime, 2200000000);
  // Above 2^32, so it cannot pass through a 32-bit count of seconds. The exact end is 8786127477,
  // cut here to the even second.
  EXPECT_EQ(x.files.at("Last").mtime, 8786127476);
}

// ---------------------------------------------------------------------------
// Real ARC-format archives re-laid as ArcFS catalogues

std::string real_corpus() {
  // The first directory holding SOURCES.md wins, the source tree before the fixed path. An empty
  // result means neither was found, and the test then skips itself.
  for (const char* dir : {ARXTRA_SOURCE_DIR "/../shared/corpus/real",
                          "/work/shared/corpus/real"}) {
    if (file_exists(std::string(dir) + "/SOURCES.md")) {
      return dir;
    }
  }
  return {};
}

// Paths below the directory that real_corpus() returns. The count of 128 dated lines at the end of
// the test depends on this list, so a change here needs a new count there.
const char* const real_archives[] = {
    "ncw-www/director26.arc.bin", "ncw-www/fcfs102b.arc.bin",
    "ncw-www/fcfs110.arc.bin",    "ncw-www/juggling.arc.bin",
    "ncw-www/mboxtidy0.01.arc.bin", "ncw-www/numbers012.arc.bin",
    "riscos2003/jpegdoc00,ddc",   "riscos2003/new.arc",
    "riscos2003/new-oldversion.arc",
};

// The "dd-Mon-yy hh:mm:ss" of a details line with a two-digit year and a
// file type, 24 characters from its end (long names push it right), as
// seconds.
time_t listed_time(const std::string& line) {
  static const char* const months[] = {"Jan", "Feb", "Mar", "Apr",
                                       "May", "Jun", "Jul", "Aug",
                                       "Sep", "Oct", "Nov", "Dec"};
  struct tm tm = {};
  // Zeroed and one larger than the three letters read, because %3c stores no terminator.
  char month[4] = {};
  // The tail "15-Jun-95 12:34:56  &fff" is 18 + 2 + 4 = 24 characters. The length check comes
  // first so that the pointer cannot land before the start of the line, and all six fields must
  // match.
  if (line.size() < 33 ||
      std::sscanf(line.c_str() + line.size() - 24, "%2d-%3c-%2d %2d:%2d:%2d",
                  &tm.tm_mday, month, &tm.tm_year, &tm.tm_hour, &tm.tm_min,
                  &tm.tm_sec) != 6) {
    // Marks a line without a date, such as one that shows load and exec addresses; the caller
    // checks for it.
    return -1;
  }
  for (int m = 0; m < 12; ++m) {
    if (std::string(month) == months[m]) {
      tm.tm_mon = m;
    }
  }
  // The two-digit year needs no change for 19xx, as tm_year counts from 1900: 95 is 1995. The
  // fields are taken as UTC, so the result does not depend on the local zone.
  return ::timegm(&tm);
}

// Names, sizes, types, test results, extracted bytes, dates and the log
// are the same for both kinds: the MS-DOS date of an ARC-format header is
// the RISC OS time stamp cut to two seconds, and so is the ArcFS date.
TEST(RealArchives, RelaidAsArcfsListTestAndExtractAlike) {
  const std::string corpus = real_corpus();
  if (corpus.empty()) {
    GTEST_SKIP() << "the real archives are not here";
  }
  int dated_lines = 0;
  for (const char* name : real_archives) {
    SCOPED_TRACE(name);
    const std::string arc = read_file(corpus + "/" + name);
    ASSERT_FALSE(arc.empty());
    const auto entries = arcfs_entries_from_arc(arc);
    ASSERT_TRUE(entries.has_value());
    for (const ArcfsEntry& e : *entries) {
      // A longer name would be shortened in the catalogue, and the two listings would then differ
      // for a reason that has nothing to do with reading them.
      ASSERT_LE(e.name.size(), 11u) << e.name << " would be cut";
    }
    // Both forms lie side by side in each run, so the two extractions start from the same
    // directory contents.
    const CliOptions both{.files = {{"r.arc", arc},
                                    {"r.afs", build_arcfs(*entries)}}};

    const CliResult arc_list = run_cli({"-lv", "r.arc"}, both);
    const CliResult afs_list = run_cli({"-lv", "r.afs"}, both);
    EXPECT_EQ(arc_list.status, 0);
    EXPECT_EQ(afs_list.status, 0);
    const std::vector<std::string> arc_lines = lines_of(arc_list.out);
    const std::vector<std::string> afs_lines = lines_of(afs_list.out);
    ASSERT_EQ(arc_lines.size(), afs_lines.size());
    ASSERT_GE(arc_lines.size(), 4u);
    EXPECT_EQ(arc_lines.back(), afs_lines.back()) << "totals";
    // Starts after the two heading lines and stops before the total, which has been compared
    // above.
    for (size_t i = 2; i + 1 < arc_lines.size(); ++i) {
      const std::string& a = arc_lines[i];
      const std::string& f = afs_lines[i];
      SCOPED_TRACE(a);
      ASSERT_EQ(a.size(), f.size());
      // 25 is the 24 characters from the date to the end plus the space before them; what remains
      // is the name and size columns.
      EXPECT_EQ(a.substr(0, a.size() - 25), f.substr(0, f.size() - 25))
          << "name and size";
      // The last six characters are two spaces and a type such as &fff.
      EXPECT_EQ(a.substr(a.size() - 6), f.substr(f.size() - 6)) << "type";
      const time_t arc_time = listed_time(a);
      const time_t afs_time = listed_time(f);
      // Needed before the comparison: two lines that both failed to parse would give -1 twice and
      // count as equal.
      ASSERT_NE(arc_time, -1);
      EXPECT_EQ(afs_time, arc_time) << f << " against " << a;
      ++dated_lines;
    }

    const CliResult arc_test = run_cli({"-t", "r.arc"}, both);
    const CliResult afs_test = run_cli({"-t", "r.afs"}, both);
    EXPECT_EQ(arc_test.status, 0);
    EXPECT_EQ(afs_test.status, 0);
    EXPECT_EQ(afs_test.out, arc_test.out);
    // Equal output alone would also hold if both kinds failed in the same way.
    EXPECT_EQ(afs_test.out.find("failed"), std::string::npos);

    const CliResult arc_x = run_cli({"-x", "r.arc"}, both);
    const CliResult afs_x = run_cli({"-x", "r.afs"}, both);
    EXPECT_EQ(afs_x.status, 0);
    EXPECT_EQ(afs_x.out, arc_x.out);
    EXPECT_EQ(afs_x.dirs, arc_x.dirs);
    // With equal counts, finding each file of one extraction in the other proves that both made
    // the same set.
    ASSERT_EQ(afs_x.files.size(), arc_x.files.size());
    for (const auto& [path, info] : arc_x.files) {
      if (path == "r.arc" || path == "r.afs") {
        continue;
      }
      SCOPED_TRACE(path);
      ASSERT_TRUE(afs_x.has_file(path));
      EXPECT_EQ(afs_x.file(path), info.bytes);
      // settypes is written by the run itself, so its bytes must agree but its time is that of the
      // run.
      if (path != "settypes") {
        EXPECT_EQ(afs_x.files.at(path).mtime, info.mtime);
      }
    }
  }
  // Guards against loops that compare nothing: the test must have checked this many entries over
  // all the archives.
  EXPECT_EQ(dated_lines, 128);
}

}  // namespace
