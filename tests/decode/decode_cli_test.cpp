// The decoders through the built program: status texts of every method in
// test and extract mode, real archives, and a file that cannot be written.
#include <dirent.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/archive_builder.h"
#include "support/cli_runner.h"
#include "support/crunch_old_encoder.h"
#include "support/reference_decoders.h"
#include "support/linux_only.h"
#include "support/squeeze_encoder.h"

namespace {

// Runs the built program on archives and compares its output text, and in several tests its exit
// status and the extracted bytes, with fixed expectations. The archives are put together in memory
// from coded entries, taken from test data or, for the RISC OS ones, opened where they lie.
// run_cli is the common path: it gets the arguments and the files to lay out, and its result
// carries the status, both output texts and the files left behind. The sample text here has no
// 0x90 byte, so a packed entry can hold it unchanged.
const std::string plain = "status text sample, status text sample";

// Sends the text as literals alone. Its 38 codes define entries 257 to 293 at most, far below 511,
// so they stay 9 bits wide and the maximum of 12 does not show in the bytes. The same packing
// therefore also serves the squashed entry, which has no width byte and a maximum of 13.
std::string lzw_data(bool width) {
  std::vector<uint32_t> codes;
  for (char c : plain) {
    codes.push_back(static_cast<uint8_t>(c));
  }
  return (width ? std::string("\x0c") : std::string()) + ref_pack_codes(codes, 12);
}

// One text under nine type bytes, so a wrong status or wrong bytes point to a single decoder. 0x87
// is 7 with the top bit set, and is expected to be handled like the other old crunched entries.
std::string every_method() {
  return arc_entry(coded_entry(2, "S", plain, plain)) +
         arc_entry(coded_entry(3, "P", plain, plain)) +
         arc_entry(coded_entry(127, "C", lzw_data(true), plain)) +
         arc_entry(coded_entry(9, "Q", lzw_data(false), plain)) +
         arc_entry(coded_entry(8, "R", lzw_data(true), plain)) +
         arc_entry(coded_entry(4, "Z", squeeze(plain), plain)) +
         arc_entry(coded_entry(5, "5", crunch_old(plain, 5), plain)) +
         arc_entry(coded_entry(6, "6", crunch_old(plain, 6), plain)) +
         arc_entry(coded_entry(0x87, "7", crunch_old(plain, 7), plain)) + arc_end();
}

TEST(DecoderCli, StatusTexts) {
  const CliResult t = run_cli({"-t", "a.arc"}, {.files = {{"a.arc", every_method()}}});
  EXPECT_EQ(t.status, 0) << t.err;
  EXPECT_EQ(t.out,
            "S                              OK (stored)\n"
            "P                              OK (packed)\n"
            "C                              OK (compressed)\n"
            "Q                              OK (squashed)\n"
            "R                              OK (crunched)\n"
            "Z                              OK (squeezed)\n"
            "5                              OK (crunched)\n"
            "6                              OK (crunched)\n"
            "7                              OK (crunched)\n");
  // Extract mode has its own wording, so the same archive is run again. Types 5, 6, 7 and 8 share
  // one text in either mode; the entry's name is what tells them apart here.
  const CliResult x = run_cli({"-x", "a.arc"}, {.files = {{"a.arc", every_method()}}});
  EXPECT_EQ(x.status, 0) << x.err;
  EXPECT_EQ(x.out,
            "S                              unstored\n"
            "P                              unpacked\n"
            "C                              uncompressed\n"
            "Q                              unsquashed\n"
            "R                              uncrunched\n"
            "Z                              unsqueezed\n"
            "5                              uncrunched\n"
            "6                              uncrunched\n"
            "7                              uncrunched\n");
  // The status lines alone would not show wrong output, so the extracted files are compared with
  // the sample too.
  for (const char* name : {"S", "P", "C", "Q", "R", "Z", "5", "6", "7"}) {
    EXPECT_EQ(x.file(name), plain) << name;
  }
  // With -q a sound archive prints nothing, which leaves the exit status as the sign of success.
  const CliResult q = run_cli({"-t", "-q", "a.arc"}, {.files = {{"a.arc", every_method()}}});
  EXPECT_EQ(q.out, "");
  EXPECT_EQ(q.status, 0);
}

TEST(DecoderCli, OtherArchiverCorpusExtractsByteExact) {
  const std::vector<std::string> names = {"empty.txt", "marker90.bin", "random.bin",
                                          "readme.txt", "runs.dat", "zeros.bin"};
  const CliResult r = run_cli(
      {"-x", "-s", "mixed.arc"},
      {.files = {{"mixed.arc", read_test_data("corpus_arc/mixed.arc")}}});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "empty.txt                      unstored\n"
            "marker90.bin                   uncrunched\n"
            "random.bin                     unstored\n"
            "readme.txt                     uncrunched\n"
            "runs.dat                       uncrunched\n"
            "zeros.bin                      uncrunched\n");
  for (const std::string& n : names) {
    // Compared inside EXPECT_TRUE, since EXPECT_EQ would print both binary contents on a failure.
    EXPECT_TRUE(r.file(n) == read_test_data("corpus_arc/files/" + n)) << n;
  }
  // This archive holds four of the six files and mixes methods: runs.dat is packed and zeros.bin
  // squeezed, so the expected texts also pin which decoder was picked for an entry.
  const CliResult s = run_cli(
      {"-x", "-s", "squashed.arc"},
      {.files = {{"squashed.arc", read_test_data("corpus_arc/squashed.arc")}}});
  EXPECT_EQ(s.out,
            "marker90.bin                   unsquashed\n"
            "readme.txt                     unsquashed\n"
            "runs.dat                       unpacked\n"
            "zeros.bin                      unsqueezed\n");
  // The list holds plain C strings; making n a std::string is what lets it be compared by name and
  // joined to the path below.
  for (const std::string n : {"marker90.bin", "readme.txt", "runs.dat", "zeros.bin"}) {
    EXPECT_TRUE(s.file(n) == read_test_data("corpus_arc/files/" + n)) << n;
  }
}

