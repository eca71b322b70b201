// The text reporter: the verbose details of one entry, the details of
// both archive kinds lined up under the listing header, and the failure
// summary.
#include "run/text_reporter.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "support/archive_builder.h"
#include "support/cli_runner.h"
#include "support/linux_only.h"

namespace {

EntryHeader header(uint8_t comptype, uint32_t origlen, uint16_t date,
                   uint16_t time, uint32_t load, uint32_t exec) {
  EntryHeader h;
  h.comptype = comptype;
  h.origlen = origlen;
  h.date = date;
  h.time = time;
  h.load = load;
  h.exec = exec;
  return h;
}

// 1 Jan 1995 (year field 15) and 15:30 with seconds field 30.
constexpr uint16_t date_1995 = 15 << 9 | 1 << 5 | 1;
constexpr uint16_t time_153060 = 15 << 11 | 30 << 5 | 30;

struct DetailsCase {
  const char* name;
  EntryHeader h;
  const char* want;
};

const DetailsCase details_cases[] = {
    // Without RISC OS information: MS-DOS date, no type.
    {"bit 7 clear", header(0x02, 1234, date_1995, time_153060, 0, 0),
     "    1234 01-Jan-95 15:30:60  ----"},
    {"bit 7 clear, date-stamped load",
     header(0x08, 7, date_1995, time_153060, 0xFFFFFD00, 0x12345678),
     "       7 01-Jan-95 15:30:60  ----"},
    {"date 0", header(0x02, 0, 0x0000, 0x0000, 0, 0),
     "       0 00-XXX-80 00:00:00  ----"},
    {"month 13", header(0x02, 0, 15 << 9 | 13 << 5 | 2, 0, 0, 0),
     "       0 02-XXX-95 00:00:00  ----"},

    // Date-stamped: the type.
    {"type ffd", header(0x82, 5, date_1995, time_153060, 0xFFFFFD46, 0),
     "       5 01-Jan-95 15:30:60  &ffd"},
    {"load fff00000 is type 000",
     header(0xFF, 5, date_1995, time_153060, 0xFFF00000, 0),
     "       5 01-Jan-95 15:30:60  &000"},
    {"type ddc on a file",
     header(0x82, 5, date_1995, time_153060, 0xFFFDDC01, 0),
     "       5 01-Jan-95 15:30:60  &ddc"},

    // Plain load and exec addresses.
    {"one below fff00000",
     header(0x82, 5, date_1995, time_153060, 0xFFEFFFFF, 0x8000),
     "       5 &ffefffff &00008000 ----"},
    {"load 0", header(0x82, 99999999, 0, 0, 0, 0),
     "99999999 &00000000 &00000000 ----"},

    // Years in two digits whatever the century; wider sizes widen the
    // line.
    {"2005", header(0x82, 5, 25 << 9 | 1 << 5 | 1, 0, 0xFFFFFF00, 0),
     "       5 01-Jan-05 00:00:00  &fff"},
    {"year 127 since 1980", header(0x02, 5, 0xFE21, 0, 0, 0),
     "       5 01-Jan-07 00:00:00  ----"},
    {"size of nine digits", header(0x02, 123456789, date_1995, 0, 0, 0),
     "123456789 01-Jan-95 00:00:00  ----"},
    {"size above 2^31 stays positive", header(0x82, 0xFFFFFFFF, 0, 0, 1, 2),
     "4294967295 &00000001 &00000002 ----"},
};

TEST(TextReporter, EntryDetails) {
  for (const DetailsCase& c : details_cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(entry_details(c.h), c.want);
  }
}

// ---------------------------------------------------------------------------
// Verbose listings of both kinds under the header

// Columns (from 1) at which the words of a line begin.
std::vector<size_t> word_columns(const std::string& line) {
  std::vector<size_t> columns;
  for (size_t i = 0; i < line.size(); ++i) {
    if (line[i] != ' ' && (i == 0 || line[i - 1] == ' ')) {
      columns.push_back(i + 1);
    }
  }
  return columns;
}

// Each kind holds a dated, typed file, a file without RISC OS
// information and one with plain addresses; every size has four digits,
// so every word starts where a header word starts.
std::string arc_kind() {
  ArcEntry typed = riscos_file("Typed", std::string(1000, 't'), 0xFEB);
  ArcEntry plain_dos;
  plain_dos.comptype = 0x02;
  plain_dos.name = "NoInfo";
  plain_dos.data = std::string(2000, 'n');
  plain_dos.date = 15 << 9 | 1 << 5 | 1;
  ArcEntry addresses = riscos_file("Addresses", std::string(3000, 'a'));
  addresses.load = 0x00008000;
  addresses.exec = 0x00008000;
  return arc_entry(typed) + arc_entry(plain_dos) + arc_entry(addresses) +
         arc_end();
}

std::string arcfs_kind() {
  ArcfsEntry typed =
      arcfs_file("Typed", std::string(1000, 't'), 0xFEB, 757425600);
  ArcfsEntry plain_dos =
      arcfs_file("NoInfo", std::string(2000, 'n'), 0xFFF, 757425600);
  plain_dos.object_type = 0x02;
  ArcfsEntry addresses;
  addresses.name = "Addresses";
  addresses.data = std::string(3000, 'a');
  addresses.load = 0x00008000;
  addresses.exec = 0x00008000;
  return build_arcfs({typed, plain_dos, addresses});
}

TEST(TextReporter, DetailsLineUpUnderTheHeader) {
  const std::vector<size_t> header_words = {1, 35, 40, 50, 60, 65};
  struct Kind {
    const char* name;
    std::string archive;
  };
  const Kind kinds[] = {{"ARC-format", arc_kind()}, {"ArcFS", arcfs_kind()}};
  for (const Kind& k : kinds) {
    SCOPED_TRACE(k.name);
    for (const char* mode : {"-lv", "-tv"}) {
      SCOPED_TRACE(mode);
      CliResult r = run_cli({mode, "k.arc"}, {.files = {{"k.arc", k.archive}}});
      EXPECT_EQ(r.status, 0);
      const std::vector<std::string> lines = lines_of(r.out);
      ASSERT_EQ(lines.size(), 6u) << r.out;
      EXPECT_EQ(word_columns(lines[0]), header_words);
      EXPECT_EQ(lines[0].size(), 70u);
      EXPECT_EQ(lines[1].size(), 70u);
      EXPECT_EQ(word_columns(lines[1]), header_words);
      const size_t words = mode[1] == 'l' ? 5 : 6;
      for (size_t i = 2; i < 5; ++i) {
        SCOPED_TRACE(lines[i]);
        std::vector<size_t> got = word_columns(lines[i]);
        ASSERT_GE(got.size(), words);
        got.resize(words);
        EXPECT_EQ(got, std::vector<size_t>(header_words.begin(),
                                           header_words.begin() + words));
      }
      EXPECT_EQ(lines[5], "total of 6000 bytes in 3 files");
    }
  }
}

// ---------------------------------------------------------------------------
// Paths longer than the host allows

// `levels` nested directories of 9-byte names and a file at the bottom,
// in either kind; the file's path is 10 * levels + 4 bytes.
std::string nested(bool arcfs, int levels) {
  std::vector<ArcfsEntry> catalogue;
  std::string arc;
  char name[16];
  for (int i = 0; i < levels; ++i) {
    std::snprintf(name, sizeof name, "d%08d", i);
    catalogue.push_back(arcfs_directory(name));
    arc += arc_directory(name);
  }
  catalogue.push_back(arcfs_file("file", "hello\n", 0xFFF, 757425600));
  arc += arc_entry(riscos_file("file", "hello\n"));
  for (int i = 0; i <= levels; ++i) {
    catalogue.push_back(arcfs_end_of_directory());
    arc += arc_end();
  }
  catalogue.pop_back();
  return arcfs ? build_arcfs(catalogue) : arc;
}

// An entry line shows at most the first 4,095 bytes of its path, then
// "...": the output grows with the archive, not with its square.
TEST(TextReporter, PathsPastTheHostLimitAreCut) {
  for (bool arcfs : {false, true}) {
    SCOPED_TRACE(arcfs ? "ArcFS" : "ARC-format");
    std::string path;
    char name[16];
    for (int i = 0; i < 420; ++i) {
      std::snprintf(name, sizeof name, "d%08d/", i);
      path += name;
    }
    path += "file";  // 4,204 bytes
    const std::string cut = path.substr(0, 4095) + "...";
    const std::string archive = nested(arcfs, 420);
    struct Run {
      const char* mode;
      std::string line;  // the file's line
    };
    const Run runs[] = {
        {"-l", cut},
        {"-t", cut + " OK (stored)"},
        {"-x", cut + " path too long for this system... skipping"},
    };
    for (const Run& run : runs) {
      SCOPED_TRACE(run.mode);
      if (std::string(run.mode) == "-x" &&
          skip_row_unless_linux("paths near 4095 bytes, which Wine cannot hand "
                                "to Linux once its prefix is added")) {
        continue;
      }
      CliResult r = run_cli({run.mode, "n.arc"}, {.files = {{"n.arc", archive}}});
      const std::vector<std::string> lines = lines_of(r.out);
      ASSERT_FALSE(lines.empty());
      EXPECT_EQ(lines.back(), run.line);
      for (const std::string& line : lines) {
        EXPECT_LE(line.size(), run.line.size());
      }
    }
  }
}

}  // namespace

