// Messages after a failure of the system give its reason: a table of runs
// whose opens, creates, writes and reads fail (a full file system and a
// refused create injected under LD_PRELOAD, names that are not there), and
// of archives that are a directory or empty, named for what they are.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>
#include <string>
#include <vector>

#include "support/archive_builder.h"
#include "support/cli_runner.h"
#include "support/linux_only.h"

namespace {

const std::string archive = arc_entry(riscos_file("a", std::string(100000, 'a'))) +
                            arc_entry(riscos_file("b", "b")) + arc_end();

struct ReasonCase {
  const char* what;
  std::vector<std::string> args;
  std::vector<std::string> env;  // fault injection: Linux only
  int status;
  std::string out;
  std::string err;
};

// clang-format off
const ReasonCase reason_cases[] = {
    {"archive missing", {"-t", "none.arc"}, {}, 1, "",
     "arxtra error: cannot open archive \"none.arc\": No such file or directory\n"},
    {"archive is a directory", {"-t", "dir"}, {}, 3, "",
     "arxtra error: \"dir\" is a directory, not an archive\n"},
    {"archive is empty", {"-t", "empty.arc"}, {}, 1, "",
     "arxtra error: archive \"empty.arc\" is empty\n"},
    {"log cannot be made", {"-x", "-L", "nodir/log", "a.arc"}, {}, 5,
     padded("a") + " unstored\n" + padded("b") + " unstored\n",
     "arxtra warning: unable to open logfile \"nodir/log\": No such file or directory\n"},
    {"full file system", {"-x", "a.arc"}, full_disk_env(4096), 5,
     padded("a") + " error writing file: No space left on device\n" + padded("b") +
         " unstored\n",
     "arxtra: 1 of 2 entries failed (1 could not be created or written)\n"},
    {"create refused", {"-x", "a.arc"}, refuse_create_env(1), 5,
     padded("a") + " unable to create: No space left on device\n" + padded("b") +
         " unstored\n",
     "arxtra: 1 of 2 entries failed (1 could not be created or written)\n"},
};
// clang-format on

TEST(Reasons, SystemFailuresSayWhy) {
  for (const ReasonCase& c : reason_cases) {
    SCOPED_TRACE(c.what);
    if (!c.env.empty() && skip_row_unless_linux("LD_PRELOAD fault injection")) {
      continue;
    }
    if (std::string(c.what) == "archive is a directory" &&
        skip_row_unless_linux("a directory that opens as a file")) {
      continue;
    }
    const CliResult r = run_cli(
        c.args, {.files = {{"a.arc", archive}, {"empty.arc", ""}},
                 .setup = [](const std::string& d) { ::mkdir((d + "/dir").c_str(), 0777); },
                 .env = c.env});
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err);
  }
}

}  // namespace