// Archives of MS-DOS ARC programs: every entry of the squeezed, crunched and
// squashed archives extracts to the bytes of the stored archive's copy.
TEST(DecoderCli, MsDosArcArchivesExtractByteExact) {
  // Pairs an archive with the one that stores the same members uncompressed, which serves as the
  // source of the right bytes. The stored archives are also paired with themselves, to cover plain
  // extraction.
  struct Case {
    const char* archive;
    const char* stored;
    const char* want_out;
  };
  const Case cases[] = {
      {"Arc.crunched.arc", "Arc.uncompressed.arc",
       "TECT.TXT                       uncrunched\n"
       "TEST.EXE                       unsqueezed\n"
       "TEST.JPG                       unpacked\n"},
      {"Arc.squashed.arc", "Arc.uncompressed.arc",
       "TECT.TXT                       unsquashed\n"
       "TEST.EXE                       uncrunched\n"
       "TEST.JPG                       unpacked\n"},
      {"Arc.squeezed.arc", "Arc.uncompressed.arc",
       "TECT.TXT                       unsqueezed\n"
       "TEST.EXE                       unsqueezed\n"
       "TEST.JPG                       unpacked\n"},
      {"Arc.uncompressed.arc", "Arc.uncompressed.arc",
       "TECT.TXT                       unstored\n"
       "TEST.EXE                       unstored\n"
       "TEST.JPG                       unstored\n"},
      {"Arc.crunched.largefile.arc", "Arc.uncompressed.largefile.arc",
       "ALICE29.TXT                    uncrunched\n"},
      {"Arc.squashed.largefile.arc", "Arc.uncompressed.largefile.arc",
       "ALICE29.TXT                    unsquashed\n"},
      {"Arc.squeezed.largefile.arc", "Arc.uncompressed.largefile.arc",
       "ALICE29.TXT                    unsqueezed\n"},
      {"Arc.uncompressed.largefile.arc", "Arc.uncompressed.largefile.arc",
       "ALICE29.TXT                    unstored\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.archive);
    const std::string bytes = read_test_data(std::string("corpus_arc_mit/") + c.archive);
    const CliResult x = run_cli({"-x", "-s", "a.arc"}, {.files = {{"a.arc", bytes}}});
    EXPECT_EQ(x.status, 0) << x.err;
    EXPECT_EQ(x.out, c.want_out);
    const std::string stored = read_test_data(std::string("corpus_arc_mit/") + c.stored);
    // The stored archive's entries hold the files themselves: each file's
    // bytes appear in it exactly where its header ends.
    size_t files = 0;
    for (const auto& [name, info] : x.files) {
      // Neither of these is an archive member, so counting them would upset the comparison with
      // the number of status lines.
      if (name == "settypes" || name == "a.arc") {
        continue;
      }
      ++files;
      const size_t at = stored.find(name);
      // Must stop here when the name is missing: npos + 27 wraps round to 26, and the checks below
      // would then look at unrelated bytes.
      ASSERT_NE(at, std::string::npos) << name;
      // From the start of the name, the header has 13 bytes of name, 4 of stored size, 2 of date,
      // 2 of time, 2 of CRC and 4 of original length: 27 bytes, after which the data begins.
      EXPECT_TRUE(stored.compare(at + 27, info.bytes.size(), info.bytes) == 0) << name;
      // The comparison above would accept a file that was cut short, as it looks at no more bytes
      // than were extracted. The size field right after the 13-byte name settles the length.
      EXPECT_EQ(stored.substr(at + 13, 4), le32(static_cast<uint32_t>(info.bytes.size())))
          << name;
    }
    // One status line is expected for each member, so a member that was reported but not left on
    // disk shows up here.
    EXPECT_EQ(files, lines_of(c.want_out).size());
    const CliResult t = run_cli({"-t", "a.arc"}, {.files = {{"a.arc", bytes}}});
    EXPECT_EQ(t.status, 0) << t.err;
    EXPECT_EQ(t.out.find("failed"), std::string::npos) << t.out;
  }
}

// Old crunched entries of all three forms (written by the test-side
// encoder; `arc t` passes them), among them one whose table fills up.
TEST(DecoderCli, OldCrunchedArchiveExtractsByteExact) {
  const CliResult r = run_cli(
      {"-x", "-s", "old.arc"}, {.files = {{"old.arc", read_test_data("old_methods.arc")}}});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "readme5.txt                    uncrunched\n"
            "marker6.bin                    uncrunched\n"
            "runs7.dat                      uncrunched\n"
            "random7.bin                    uncrunched\n");
  // The archive uses its own entry names, so each is tied to the corpus file whose bytes it must
  // reproduce.
  const std::pair<const char*, const char*> files[] = {
      {"readme5.txt", "readme.txt"},
      {"marker6.bin", "marker90.bin"},
      {"runs7.dat", "runs.dat"},
      {"random7.bin", "random.bin"}};
  for (const auto& [got, want] : files) {
    EXPECT_TRUE(r.file(got) == read_test_data(std::string("corpus_arc/files/") + want))
        << got;
  }
}

