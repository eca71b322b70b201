// Squash files walked by the whole program: the name from the archive's,
// type and date from the header, the length check, damaged files.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/archive_builder.h"
#include "support/cli_runner.h"
#include "support/encoders.h"
#include "support/linux_only.h"
#include "support/riscos_kinds.h"

namespace {

// Comes to 68,690 bytes: 3000 lines of 21 fixed characters, plus 5,690 digits from the numbers 0
// to 96 in turn.
const std::string text = [] {
  std::string s;
  for (int i = 0; i < 3000; ++i) {
    s += "squashed text, line " + std::to_string(i % 97) + "\n";
  }
  return s;
}();

// Without the tool a test is skipped on a developer's machine but fails under CI, where a silent
// skip would hide lost coverage. The expectation doesn't end the caller, so each test must skip
// for itself on false.
bool need_compress() {
  if (have_compress()) {
    return true;
  }
  EXPECT_FALSE(under_ci()) << "compress (ncompress) is not installed";
  return false;
}

TEST(SquashCli, EveryMode) {
  SKIP_UNLESS_LINUX("Debian's compress");
  if (!need_compress()) {
    GTEST_SKIP() << "compress (ncompress) is not installed";
  }
  // Load 0xFFFFFD49 carries type &ffd and the date's high byte 0x49; the second word is the rest
  // of the date. Together, 0x497947C800 centiseconds from 1900 are 36,524 days, the start of 2000.
  const std::string sq = squash_file(text, 0xFFFFFD49, 0x7947C800);
  ASSERT_FALSE(sq.empty());
  const CliOptions files{.files = {{"Data,fca", sq}, {"Data", "not mine"}}};
  const CliResult lv = run_cli({"-lv", "Data,fca"}, files);
  EXPECT_EQ(lv.status, 0);
  EXPECT_EQ(lines_of(lv.out)[2], padded("Data") + "   " + std::to_string(text.size()) +
                                     " 01-Jan-00 00:00:00  &ffd");
  const CliResult t = run_cli({"-t", "Data,fca"}, files);
  EXPECT_EQ(t.status, 0);
  EXPECT_EQ(t.out, padded("Data") + " OK (compressed, no CRC)\n");
  // The existing file is asked about, and kept at "no".
  const CliResult no = run_cli({"-x", "Data,fca"}, files);
  EXPECT_EQ(no.file("Data"), "not mine");
  // With --hostfs the type goes into the name, so the output is Data,ffd and not the Data already
  // there.
  const CliResult x = run_cli({"-x", "-f", "--hostfs", "Data,fca"}, files);
  EXPECT_EQ(x.status, 0) << x.out;
  EXPECT_EQ(x.out, padded("Data") + " uncompressed\n");
  EXPECT_TRUE(x.file("Data,ffd") == text);
  EXPECT_EQ(x.files.at("Data,ffd").mtime, 946684800);
  // Without the suffix the name gets one.
  const CliResult plain = run_cli({"-x", "archive"}, {.files = {{"archive", sq}}});
  EXPECT_TRUE(plain.file("archive.unsquashed") == text);
  // The dot of the host name becomes a slash in the log, as a dot separates directories on RISC
  // OS.
  EXPECT_EQ(plain.file("settypes"),
            "SYS \"OS_File\", 1, \"archive/unsquashed\", &fffffd49, &7947c800,, &3\n");
  const CliResult json = run_cli({"-l", "--json", "Data,fca"}, files);
  EXPECT_NE(json.out.find("\"kind\": \"squash\""), std::string::npos);
  EXPECT_EQ(json.out.find("\"crc\""), std::string::npos);
}

// The output here is compared whole, so it includes the newline.
struct DamagedSquash {
  const char* name;
  std::string file;
  std::string out;
  int status;
};

TEST(SquashCli, Damaged) {
  SKIP_UNLESS_LINUX("Debian's compress");
  if (!need_compress()) {
    GTEST_SKIP() << "compress (ncompress) is not installed";
  }
  const std::string sq = squash_file(text);
  std::string longer = sq;
  // The stated length is the little-endian word after the four bytes "SQSH". These two copies say
  // 68,691 and 68,689 for a stream that gives 68,690, one miss on each side.
  longer.replace(4, 4, le32(static_cast<uint32_t>(text.size() + 1)));
  std::string shorter = sq;
  shorter.replace(4, 4, le32(static_cast<uint32_t>(text.size() - 1)));
  std::string no_block_mode = sq;
  // The compress stream starts after the 20-byte header, so byte 22 is its third, the flags: the
  // top bit is block mode and the low bits the greatest code width. 0x0c keeps 12 bits and clears
  // block mode.
  no_block_mode[22] = '\x0c';
  // A compress stream has no end code, so half a file merely yields too few bytes and fails on
  // length. Ten bytes keep "SQSH" and the length but end inside the load address, so no entry can
  // be read at all.
  const DamagedSquash cases[] = {
      {"stated length longer", longer, padded("S") + " failed length check\n", 5},
      {"stated length shorter: the stream runs long", shorter,
       padded("S") + " failed length check\n", 5},
      {"cut short", sq.substr(0, sq.size() / 2), padded("S") + " failed length check\n", 5},
      {"not block mode", no_block_mode, padded("S") + " unsupported archive type 268\n", 5},
      {"header cut short", sq.substr(0, 10), "archive cut short: entries missing\n", 5},
  };
  for (const DamagedSquash& c : cases) {
    SCOPED_TRACE(c.name);
    // The suffix is in capitals here, and is still taken off to give the name S.
    const CliResult r = run_cli({"-t", "S,FCA"}, {.files = {{"S,FCA", c.file}}});
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out, c.out);
  }
}

}  // namespace
