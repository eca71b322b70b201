// The decoders through the built program: status texts of every method in
// test and extract mode, real archives, and a file that cannot be written.
#include <dirent.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/archive_builder.h"
#include "support/cli_runner.h"
#include "support/reference_decoders.h"

namespace {

const std::string plain = "status text sample, status text sample";

std::string lzw_data(bool width) {
  std::vector<uint32_t> codes;
  for (char c : plain) {
    codes.push_back(static_cast<uint8_t>(c));
  }
  return (width ? std::string("\x0c") : std::string()) + ref_pack_codes(codes, 12);
}

std::string every_method() {
  return arc_entry(coded_entry(2, "S", plain, plain)) +
         arc_entry(coded_entry(3, "P", plain, plain)) +
         arc_entry(coded_entry(127, "C", lzw_data(true), plain)) +
         arc_entry(coded_entry(9, "Q", lzw_data(false), plain)) +
         arc_entry(coded_entry(8, "R", lzw_data(true), plain)) + arc_end();
}

TEST(DecoderCli, StatusTexts) {
  const CliResult t = run_cli({"-t", "a.arc"}, {.files = {{"a.arc", every_method()}}});
  EXPECT_EQ(t.status, 0) << t.err;
  EXPECT_EQ(t.out,
            "S                              OK (stored)\n"
            "P                              OK (packed)\n"
            "C                              OK (compressed)\n"
            "Q                              OK (squashed)\n"
            "R                              OK (crunched)\n");
  const CliResult x = run_cli({"-x", "a.arc"}, {.files = {{"a.arc", every_method()}}});
  EXPECT_EQ(x.status, 0) << x.err;
  EXPECT_EQ(x.out,
            "S                              unstored\n"
            "P                              unpacked\n"
            "C                              uncompressed\n"
            "Q                              unsquashed\n"
            "R                              uncrunched\n");
  for (const char* name : {"S", "P", "C", "Q", "R"}) {
    EXPECT_EQ(x.file(name), plain) << name;
  }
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
    EXPECT_TRUE(r.file(n) == read_test_data("corpus_arc/files/" + n)) << n;
  }
  const CliResult s = run_cli(
      {"-x", "-s", "squashed.arc"},
      {.files = {{"squashed.arc", read_test_data("corpus_arc/squashed.arc")}}});
  EXPECT_EQ(s.out,
            "marker90.bin                   unsquashed\n"
            "readme.txt                     unsquashed\n"
            "runs.dat                       unpacked\n"
            "zeros.bin                      unsqueezed\n");
  for (const std::string n : {"marker90.bin", "readme.txt", "runs.dat", "zeros.bin"}) {
    EXPECT_TRUE(s.file(n) == read_test_data("corpus_arc/files/" + n)) << n;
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
    if (d == nullptr) {
      continue;
    }
    while (dirent* e = ::readdir(d)) {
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
    const CliResult r = run_cli({"-t", "a.arc"}, {.setup = [&](const std::string& dir) {
                                  ASSERT_EQ(::symlink(path.c_str(), (dir + "/a.arc").c_str()), 0);
                                }});
    EXPECT_EQ(r.status, 0) << r.err;
    size_t lines = 0;
    size_t ok = 0;
    for (size_t at = 0; (at = r.out.find('\n', at)) != std::string::npos; ++at) {
      ++lines;
    }
    for (size_t at = 0; (at = r.out.find(" OK (", at)) != std::string::npos; ++at) {
      ++ok;
    }
    EXPECT_GT(ok, 0u);
    EXPECT_EQ(ok, lines) << r.out;
  }
}

TEST(DecoderCli, OutputThatCannotBeWritten) {
  const std::string big(100000, 'b');
  const std::string archive = arc_entry(coded_entry(2, "F", big, big)) +
                              arc_entry(coded_entry(2, "G", plain, plain)) + arc_end();
  const CliResult r = run_cli({"-x", "-f", "a.arc"},
                              {.files = {{"a.arc", archive}},
                               .setup = [](const std::string& dir) {
                                 ASSERT_EQ(::symlink("/dev/full", (dir + "/F").c_str()), 0);
                               }});
  EXPECT_EQ(r.out,
            "F                              error writing file\n"
            "G                              unstored\n");
  EXPECT_EQ(r.file("G"), plain);
}

}  // namespace
