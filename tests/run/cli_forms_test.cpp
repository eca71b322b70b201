// The whole program on the forms a Linux user types: --help and --version,
// absolute archive paths, the target directory (-d), standard output (-p)
// and selection by directory and pattern, each beside the old form it
// leaves alone.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/name_rules.h"
#include "support/archive_builder.h"
#include "support/cli_runner.h"
#include "support/linux_only.h"
#include "support/usage_text.h"

namespace {

using Dirs = std::vector<std::string>;
using Files = std::map<std::string, std::string>;

const std::string help_text =
    usage_text +
    "       -d<dir> extract into <dir>   -p extract to standard output\n"
    "       --help             show this text\n"
    "       --version          display version number\n"
    "       --directory=<dir>  as -d<dir> (also --directory <dir>)\n"
    "       --stdout           as -p\n"
    "       --json             with -l or -t: the listing as JSON\n"
    "       --hostfs           names and types as HostFS keeps them (,xxx)\n"
    "       --list, --test, --extract, --verbose, --quiet, --force\n"
    "                          as -l, -t, -x, -v, -q, -f\n"
    "       --skip-existing    never replace an existing file; say so\n"
    "       --to-zip <zip>     write the selected entries into <zip>, with\n"
    "                          their RISC OS types (with --hostfs: HostFS names)\n"
    "       --to-zip <zip> --from-hostfs <dir>\n"
    "                          pack a HostFS directory (!Run,feb) into <zip>\n"
    "       --                 the next argument is the archive\n"
    "       archives: ARC, ArcFS, Zip (with RISC OS types), Squash, PackDir\n"
    "       exit status: 0 all done, 5 some entries failed or a name\n"
    "       matched nothing, 1-4 the run failed, 99 no action option\n";
const std::string banner =
    "arxtra version " ARXTRA_VERSION_TEXT ", maintained by the arxtra developers\n";
const std::string hint =
    "arxtra: give -x to extract, -t to test or -l to list; --help shows every "
    "option\n";

std::string log_line(const std::string& riscos_name) {
  return "SYS \"OS_File\", 1, \"" + riscos_name +
         "\", &ffffff46, &12345678,, &33\n";
}

// Docs/{ReadMe, Menus/{Main, Sub}}, Notes.txt, Data.BIN.
std::string tree_archive() {
  return arc_directory("Docs") + arc_entry(riscos_file("ReadMe", "r")) +
         arc_directory("Menus") + arc_entry(riscos_file("Main", "m")) +
         arc_entry(riscos_file("Sub", "s")) + arc_end() + arc_end() +
         arc_entry(riscos_file("Notes/txt", "n")) +
         arc_entry(riscos_file("Data/BIN", "d")) + arc_end();
}

const std::string one_file = arc_entry(riscos_file("one", "1")) + arc_end();
// Its line in the log, which the line makes.
const std::string one_log =
    "SYS \"OS_File\", 1, \"one\", &ffffff46, &12345678,, &33\n";

// As the program can open it from its run directory (on Windows, with the
// drive the tests run on).
const std::string corpus =
    program_path(ARXTRA_TEST_DATA "/corpus_arc/mixed.arc");

struct FormCase {
  const char* what;
  std::vector<std::string> args;
  int status;
  std::string out;
  std::string err;
  Files made;  // every file the run leaves, the archive aside
  Dirs dirs;   // every directory it leaves
  std::function<void(const std::string& dir)> setup = nullptr;
};

// clang-format off
const FormCase form_cases[] = {
    // Help and version: long forms on standard output with status 0, the
    // letter forms as they were.
    {"--help", {"--help"}, 0, help_text, "", {}, {}},
    {"--help after letters", {"-x", "--help", "a.arc"}, 0, help_text, "", {}, {}},
    {"--version", {"--version"}, 0, banner, "", {}, {}},
    {"-V alone", {"-V"}, 1, banner, usage_text, {}, {}},
    {"-h is no option", {"-h"}, 1, "", "arxtra error: unknown option 'h'\nTry 'arxtra --help'.\n", {}, {}},
    {"no arguments", {}, 1, "", usage_text, {}, {}},
    {"no action", {"a.arc"}, 99, "",
     "arxtra error: archiving not supported in this version\n" + hint, {}, {}},
    {"no action, quiet", {"-q", "a.arc"}, 99, "",
     "arxtra error: archiving not supported in this version\n" + hint, {}, {}},

    // The long forms of the action and mode letters.
    {"--list", {"--list", "a.arc"}, 0, "one                           \n", "", {}, {}},
    {"--test --verbose --quiet", {"--test", "--verbose", "--quiet", "a.arc"}, 0,
     "total of 1 bytes in 1 files\n", "", {}, {}},
    {"--extract --force", {"--extract", "--force", "a.arc"}, 0,
     "one                            unstored\n", "", {{"one", "1"}, {"settypes", one_log}}, {},
     [](const std::string& dir) {
       FILE* f = std::fopen((dir + "/one").c_str(), "w");
       std::fputs("old", f);
       std::fclose(f);
     }},
    {"an unknown long option", {"--lsit", "a.arc"}, 1, "",
     "arxtra error: unknown option '--lsit'\nTry 'arxtra --help'.\n", {}, {}},
    {"-f with --skip-existing", {"-xf", "--skip-existing", "a.arc"}, 1, "",
     "arxtra error: options -f and --skip-existing cannot be used together\n", {}, {}},

    // The archive by an absolute path, and after "--".
    {"absolute path", {"-t", corpus, "zeros.bin"}, 0,
     "zeros.bin                      OK (crunched)\n", "", {}, {}},
    {"absolute path that does not exist", {"-t", "/media/old/missing.arc"}, 1, "",
     "arxtra error: cannot open archive \"/media/old/missing.arc\": No such file or directory\n", {}, {}},
    {"after --", {"-x", "--", "-a.arc"}, 0, "one                            unstored\n", "",
     {{"one", "1"}, {"settypes", one_log}}, {},
     [](const std::string& dir) { (void)::rename((dir + "/a.arc").c_str(), (dir + "/-a.arc").c_str()); }},

    // -d: made with its parents; the log goes in it unless -L names one.
    {"-d DIR", {"-x", "-d", "out/sub", "a.arc"}, 0, "one                            unstored\n", "",
     {{"out/sub/one", "1"}, {"out/sub/settypes", one_log}}, {"out", "out/sub"}},
    {"-dDIR", {"-xdout", "a.arc"}, 0, "one                            unstored\n", "",
     {{"out/one", "1"}, {"out/settypes", one_log}}, {"out"}},
    {"--directory=DIR", {"--directory=out", "-x", "a.arc"}, 0, "one                            unstored\n", "",
     {{"out/one", "1"}, {"out/settypes", one_log}}, {"out"}},
    {"--directory DIR", {"-x", "--directory", "out", "a.arc"}, 0, "one                            unstored\n", "",
     {{"out/one", "1"}, {"out/settypes", one_log}}, {"out"}},
    {"-d with -L: the log where the user said", {"-x", "-d", "out", "-L", "my.log", "a.arc"}, 0,
     "one                            unstored\n", "",
     {{"out/one", "1"}, {"my.log", one_log}}, {"out"}},
    {"-d into an existing directory", {"-x", "-d", "out", "a.arc"}, 0,
     "one                            unstored\n", "",
     {{"out/one", "1"}, {"out/settypes", one_log}, {"out/old", "o"}}, {"out"},
     [](const std::string& dir) {
       ::mkdir((dir + "/out").c_str(), 0777);
       FILE* f = std::fopen((dir + "/out/old").c_str(), "w");
       std::fputs("o", f);
       std::fclose(f);
     }},
    {"-d naming a file", {"-x", "-d", "a.arc", "a.arc"}, 4, "",
     "arxtra error: cannot extract into \"a.arc\": it is a file\n", {}, {}},
    {"-d below a file", {"-x", "-d", "a.arc/sub", "a.arc"}, 4, "",
     "arxtra error: cannot extract into \"a.arc/sub\": it cannot be made\n", {}, {}},
    {"-d that cannot be opened as an archive: nothing made", {"-x", "-d", "out", "none.arc"}, 1, "",
     "arxtra error: cannot open archive \"none.arc\": No such file or directory\n", {}, {}},
    {"-d with -l: nothing made", {"-l", "-d", "out", "a.arc"}, 0,
     "one                           \n", "", {}, {}},
    {"-d with an absolute archive path", {"-x", "-d", "c", corpus, "empty.txt"}, 0,
     "empty.txt                      unstored\n", "",
     {{"c/empty.txt", ""}},
     {"c"}},

    // -p: the bytes alone on standard output, the lines on standard error;
    // no directory, no log, no question.
    {"-p", {"-p", "t.arc"}, 0, "rmsnd",
     padded("Docs/ReadMe") + " unstored\n" + padded("Docs/Menus/Main") + " unstored\n" +
         padded("Docs/Menus/Sub") + " unstored\n" + padded("Notes.txt") + " unstored\n" +
         padded("Data.BIN") + " unstored\n", {}, {}},
    {"--stdout with a selection, a file in the way", {"--stdout", "t.arc", "notes.txt"}, 0, "n",
     padded("Notes.txt") + " unstored\n", {{"Notes.txt", "old"}}, {},
     [](const std::string& dir) {
       FILE* f = std::fopen((dir + "/Notes.txt").c_str(), "w");
       std::fputs("old", f);
       std::fclose(f);
     }},
    {"-pq", {"-pq", "t.arc", "Docs/Menus"}, 0, "ms", "", {}, {}},
    {"-p with -t", {"-p", "-t", "t.arc"}, 1, "",
     "arxtra error: options -p and -t cannot be used together\n", {}, {}},

    // Selection: a directory's path selects what is inside it; patterns
    // match whole paths, case ignored, '*' across '/'.
    {"a directory selects its tree", {"-x", "t.arc", "Docs/Menus"}, 0,
     padded("Docs/Menus/Main") + " unstored\n" + padded("Docs/Menus/Sub") + " unstored\n", "",
     {{"Docs/Menus/Main", "m"}, {"Docs/Menus/Sub", "s"},
      {"settypes", log_line("Docs.Menus.Main") + log_line("Docs.Menus.Sub")}},
     {"Docs", "Docs/Menus"}},
    {"a file by its path, as before", {"-x", "t.arc", "docs/readme"}, 0,
     padded("Docs/ReadMe") + " unstored\n", "",
     {{"Docs/ReadMe", "r"}, {"settypes", log_line("Docs.ReadMe")}}, {"Docs"}},
    {"a pattern across directories", {"-x", "t.arc", "*/m*"}, 0,
     padded("Docs/Menus/Main") + " unstored\n" + padded("Docs/Menus/Sub") + " unstored\n", "",
     {{"Docs/Menus/Main", "m"}, {"Docs/Menus/Sub", "s"},
      {"settypes", log_line("Docs.Menus.Main") + log_line("Docs.Menus.Sub")}},
     {"Docs", "Docs/Menus"}},
    {"a pattern makes the directories to a file", {"-x", "t.arc", "*/s?b"}, 0,
     padded("Docs/Menus/Sub") + " unstored\n", "",
     {{"Docs/Menus/Sub", "s"}, {"settypes", log_line("Docs.Menus.Sub")}},
     {"Docs", "Docs/Menus"}},
    {"sets and ranges", {"-l", "t.arc", "[a-e]*.[bt]??"}, 0,
     padded("Data.BIN") + "\n", "", {}, {}},
    {"a pattern that matches everything", {"-l", "t.arc", "*"}, 0,
     padded("Docs/ReadMe") + "\n" + padded("Docs/Menus/Main") + "\n" + padded("Docs/Menus/Sub") +
         "\n" + padded("Notes.txt") + "\n" + padded("Data.BIN") + "\n", "", {}, {}},
    {"names that match nothing", {"-l", "t.arc", "Notes.txt", "*.doc", "Docs/None", "-v"}, 5,
     padded("Notes.txt") + "\n",
     "arxtra: no entry matches \"*.doc\"\n"
     "arxtra: no entry matches \"Docs/None\"\n"
     "arxtra: no entry matches \"-v\" (options go before the archive name)\n", {}, {}},
    {"a name that matches nothing, quiet, -x", {"-xq", "t.arc", "Nothing"}, 5, "",
     "arxtra: no entry matches \"Nothing\"\n", {}, {}},
    {"a bad header outranks status 5", {"-l", "bad.arc", "Nothing"}, 2, "bad archive header\n",
     "arxtra: no entry matches \"Nothing\"\n", {}, {}},
};
// clang-format on

TEST(CliForms, OldAndNewFormsSideBySide) {
  for (const FormCase& c : form_cases) {
    SCOPED_TRACE(c.what);
    const Files given = {{"a.arc", one_file},
                         {"t.arc", tree_archive()},
                         {"bad.arc", "\x1A\x02junk"}};
    const CliResult r = run_cli(c.args, {.files = given, .setup = c.setup});
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err);
    Files left;
    for (const auto& [path, info] : r.files) {
      if (given.count(path) == 0 && path != "-a.arc") {
        left[path] = info.bytes;
      }
    }
    EXPECT_EQ(left, c.made);
    EXPECT_EQ(r.dirs, c.dirs);
    EXPECT_TRUE(r.outside.empty());
  }
}

