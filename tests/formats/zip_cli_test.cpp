// Zip archives walked by the whole program: RISC OS types from the extra
// field, plain entries, every mode, damaged and lying archives, and the
// third-party RISC OS zips against Debian's unzip.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "support/cli_runner.h"
#include "support/json_check.h"
#include "support/linux_only.h"
#include "support/riscos_kinds.h"

namespace {

// Exactly 7,090 bytes: 200 lines of 33 fixed characters plus 490 digits. The listing's size and
// total, and the count of missing bytes in the damaged cases, depend on this text, so a change
// here changes them.
const std::string text = [] {
  std::string s;
  for (int i = 0; i < 200; ++i) {
    s += "a line of text in a RISC OS zip " + std::to_string(i) + "\n";
  }
  return s;
}();

// Builds the load address from a 12-bit type: 0xFEB gives 0xFFFFEB49, which the log prints as
// &ffffeb49 and the JSON as 4294961993. The default attributes, 3, show up as &3 in the log.
ZipRiscos typed(uint32_t type, uint32_t attr = 3) {
  ZipRiscos r;
  r.load = 0xFFF00049u | type << 8;
  r.attr = attr;
  return r;
}

// A directory whose load address is not date-stamped, a deflated text file
// with junk above its attribute bits, a stored typed file, a file without
// RISC OS information, one whose directory has no entry of its own.
std::vector<ZipEntry> good_entries() {
  ZipRiscos dir;
  dir.load = 0x00001234;
  dir.exec = 0;
  // The order is that of the expected output, and the Json test takes !Run as element 2. The
  // MS-DOS date 0x2c2f splits into year 22 from 1980, month 1 and day 15, and the time 0x6000 into
  // hour 12, hence 15-Jan-02 12:00:00.
  return {
      {.name = "Docs/", .data = "", .method = 0, .riscos = dir},
      {.name = "Docs/ReadMe.txt", .data = text, .riscos = typed(0xFFF, 0xABCD13)},
      {.name = "!Run", .data = "Run me\n", .method = 0, .riscos = typed(0xFEB)},
      {.name = "plain.bin", .data = std::string(5000, '\x07'), .date = 0x2c2f,
       .time = 0x6000},
      {.name = "Notes/Deep", .data = "deep\n", .riscos = typed(0xFFD)},
  };
}

// The archive's name goes last, so this serves only runs without file patterns. Tests that select
// entries call run_cli themselves, as patterns follow the archive.
CliResult run_zip(const std::vector<std::string>& args, const std::string& zip) {
  std::vector<std::string> all = args;
  all.push_back("a.zip");
  return run_cli(all, {.files = {{"a.zip", zip}}});
}

TEST(ZipCli, ListsTestsAndExtractsWithTypes) {
  const std::string zip = zip_archive(good_entries());
  const CliResult lv = run_zip({"-lv"}, zip);
  EXPECT_EQ(lv.status, 0) << lv.err;
  // The Docs/ entry has no line and is not counted, leaving four files: 7090 + 7 + 5000 + 5 =
  // 12102 bytes. A file without RISC OS information shows dashes for its type and its MS-DOS date
  // instead of a stamp.
  EXPECT_EQ(lv.out,
            "filename                          size load/date exec/time type status\n"
            "--------                          ---- --------- --------- ---- ------\n" +
                padded("Docs/ReadMe.txt") + "    7090 01-Jan-00 00:00:00  &fff\n" +
                padded("!Run") + "       7 01-Jan-00 00:00:00  &feb\n" +
                padded("plain.bin") + "    5000 15-Jan-02 12:00:00  ----\n" +
                padded("Notes/Deep") + "       5 01-Jan-00 00:00:00  &ffd\n" +
                "total of 12102 bytes in 4 files\n");

  const CliResult t = run_zip({"-t"}, zip);
  EXPECT_EQ(t.status, 0) << t.err;
  EXPECT_EQ(t.out, padded("Docs/ReadMe.txt") + " OK (deflated)\n" + padded("!Run") +
                       " OK (stored)\n" + padded("plain.bin") + " OK (deflated)\n" +
                       padded("Notes/Deep") + " OK (deflated)\n");

  const CliResult x = run_zip({"-x"}, zip);
  EXPECT_EQ(x.status, 0) << x.err;
  EXPECT_EQ(x.out, padded("Docs/ReadMe.txt") + " inflated\n" + padded("!Run") +
                       " unstored\n" + padded("plain.bin") + " inflated\n" +
                       padded("Notes/Deep") + " inflated\n");
  EXPECT_TRUE(x.file("Docs/ReadMe.txt") == text);
  EXPECT_EQ(x.file("!Run"), "Run me\n");
  EXPECT_EQ(x.file("plain.bin"), std::string(5000, '\x07'));
  EXPECT_EQ(x.file("Notes/Deep"), "deep\n");
  EXPECT_EQ(x.files.at("Docs/ReadMe.txt").mtime, 946684800);  // RISC OS stamp
  EXPECT_EQ(x.files.at("plain.bin").mtime, 1011096000);       // MS-DOS date
  // The log: RISC OS names, low attribute bits; no line for the plain file.
  EXPECT_EQ(x.file("settypes"),
            "SYS \"OS_File\", 1, \"Docs.ReadMe/txt\", &ffffff49, &7947c800,, &13\n"
            "SYS \"OS_File\", 1, \"!Run\", &ffffeb49, &7947c800,, &3\n"
            "SYS \"OS_File\", 1, \"Notes.Deep\", &fffffd49, &7947c800,, &3\n");

  const CliResult h = run_zip({"-x", "--hostfs"}, zip);
  EXPECT_EQ(h.status, 0) << h.err;
  // Type &fff gives no suffix under --hostfs, and plain.bin has no type to add.
  for (const char* name : {"Docs/ReadMe.txt", "!Run,feb", "plain.bin", "Notes/Deep,ffd"}) {
    EXPECT_TRUE(h.has_file(name)) << name;
  }
  // Unlike --hostfs, -T writes the suffix after a dot and does so for &fff too; a file without a
  // type still keeps its plain name.
  const CliResult typ = run_zip({"-x", "-T"}, zip);
  EXPECT_TRUE(typ.has_file("Docs/ReadMe.txt.fff"));
  EXPECT_TRUE(typ.has_file("plain.bin"));

  // The pattern has no directory part, yet matches inside Docs, so the star also covers a slash.
  const CliResult sel = run_cli({"-x", "a.zip", "*.txt"}, {.files = {{"a.zip", zip}}});
  EXPECT_EQ(sel.status, 0);
  EXPECT_TRUE(sel.has_file("Docs/ReadMe.txt"));
  EXPECT_FALSE(sel.has_file("!Run"));

  // The output must be the file's bytes alone, with no name or result line mixed in.
  const CliResult p = run_cli({"-p", "a.zip", "!Run"}, {.files = {{"a.zip", zip}}});
  EXPECT_EQ(p.status, 0);
  EXPECT_EQ(p.out, "Run me\n");
}

TEST(ZipCli, Json) {
  // A single entry keeps the expected document short enough to compare in full.
  const std::string zip = zip_archive({good_entries()[2]});
  const CliResult r = run_zip({"-t", "--json"}, zip);
  EXPECT_EQ(r.status, 0) << r.err;
  // The comparison is exact, so key order, spacing and line breaks are part of what is held fixed.
  // Numbers are decimal: exec 2034747392 is 0x7947C800 and file_type 4075 is 0xFEB.
  EXPECT_EQ(r.out,
            "{\n  \"archive\": \"a.zip\",\n  \"kind\": \"zip\",\n  \"entries\": [\n"
            "    {\"path\": \"!Run\", \"host_path\": \"!Run\", \"riscos_path\": \"!Run\", "
            "\"type\": \"file\", \"method\": 0, \"method_name\": \"stored\", \"size\": 7, "
            "\"stored_size\": 7, \"crc\": 1286206223, \"load\": 4294961993, \"exec\": "
            "2034747392, \"attributes\": 3, \"file_type\": 4075, \"date\": "
            "\"2000-01-01T00:00:00\", \"result\": \"ok\"}\n  ],\n"
            "  \"problems\": [],\n  \"unmatched\": [],\n"
            "  \"totals\": {\"files\": 1, \"bytes\": 7},\n"
            "  \"damaged_stretches\": 0,\n  \"bytes_skipped\": 0,\n  \"status\": 0\n}\n");
  EXPECT_EQ(json_lines(r.out).size() > 0, true);
}

// Status 0 marks entries that are unusual but readable, 5 an archive with entries lost or failed,
// and 2 one whose central directory can't be used.
struct DamagedZip {
  const char* name;
  std::string zip;
  std::string line;  // the last line -t says (the entry's, or the walk's)
  int status;
};

std::vector<DamagedZip> damaged_zips() {
  ZipEntry file{.name = "File", .data = text, .riscos = typed(0xFFF)};
  // Each case changes its own copy of the one good entry, so no damage carries over to the next.
  // With local_too the changed value is in the local header as well; without it a changed CRC
  // makes the two headers disagree, and the entry is skipped before its data are checked.
  auto with = [&file](auto change) {
    ZipEntry e = file;
    change(e);
    return zip_archive({e});
  };
  // The cut cases take their bytes from this. An end record without a comment is 22 bytes, so
  // losing 30 removes it and the tail of the central directory; 200 bytes end inside the
  // compressed data, and 20 inside the 30-byte fixed part of the local header.
  const std::string whole = zip_archive({file});
  ZipRiscos short_extra = typed(0xFFF);
  // Too short to give the RISC OS information, so the entry is treated as a plain file and still
  // passes.
  short_extra.size = 12;
  // The bomb inflates to 20,971,520 zero bytes against a stated 100, the same in both headers, so
  // it gets as far as the CRC check. An offset of 7 points into the middle of the first local
  // header, where no signature stands.
  return {
      {"wrong CRC", with([](ZipEntry& e) { e.crc = 1234; e.local_too = true; }),
       padded("File") + " failed CRC check", 5},
      {"other method", with([](ZipEntry& e) { e.method = 12; }),
       padded("File") + " unsupported archive type 12", 5},
      {"encrypted", with([](ZipEntry& e) { e.flags = 1; }),
       padded("File") + " encrypted... skipping", 5},
      {"extra field short: a plain file",
       with([&](ZipEntry& e) { e.riscos = short_extra; }),
       padded("File") + " OK (deflated)", 0},
      {"local name differs", with([](ZipEntry& e) { e.local_name = "Elif"; }),
       padded("File") + " local header differs from the central directory... skipping", 5},
      {"directory CRC differs", with([](ZipEntry& e) { e.crc = 1234; }),
       padded("File") + " local header differs from the central directory... skipping", 5},
      {"offset leads nowhere", with([](ZipEntry& e) { e.offset = 7; }),
       padded("File") + " no local header where the central directory says... skipping", 5},
      {"stated size reaches into the directory",
       with([](ZipEntry& e) { e.complen = 100000; e.local_too = true; }),
       padded("File") + " data reach into the central directory... skipping", 5},
      {"a bomb: far more than the stated size",
       zip_archive({{.name = "File", .data = std::string(20 << 20, '\0'),
                     .origlen = 100, .local_too = true}}),
       padded("File") + " failed CRC check", 5},
      {"two records for one entry's data",
       [&] {
         // A second directory record is aimed at offset 0, where the first entry's local header
         // already lies. Both then claim the same data, and the later one is refused.
         ZipEntry again = file;
         again.name = "File";
         again.offset = 0;
         return zip_archive({file, again});
       }(),
       padded("File") + " data overlap another entry's... skipping", 5},
      // Without the end record the local headers give the entries.
      {"cut short: no end record", whole.substr(0, whole.size() - 30),
       padded("File") + " OK (deflated)", 5},
      {"cut short inside the data", whole.substr(0, 200),
       padded("File") + " cut short: 389 bytes missing", 5},
      {"cut short inside a local header", whole.substr(0, 20),
       "Zip end record missing: the archive is cut short, entries read from "
       "their local headers", 5},
      {"millions of records claimed", zip_archive({file}, {.count = 0xFFFF}),
       "Zip central directory does not fit in the file", 2},
      {"directory offset past the file", zip_archive({file}, {.directory_offset = 1 << 30}),
       "Zip central directory does not fit in the file", 2},
      // A UTF-8 name the RISC OS alphabet cannot hold keeps its characters.
      {"UTF-8 name", with([](ZipEntry& e) { e.name = "\xce\xa9mega"; e.flags = 0x800; }),
       padded("\xce\xa9mega") + " OK (deflated)", 0},
      {"Zip64 records", zip_archive({file}, {.zip64 = true}),
       padded("File") + " OK (deflated)", 0},
  };
}

TEST(ZipCli, DamagedArchives) {
  for (const DamagedZip& c : damaged_zips()) {
    SCOPED_TRACE(c.name);
    const CliResult r = run_zip({"-t"}, c.zip);
    EXPECT_EQ(r.status, c.status) << r.err;
    const std::vector<std::string> lines = lines_of(r.out);
    // Ends the test here if nothing was printed, since back() on an empty vector is undefined.
    ASSERT_FALSE(lines.empty());
    // Only the last line is compared: the walk's own message comes after the lines of the entries,
    // and in the overlap case the refused entry is the second.
    EXPECT_EQ(lines.back(), c.line);
  }
}

TEST(ZipCli, FailuresMakeNoFileOrKeepWhatCameOut) {
  ZipEntry file{.name = "File", .data = text, .riscos = typed(0xFFF)};
  ZipEntry bad_crc = file;
  bad_crc.crc = 1;
  // The wrong CRC must be in both headers. In the directory alone it would count as a mismatch,
  // the entry would be skipped, and no file would come out to be kept.
  bad_crc.local_too = true;
  ZipEntry encrypted = file;
  encrypted.name = "Secret";
  encrypted.flags = 1;
  const CliResult r = run_zip({"-x"}, zip_archive({bad_crc, encrypted}));
  EXPECT_EQ(r.status, 5);
  EXPECT_TRUE(r.has_file("File"));  // as the archive holds it
  // An encrypted entry is passed over before any output, so not even an empty file may appear.
  EXPECT_FALSE(r.has_file("Secret"));
  // The summary goes to stderr and gives each kind of failure its own count.
  EXPECT_EQ(r.err, "arxtra: 2 of 2 entries failed (1 failed CRC check, 1 encrypted)\n");
}

// The third-party zips: every entry tests OK and comes out as Debian's
// unzip gives it, with the types unzip -F names (",fff" left out).
TEST(ZipCli, ThirdPartyZipsMatchUnzip) {
  SKIP_UNLESS_LINUX("Debian's unzip");
  if (!have_unzip()) {
    // Under CI a missing unzip is a failure, so the comparison can't drop out unnoticed; elsewhere
    // the test is skipped.
    if (under_ci()) {
      FAIL() << "unzip is not installed";
    }
    GTEST_SKIP() << "unzip is not installed";
  }
  const std::string data = std::string(ARXTRA_TEST_DATA) + "/zip_bsd/";
  for (const char* name :
       {"testdir-ro.zip", "testdir-nonro.zip", "testdir-unix.zip", "testtbs.zip"}) {
    SCOPED_TRACE(name);
    const std::string zip = read_test_data(std::string("zip_bsd/") + name);
    ASSERT_FALSE(zip.empty());
    const CliResult t = run_zip({"-t"}, zip);
    EXPECT_EQ(t.status, 0) << t.out;
    // Looks at each line as well as the status, so that the entry at fault is named when one isn't
    // OK.
    for (const std::string& line : lines_of(t.out)) {
      EXPECT_NE(line.find(" OK ("), std::string::npos) << line;
    }
    // Two passes: plain names against unzip's default, then typed names against unzip -F.
    for (bool hostfs : {false, true}) {
      const CliResult ours = run_zip({"-x", "-q", hostfs ? "--hostfs" : "-s"}, zip);
      EXPECT_EQ(ours.status, 0);
      // The program gets no arguments here; the run is used for its scratch directory and for
      // collecting the files left in it. The setup step unpacks with unzip and then deletes a.zip,
      // so theirs.files holds just what unzip wrote.
      const CliResult theirs = run_cli(
          {}, {.files = {{"a.zip", zip}},
               .setup = [hostfs](const std::string& dir) {
                 const std::string cmd = "cd '" + dir + "' && unzip -q " +
                                         (hostfs ? "-F " : "") +
                                         "a.zip >/dev/null 2>&1; rm -f a.zip";
                 ASSERT_EQ(std::system(cmd.c_str()), 0);
               }});
      for (const auto& [path, info] : theirs.files) {
        // unzip writes the archive's Latin-1 name bytes; arxtra's plain
        // names are UTF-8 (HostFS names keep the archive's bytes).
        std::string want;
        // The byte must be unsigned, or those from 0x80 up could compare as negative and pass for
        // ASCII. Each becomes two bytes of UTF-8: 0xE9 gives 0xC0 | 3 = 0xC3, then 0x80 | 0x29 =
        // 0xA9. This is plain Latin-1, so it suits names without bytes 0x80 to 0x9F, which RISC OS
        // assigns differently.
        for (const unsigned char c : path) {
          if (c < 0x80 || hostfs) {
            want += static_cast<char>(c);
          } else {
            want += static_cast<char>(0xC0 | c >> 6);
            want += static_cast<char>(0x80 | (c & 0x3F));
          }
        }
        // unzip -F writes ",fff" where arxtra leaves it out. The suffix is dropped only when the
        // full name isn't found, so a file really named that way still matches; the length test
        // keeps the subtraction from wrapping and the name from becoming empty.
        if (!ours.has_file(want) && want.size() > 4 &&
            want.compare(want.size() - 4, 4, ",fff") == 0) {
          want.resize(want.size() - 4);
        }
        ASSERT_TRUE(ours.has_file(want)) << want;
        // Comparing inside EXPECT_TRUE keeps a mismatch from printing whole binary files; the name
        // is enough to find it.
        EXPECT_TRUE(ours.file(want) == info.bytes) << want;
      }
      // a.zip beside them, and the log when some entry gave it a line
      // (never under --hostfs).
      const bool logged = ours.has_file("settypes");
      EXPECT_FALSE(hostfs && logged);
      // The loop above only looks up unzip's files among ours, so the count is what catches a file
      // that arxtra made and unzip did not.
      EXPECT_EQ(ours.files.size(), theirs.files.size() + (logged ? 2 : 1));
    }
  }
}

}  // namespace
