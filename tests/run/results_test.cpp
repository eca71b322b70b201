// The run's result: status 5 and the failure summary when selected entries
// did not come out whole, in both archive kinds, every mode, with and
// without -q, and the statuses that win over 5.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/archive_builder.h"
#include "support/cli_runner.h"
#include "support/linux_only.h"

namespace {

enum class Kind { arc, arcfs };

// One entry of each kind of ending, by name:
//   good      a stored file that comes out whole
//   bad       a stored file whose CRC does not match
//   odd       a file of method 11, which cannot be expanded
//   inway     a file where the setup has made a directory
//   nowrite   a file the file system refuses to create
//   settypes  a file named like the log
//   dir       a directory "d" (with a file inside) where the setup has
//             put a file
//   nodir     an empty directory "e" the file system refuses to make
//   junk      bytes that are no header (ARC format only)
std::string arc_archive(const std::vector<std::string>& names) {
  std::string a;
  for (const std::string& n : names) {
    if (n == "bad") {
      ArcEntry e = riscos_file("bad", "b");
      e.crc = 0x0201;
      a += arc_entry(e);
    } else if (n == "odd") {
      a += arc_entry({.comptype = 0x8B, .name = "odd", .data = "xyz"});
    } else if (n == "dir") {
      a += arc_directory("d") + arc_entry(riscos_file("x", "x")) + arc_end();
    } else if (n == "nodir") {
      a += arc_directory("e") + arc_end();
    } else if (n == "junk") {
      a += "junk";
    } else {
      a += arc_entry(riscos_file(n, n));
    }
  }
  return a + arc_end();
}

std::string arcfs_archive(const std::vector<std::string>& names) {
  std::vector<ArcfsEntry> entries;
  for (const std::string& n : names) {
    ArcfsEntry e{.name = n, .data = n};
    if (n == "bad") {
      e.crc = 0x0201;
    } else if (n == "odd") {
      e.object_type = 0x8B;
    } else if (n == "dir") {
      entries.push_back(arcfs_directory("d"));
      entries.push_back({.name = "x", .data = "x"});
      entries.push_back(arcfs_end_of_directory());
      continue;
    } else if (n == "nodir") {
      entries.push_back(arcfs_directory("e"));
      entries.push_back(arcfs_end_of_directory());
      continue;
    }
    entries.push_back(e);
  }
  return build_arcfs(entries);
}

void surroundings(const std::string& dir) {
  ASSERT_EQ(::mkdir((dir + "/inway").c_str(), 0777), 0);
  FILE* f = std::fopen((dir + "/d").c_str(), "w");
  ASSERT_NE(f, nullptr);
  std::fclose(f);
}

// A file system that refuses "nowrite" (the first new file: the entries
// before it in a case make none) and every directory, when they are there.
std::vector<std::string> refusals(const std::vector<std::string>& entries) {
  const auto has = [&](const char* n) {
    return std::find(entries.begin(), entries.end(), n) != entries.end();
  };
  std::vector<std::string> settings;
  if (has("nowrite")) {
    settings.push_back("ARXTRA_FAIL_CREATE=1");
  }
  if (has("nodir")) {
    settings.push_back("ARXTRA_FAIL_MKDIR=1");
  }
  return settings.empty() ? std::vector<std::string>{}
                          : preload_env(ARXTRA_WRITE_FAULT_LIB, settings);
}

struct ResultCase {
  const char* label;
  std::vector<std::string> args;  // the archive name follows
  std::vector<std::string> entries;
  int status;
  std::string err;
  std::vector<std::string> selection = {};
  bool arc_only = false;
};

const ResultCase result_cases[] = {
    // Each kind alone.
    {"nothing failed", {"-x"}, {"good"}, 0, ""},
    {"CRC, test", {"-t"}, {"good", "bad"}, 5,
     "arxtra: 1 of 2 entries failed (1 failed CRC check)\n"},
    {"CRC, extract", {"-x"}, {"bad", "good"}, 5,
     "arxtra: 1 of 2 entries failed (1 failed CRC check)\n"},
    {"CRC, quiet: no summary", {"-tq"}, {"bad"}, 5, ""},
    {"unsupported, test", {"-t"}, {"odd"}, 5,
     "arxtra: 1 of 1 entry failed (1 unsupported method)\n"},
    {"unsupported, extract", {"-x"}, {"good", "odd"}, 5,
     "arxtra: 1 of 2 entries failed (1 unsupported method)\n"},
    {"unsupported, quiet", {"-xq"}, {"odd"}, 5, ""},
    {"directory in the way", {"-x"}, {"inway"}, 5,
     "arxtra: 1 of 1 entry failed (1 directory in the way)\n"},
    {"cannot be created", {"-xf"}, {"nowrite", "good"}, 5,
     "arxtra: 1 of 2 entries failed (1 could not be created or written)\n"},
    {"named like the log", {"-x"}, {"settypes"}, 5,
     "arxtra: 1 of 1 entry failed (1 is the archive or its log)\n"},
    // Mixed, counted by kind in a fixed order.
    {"mixed, test", {"-t"}, {"bad", "odd", "good", "bad"}, 5,
     "arxtra: 3 of 4 entries failed (2 failed CRC check, "
     "1 unsupported method)\n"},
    {"mixed, extract",
     {"-x"},
     {"settypes", "inway", "nowrite", "odd", "bad", "good", "odd"},
     5,
     "arxtra: 6 of 7 entries failed (1 failed CRC check, "
     "2 unsupported methods, 1 could not be created or written, "
     "1 directory in the way, 1 is the archive or its log)\n"},
    {"mixed, extract, quiet",
     {"-xq"},
     {"settypes", "inway", "nowrite", "odd", "bad", "good"},
     5,
     ""},
    {"selection: only the selected entries count", {"-t"},
     {"bad", "good", "odd"}, 0, "", {"good"}},
    {"selection: one of two fails", {"-t"}, {"bad", "good", "odd"}, 5,
     "arxtra: 1 of 2 entries failed (1 failed CRC check)\n", {"good", "bad"}},
    // A directory passed over under -q leaves the run incomplete, even with
    // no entry inside it; without -q it ends the run.
    {"directory not made, quiet", {"-xq"}, {"nodir", "good"}, 5, ""},
    {"directory not made", {"-x"}, {"good", "nodir", "good"}, 4, ""},
    // What is no failure.
    {"list mode expands nothing", {"-l"}, {"bad", "odd"}, 0, ""},
    // Statuses 2 and 4 win over 5; the summary still says what failed.
    {"a bad header wins", {"-t"}, {"bad", "junk"}, 2,
     "arxtra: 1 of 1 entry failed (1 failed CRC check)\n", {}, true},
    {"a directory that exists as a file wins", {"-x"}, {"bad", "dir"}, 4,
     "arxtra: 1 of 1 entry failed (1 failed CRC check)\n"},
};

TEST(Results, StatusAndSummary) {
  for (const ResultCase& c : result_cases) {
    for (const Kind kind : {Kind::arc, Kind::arcfs}) {
      if (kind == Kind::arcfs && c.arc_only) {
        continue;
      }
      SCOPED_TRACE(std::string(c.label) +
                   (kind == Kind::arc ? ", ARC format" : ", ArcFS"));
      if (!refusals(c.entries).empty() &&
          skip_row_unless_linux("LD_PRELOAD fault injection")) {
        continue;
      }
      std::vector<std::string> args = c.args;
      args.push_back("a.arc");
      args.insert(args.end(), c.selection.begin(), c.selection.end());
      const std::string archive = kind == Kind::arc
                                      ? arc_archive(c.entries)
                                      : arcfs_archive(c.entries);
      const CliResult r = run_cli(args, {.files = {{"a.arc", archive}},
                                         .setup = surroundings,
                                         .env = refusals(c.entries)});
      EXPECT_EQ(r.status, c.status) << r.out;
      EXPECT_EQ(r.err, c.err);
      EXPECT_TRUE(r.outside.empty());
    }
  }
}

// An existing file the user keeps by answering "n" is no failure.
TEST(Results, DeclinedIsNoFailure) {
  for (const Kind kind : {Kind::arc, Kind::arcfs}) {
    const std::string archive = kind == Kind::arc
                                    ? arc_archive({"good", "bad"})
                                    : arcfs_archive({"good", "bad"});
    const CliResult r =
        run_cli({"-x", "a.arc", "good"},
                {.stdin_bytes = "n\n",
                 .files = {{"a.arc", archive}, {"good", "mine"}}});
    EXPECT_EQ(r.status, 0);
    // Standard output is no terminal: the question goes to standard error,
    // and the line says what became of the file.
    EXPECT_EQ(r.err, "\n\"good\" exists, overwrite ? (Yes/No/All/Rename): ");
    EXPECT_EQ(r.out, padded("good") + " exists... not replaced\n");
    EXPECT_EQ(r.file("good"), "mine");
  }
}

// An entry that cannot be expanded leaves nothing behind where nothing
// was, and keeps what was there.
TEST(Results, UnsupportedEntryLeavesNoFile) {
  for (const Kind kind : {Kind::arc, Kind::arcfs}) {
    const std::string archive =
        kind == Kind::arc ? arc_archive({"odd"}) : arcfs_archive({"odd"});
    const CliResult fresh = run_cli({"-x", "a.arc"}, {.files = {{"a.arc", archive}}});
    EXPECT_EQ(fresh.status, 5);
    EXPECT_FALSE(fresh.has_file("odd"));
    const CliResult kept = run_cli(
        {"-xf", "a.arc"}, {.files = {{"a.arc", archive}, {"odd", "mine"}}});
    EXPECT_EQ(kept.status, 5);
    EXPECT_EQ(kept.file("odd"), "mine");
  }
}

}  // namespace