// Names that would lead out of the target directory stay inside it, and
// the run's messages show paths relative to it.
TEST(CliForms, TargetDirectoryKeepsHostileNamesInside) {
  const std::string archive =
      arc_directory("..") + arc_entry(riscos_file("x", "1")) + arc_end() +
      arc_entry(riscos_file("a:b", "2")) + arc_end();
  const CliResult r = run_cli({"-x", "-d", "out", "h.arc"},
                              {.files = {{"h.arc", archive}}});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, padded("__/x") + " unstored\n" + padded("a_b") + " unstored\n");
  EXPECT_EQ(r.dirs, (Dirs{"out", "out/__"}));
  EXPECT_EQ(r.file("out/__/x"), "1");
  EXPECT_EQ(r.file("out/a_b"), "2");
  EXPECT_TRUE(r.outside.empty());

  // A file in the way inside DIR is reported by its path inside DIR.
  const CliResult q = run_cli(
      {"-x", "-d", "out", "h.arc"},
      {.files = {{"h.arc", archive}, {"out/__", "file"}}});
  EXPECT_EQ(q.status, 4);
  EXPECT_EQ(q.out, "__ exists as a file... aborting\n");
}

}  // namespace

namespace {

// A -d path with '\\' between its parts: on Windows two directories, made
// as needed, with the log in the inner one; elsewhere '\\' is part of
// one name.
TEST(CliForms, TargetDirectoryWithBackslashes) {
  const CliResult r =
      run_cli({"-x", "-d", "out\\sub", "a.arc"}, {.files = {{"a.arc", one_file}}});
  EXPECT_EQ(r.status, 0) << r.err;
  const std::string dir = host_has_windows_names ? "out/sub" : "out\\sub";
  const std::vector<std::string> dirs =
      host_has_windows_names ? std::vector<std::string>{"out", "out/sub"}
                             : std::vector<std::string>{"out\\sub"};
  EXPECT_EQ(r.dirs, dirs);
  EXPECT_TRUE(r.has_file(dir + "/settypes"));
  EXPECT_EQ(r.files.size(), 3u);  // the archive, its file and the log
  EXPECT_TRUE(r.outside.empty());
}

// A -d directory that exists but cannot be written to ends the run before
// anything is made (root writes anywhere: the case is passed over there).
TEST(CliForms, TargetDirectoryNotWritable) {
  SKIP_UNLESS_LINUX("directory permission bits");
  if (::geteuid() == 0) {
    GTEST_SKIP() << "root can write into a read-only directory";
  }
  const CliResult r = run_cli(
      {"-x", "-d", "ro", "a.arc"},
      {.files = {{"a.arc", one_file}}, .setup = [](const std::string& dir) {
         ::mkdir((dir + "/ro").c_str(), 0555);
         ::chmod((dir + "/ro").c_str(), 0555);
       }});
  EXPECT_EQ(r.status, 4);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "arxtra error: cannot extract into \"ro\": it cannot be written\n");
  EXPECT_EQ(r.files.size(), 1u);
}

}  // namespace