// A damaged squeezed or old crunched entry fails its CRC check and the
// walk stays in step: the entry after it is read from the right place.
TEST(DecoderCli, DamagedOldMethodsKeepTheArchiveInStep) {
  struct Case {
    const char* name;
    uint8_t comptype;
    std::string data;
  };
  const std::string text = "damaged streams, damaged streams";
  const std::string squeezed = squeeze(text);
  const std::string crunched = crunch_old(text, 6);
  // In a squeezed tree a node is two 16-bit children, and 0xFEFF is -257, the end marker. 257
  // nodes take 1028 bytes, so that tree is complete and just its count is too high. With one node,
  // child 1 lies outside the tree and child 0 is the root again. Five bytes are the count and
  // three quarters of the first node. Old crunched codes have 12 bits, so the three 0xFF bytes put
  // in after two codes are two codes of 0xFFF.
  const Case cases[] = {
      {"257 nodes", 4, le16(257) + std::string(1028, '\0')},
      {"a child past the last node", 4, le16(1) + le16(1) + le16(0xFEFF) + "x"},
      {"a loop", 4, le16(1) + le16(0) + le16(0xFEFF) + "x"},
      {"the tree cut by the entry's end", 4, squeezed.substr(0, 5)},
      {"a code naming an empty slot", 6,
       crunched.substr(0, 3) + std::string("\xFF\xFF\xFF", 3) + crunched.substr(3)},
      {"method 7 reads a stream of method 6", 7, crunched},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ArcEntry e = coded_entry(c.comptype, "bad", c.data, text);
    // The second entry is stored and intact, so it tests OK only if the walk moved on by the
    // damaged entry's stated size, not by what its decoder happened to use.
    const std::string archive =
        arc_entry(e) + arc_entry(coded_entry(2, "after", "in step", "in step")) + arc_end();
    const CliResult r = run_cli({"-t", "a.arc"}, {.files = {{"a.arc", archive}}});
    EXPECT_EQ(r.out,
              "bad                            failed CRC check\n"
              "after                          OK (stored)\n");
  }
}