namespace {

// The failure summary at the end of a walk: the kinds in their fixed order,
// one and more of each, nothing under -q or when nothing failed.
struct SummaryCase {
  const char* name;
  bool quiet;
  int64_t files;
  std::vector<std::pair<Failure, int64_t>> failed;
  const char* want;
};

const SummaryCase summary_cases[] = {
    {"nothing failed", false, 3, {}, ""},
    {"quiet", true, 3, {{Failure::crc_mismatch, 1}}, ""},
    {"one of one", false, 1, {{Failure::crc_mismatch, 1}},
     "arxtra: 1 of 1 entry failed (1 failed CRC check)\n"},
    {"every kind once, given in another order", false, 9,
     {{Failure::read_error, 1},
      {Failure::archive_or_log, 1},
      {Failure::directory_in_way, 1},
      {Failure::path_too_long, 1},
      {Failure::not_written, 1},
      {Failure::unsupported, 1},
      {Failure::crc_mismatch, 1}},
     "arxtra: 7 of 9 entries failed (1 failed CRC check, 1 unsupported "
     "method, 1 could not be created or written, 1 path too long, 1 "
     "directory in the way, 1 is the archive or its log, 1 read error)\n"},
    {"every kind twice", false, 14,
     {{Failure::crc_mismatch, 2},
      {Failure::unsupported, 2},
      {Failure::not_written, 2},
      {Failure::path_too_long, 2},
      {Failure::directory_in_way, 2},
      {Failure::archive_or_log, 2},
      {Failure::read_error, 2}},
     "arxtra: 14 of 14 entries failed (2 failed CRC check, 2 unsupported "
     "methods, 2 could not be created or written, 2 paths too long, 2 "
     "directories in the way, 2 are the archive or its log, 2 read "
     "errors)\n"},
};

TEST(TextReporter, FailureSummary) {
  for (const SummaryCase& c : summary_cases) {
    SCOPED_TRACE(c.name);
    RunTotals totals;
    totals.files = c.files;
    for (const auto& [kind, n] : c.failed) {
      totals.failed[static_cast<int>(kind)] = n;
    }
    TextReporter reporter("arxtra", Mode::test, c.quiet, false);
    ::testing::internal::CaptureStderr();
    reporter.walk_finished(RunResult::incomplete, totals);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.want);
  }
}

}  // namespace