// Archives made on RISC OS, read in place: every entry tests OK.
TEST(DecoderCli, RiscOsArchivesTestOk) {
  std::string root = ARXTRA_SOURCE_DIR "/../shared/corpus/real";
  if (::access(root.c_str(), R_OK) != 0) {
    root = "/work/shared/corpus/real";
  }
  std::vector<std::string> paths;
  for (const char* sub : {"/ncw-www", "/riscos2003"}) {
    DIR* d = ::opendir((root + sub).c_str());
    // A directory that is not there is passed over; the test is skipped only when neither of them
    // yields a file.
    if (d == nullptr) {
      continue;
    }
    while (dirent* e = ::readdir(d)) {
      // Leaves out "." and ".." along with hidden files.
      if (e->d_name[0] != '.') {
        paths.push_back(root + sub + "/" + e->d_name);
      }
    }
    ::closedir(d);
  }
  if (paths.empty()) {
    GTEST_SKIP() << "no RISC OS archives at " << root;
  }
  for (const std::string& path : paths) {
    SCOPED_TRACE(path);
    // Read in place: through a link where there are links (an argument
    // that starts with '/' is an option), else by its full Windows path.
    const CliResult r =
        have_symlinks
            ? run_cli({"-t", "a.arc"},
                      {.setup = [&](const std::string& dir) {
                        ASSERT_EQ(::symlink(path.c_str(), (dir + "/a.arc").c_str()), 0);
                      }})
            : run_cli({"-t", program_path(path)});
    EXPECT_EQ(r.status, 0) << r.err;
    size_t lines = 0;
    size_t ok = 0;
    // Counts output lines, then lines' OK marks. Stepping past each match keeps find from
    // returning the same place for ever.
    for (size_t at = 0; (at = r.out.find('\n', at)) != std::string::npos; ++at) {
      ++lines;
    }
    for (size_t at = 0; (at = r.out.find(" OK (", at)) != std::string::npos; ++at) {
      ++ok;
    }
    // Without this, an empty output would pass the next check as 0 equal to 0.
    EXPECT_GT(ok, 0u);
    EXPECT_EQ(ok, lines) << r.out;
  }
}

TEST(DecoderCli, OutputThatCannotBeWritten) {
  SKIP_UNLESS_LINUX("/dev/full");
  const std::string big(100000, 'b');
  // F's 100000 bytes are more than the 65536 handed to full_disk_env and G's 38 bytes far fewer. F
  // is expected to fail and G to extract, so a write error must not end the walk through the
  // archive.
  const std::string archive = arc_entry(coded_entry(2, "F", big, big)) +
                              arc_entry(coded_entry(2, "G", plain, plain)) + arc_end();
  const CliResult r = run_cli({"-x", "-f", "a.arc"},
                              {.files = {{"a.arc", archive}}, .env = full_disk_env(65536)});
  EXPECT_EQ(r.out,
            "F                              error writing file: No space left on device\n"
            "G                              unstored\n");
  EXPECT_EQ(r.file("G"), plain);
  // A failed write must leave no partial file behind.
  EXPECT_FALSE(r.has_file("F"));
}

}  // namespace
