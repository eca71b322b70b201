// The command line: program name, option letters, -L, the "/" rules,
// white space, the usage text, the message writers and the exit statuses.
#include "run/options.h"

#include <gtest/gtest.h>

#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "run/messages.h"
#include "support/archive_builder.h"
#include "support/cli_runner.h"
#include "support/usage_text.h"

namespace {

// The flags that are set, one letter each in the record's order: x
// extract, q, v, t, l, f, s (stamp cleared), R, T, C, p (to standard
// output), J (--json), H (--hostfs).
std::string flags(const RunOptions& o) {
  // The order of this table fixes the order of the letters, whatever order the options were given
  // in: -t, --json, -v comes out as "xvtJ". The stamp test is the other way round from the rest,
  // so a default record gives an empty string and not "s".
  const struct {
    bool set;
    char letter;
  } bits[] = {{o.extract != 0, 'x'},     {o.quiet != 0, 'q'},
              {o.verbose != 0, 'v'},     {o.test != 0, 't'},
              {o.list != 0, 'l'},        {o.force != 0, 'f'},
              {o.stamp == 0, 's'},       {o.retry != 0, 'R'},
              {o.append_type != 0, 'T'}, {o.lowercase != 0, 'C'},
              {o.to_stdout != 0, 'p'},   {o.json != 0, 'J'},
              {o.hostfs != 0, 'H'}};
  std::string s;
  for (const auto& b : bits) {
    if (b.set) {
      s += b.letter;
    }
  }
  return s;
}

constexpr int runs = -1;  // read_command_line hands over to the driver (none)

// The fields after status describe the record as it stands when reading ends, on failure too.
// Options read before an error stay set: -x, -vz, -t leaves "xv", since v came before the bad
// letter and -t was never reached.
struct ParseCase {
  // Arguments are kept as separate strings because their borders matter: "-x z" is one argument
  // whose letters end at the space, and so leaves z unread.
  std::vector<std::string> args;  // after argv[0]
  int status;
  // The letters -u, -t, -l and -p also set extract, so an x shows up without -x being given.
  // --json and --hostfs do not, which is why either of them alone with an archive ends in 99.
  std::string flags;
  // An argument that begins with "/" is read as options as long as its letters are known. In
  // /srv/old/disc.arc the s is an option letter but r is not, so the whole argument becomes the
  // archive name and the s is dropped again. /tv has known letters only, so it sets t and v and
  // leaves no archive. A second "/" directly after the first is an error and not a path.
  std::string archive;
  // Nothing after the archive name is read as an option, so -v, -z and --hostfs turn up here
  // unchanged. The list is filled even when the archive name itself turns out to be empty.
  std::vector<std::string> file_list;
  // The name is "settypes" until -L gives another, and the last -L wins. Its value is the rest of
  // the argument or else the whole next one, even if that looks like an option: -L, -x, -x, a logs
  // to "-x" and extracts because of the second -x.
  std::string log;
  // Conflicts are looked for at different times. For -p with -t the archive name is already in the
  // record when the error comes, while --hostfs with -T is refused before the name is taken, and
  // those rows expect an empty archive.
  std::string err;  // standard error, whole
  // It stands last with a default because few rows set it. As with -L, the last value wins and the
  // next argument is taken as it is: --directory, -x, a makes "-x" the directory and leaves no
  // action. An empty value is an error.
  std::string dir = "";  // -d
};

const std::string unknown_z = "arxtra error: unknown option 'z'\nTry 'arxtra --help'.\n";
const std::string hostfs_with_t =
    "arxtra error: --hostfs and -T cannot be used together\n";
// This goes with status 99 and has two lines, both beginning with the program's name. EndToEnd
// spells the text out again for a program called "tool".
const std::string not_supported =
    "arxtra error: archiving not supported in this version\n"
    "arxtra: give -x to extract, -t to test or -l to list; --help shows every "
    "option\n";

// clang-format off
const ParseCase parse_cases[] = {
    // Letters, prefixes and their combinations act alike.
    {{"-xv", "a"}, runs, "xv", "a", {}, "settypes", ""},
    {{"-x", "-v", "a"}, runs, "xv", "a", {}, "settypes", ""},
    {{"/x/v", "a"}, runs, "xv", "a", {}, "settypes", ""},
    {{"/x", "/v", "a"}, runs, "xv", "a", {}, "settypes", ""},
    {{"-u", "a"}, runs, "x", "a", {}, "settypes", ""},
    {{"-t", "a"}, runs, "xt", "a", {}, "settypes", ""},
    {{"-l", "a"}, runs, "xl", "a", {}, "settypes", ""},
    {{"-l", "-x", "a"}, runs, "xl", "a", {}, "settypes", ""},
    {{"-t", "-x", "a"}, runs, "xt", "a", {}, "settypes", ""},
    {{"-xqvfsRTC", "a"}, runs, "xqvfsRTC", "a", {}, "settypes", ""},
    {{"-xx", "-x", "a"}, runs, "x", "a", {}, "settypes", ""},
    // A lone prefix has no letters.
    {{"-", "-x", "a"}, runs, "x", "a", {}, "settypes", ""},
    {{"/", "-x", "-", "a"}, runs, "x", "a", {}, "settypes", ""},
    // After the archive name every argument is a selection argument.
    {{"-x", "a", "-v"}, runs, "x", "a", {"-v"}, "settypes", ""},
    {{"-x", "a", "b", "/c", "-z", "a"}, runs, "x", "a", {"b", "/c", "-z", "a"}, "settypes", ""},
    // White space ends the letters of an argument.
    {{"-x z", "a"}, runs, "x", "a", {}, "settypes", ""},
    {{"-x\tz", "a"}, runs, "x", "a", {}, "settypes", ""},
    {{"-x\nz", "a"}, runs, "x", "a", {}, "settypes", ""},
    {{"-x\vz", "a"}, runs, "x", "a", {}, "settypes", ""},
    {{"-x\fz", "a"}, runs, "x", "a", {}, "settypes", ""},
    {{"-x\rz", "a"}, runs, "x", "a", {}, "settypes", ""},
    {{"- z", "-x", "a"}, runs, "x", "a", {}, "settypes", ""},
    // -L in its two forms.
    {{"-Lmylog", "-x", "a"}, runs, "x", "a", {}, "mylog", ""},
    {{"-xLmy", "a"}, runs, "x", "a", {}, "my", ""},
    {{"-xLq", "a"}, runs, "x", "a", {}, "q", ""},
    {{"-L", "log", "-x", "a"}, runs, "x", "a", {}, "log", ""},
    {{"-L", "-x", "-x", "a"}, runs, "x", "a", {}, "-x", ""},
    {{"-xL", "/v", "a"}, runs, "x", "a", {}, "/v", ""},
    {{"-L", "log", "-L", "other", "-x", "a"}, runs, "x", "a", {}, "other", ""},
    {{"-x", "-L"}, 1, "x", "", {}, "settypes", usage_text},
    {{"-xL"}, 1, "x", "", {}, "settypes", usage_text},
    {{"-L", "-x"}, 1, "", "", {}, "-x", usage_text},
    // An archive path that begins with "/" is the archive once a letter is
    // no option letter.
    {{"-t", "/tmp/a.arc"}, runs, "xt", "/tmp/a.arc", {}, "settypes", ""},
    // "/" as a letter.
    {{"-x/v", "a"}, runs, "xv", "a", {}, "settypes", ""},
    {{"/x/", "a"}, runs, "x", "a", {}, "settypes", ""},
    {{"-/", "a"}, 1, "", "", {}, "settypes", "arxtra error: unknown option '/'\nTry 'arxtra --help'.\n"},
    {{"//", "a"}, 1, "", "", {}, "settypes", "arxtra error: unknown option '/'\nTry 'arxtra --help'.\n"},
    {{"/x//v", "a"}, 1, "x", "", {}, "settypes", "arxtra error: unknown option '/'\nTry 'arxtra --help'.\n"},
    {{"-x//", "a"}, 1, "x", "", {}, "settypes", "arxtra error: unknown option '/'\nTry 'arxtra --help'.\n"},
    // Unknown letters end the run at once; no later option is read.
    {{"-xz", "a"}, 1, "x", "", {}, "settypes", unknown_z},
    {{"-xz", "-q", "a"}, 1, "x", "", {}, "settypes", unknown_z},
    {{"-x", "-vz", "-t", "a"}, 1, "xv", "", {}, "settypes", unknown_z},
    {{"-r", "a"}, 1, "", "", {}, "settypes", "arxtra error: unknown option 'r'\nTry 'arxtra --help'.\n"},
    {{"-w", "a"}, 1, "", "", {}, "settypes", "arxtra error: unknown option 'w'\nTry 'arxtra --help'.\n"},
    {{"-X", "a"}, 1, "", "", {}, "settypes", "arxtra error: unknown option 'X'\nTry 'arxtra --help'.\n"},
    {{"-S", "a"}, 1, "", "", {}, "settypes", "arxtra error: unknown option 'S'\nTry 'arxtra --help'.\n"},
    {{"-x\x01", "a"}, 1, "x", "", {}, "settypes", "arxtra error: unknown option '\x01'\nTry 'arxtra --help'.\n"},
    {{"-x\xA0", "a"}, 1, "x", "", {}, "settypes", "arxtra error: unknown option '\xA0'\nTry 'arxtra --help'.\n"},
    // Long options, anywhere among the options; "--" ends them.
    {{"-x", "--", "-a"}, runs, "x", "-a", {}, "settypes", ""},
    {{"-x", "--", "/x/v", "b"}, runs, "x", "/x/v", {"b"}, "settypes", ""},
    {{"-x", "--", "--", "a"}, runs, "x", "--", {"a"}, "settypes", ""},
    {{"--", "-x", "a"}, 99, "", "-x", {"a"}, "settypes", not_supported},
    {{"-x", "--"}, 1, "x", "", {}, "settypes", usage_text},
    {{"--json", "-l", "a"}, runs, "xlJ", "a", {}, "settypes", ""},
    {{"-t", "--json", "-v", "a"}, runs, "xvtJ", "a", {}, "settypes", ""},
    {{"--stdout", "a"}, runs, "xp", "a", {}, "settypes", ""},
    {{"--directory=out", "-x", "a"}, runs, "x", "a", {}, "settypes", "", "out"},
    {{"--directory", "out", "-x", "a"}, runs, "x", "a", {}, "settypes", "", "out"},
    {{"--directory", "-x", "a"}, 99, "", "a", {}, "settypes", not_supported, "-x"},
    {{"-x", "--directory"}, 1, "x", "", {}, "settypes", "arxtra error: option '--directory' needs a directory name\n"},
    {{"-x", "--directory=", "a"}, 1, "x", "", {}, "settypes", "arxtra error: option '--directory' needs a directory name\n"},
    {{"--json=yes", "-l", "a"}, 1, "", "", {}, "settypes", "arxtra error: option '--json' takes no value\n"},
    {{"-x", "--help=all", "a"}, 1, "x", "", {}, "settypes", "arxtra error: option '--help' takes no value\n"},
    {{"--frob", "-x", "a"}, 1, "", "", {}, "settypes", "arxtra error: unknown option '--frob'\nTry 'arxtra --help'.\n"},
    {{"-x", "--frob=1", "a"}, 1, "x", "", {}, "settypes", "arxtra error: unknown option '--frob'\nTry 'arxtra --help'.\n"},
    {{"---", "a"}, 1, "", "", {}, "settypes", "arxtra error: unknown option '---'\nTry 'arxtra --help'.\n"},
    {{"--JSON", "-l", "a"}, 1, "", "", {}, "settypes", "arxtra error: unknown option '--JSON'\nTry 'arxtra --help'.\n"},
    // -d and -p as letters.
    {{"-d", "out", "-x", "a"}, runs, "x", "a", {}, "settypes", "", "out"},
    {{"-dout", "-x", "a"}, runs, "x", "a", {}, "settypes", "", "out"},
    {{"-xdout", "a"}, runs, "x", "a", {}, "settypes", "", "out"},
    {{"-xd", "/abs/out", "a"}, runs, "x", "a", {}, "settypes", "", "/abs/out"},
    {{"-d", "one", "-d", "two", "-x", "a"}, runs, "x", "a", {}, "settypes", "", "two"},
    {{"-x", "-d"}, 1, "x", "", {}, "settypes", "arxtra error: option '-d' needs a directory name\n"},
    {{"-x", "-d", "", "a"}, 1, "x", "", {}, "settypes", "arxtra error: option '-d' needs a directory name\n"},
    {{"-xp", "a"}, runs, "xp", "a", {}, "settypes", ""},
    {{"/p", "a"}, runs, "xp", "a", {}, "settypes", ""},
    // Options that cannot go together.
    {{"-pt", "a"}, 1, "xtp", "a", {}, "settypes", "arxtra error: options -p and -t cannot be used together\n"},
    {{"-p", "-l", "a"}, 1, "xlp", "a", {}, "settypes", "arxtra error: options -p and -l cannot be used together\n"},
    {{"-p", "-d", "o", "a"}, 1, "xp", "a", {}, "settypes", "arxtra error: options -p and -d cannot be used together\n", "o"},
    {{"--json", "-x", "a"}, 1, "xJ", "a", {}, "settypes", "arxtra error: --json needs -l or -t\n"},
    {{"--json", "-p", "a"}, 1, "xpJ", "a", {}, "settypes", "arxtra error: --json needs -l or -t\n"},
    {{"--json", "a"}, 99, "J", "a", {}, "settypes", not_supported},
    // Absolute archive paths: a letter that is no option letter makes the
    // argument the archive's name; what follows L or d is a value.
    {{"-l", "/srv/old/disc.arc"}, runs, "xl", "/srv/old/disc.arc", {}, "settypes", ""},
    {{"-x", "/media/old/missing.arc", "b"}, runs, "x", "/media/old/missing.arc", {"b"}, "settypes", ""},
    {{"/xv", "a"}, runs, "xv", "a", {}, "settypes", ""},
    {{"/xL/tmp/log", "a"}, runs, "x", "a", {}, "/tmp/log", ""},
    {{"/xd/srv/out", "a"}, runs, "x", "a", {}, "settypes", "", "/srv/out"},
    {{"/x", "/abc.arc"}, runs, "x", "/abc.arc", {}, "settypes", ""},
    {{"/x", "/tv"}, 1, "xvt", "", {}, "settypes", usage_text},
    {{"/x/v z", "a"}, runs, "xv", "a", {}, "settypes", ""},
    {{"/", "-x", "/s/x"}, 1, "xs", "", {}, "settypes", usage_text},
    // An empty archive name.
    {{"-x", ""}, 1, "x", "", {}, "settypes", "arxtra error: the archive name is empty\n"},
    {{"-x", "", "b"}, 1, "x", "", {"b"}, "settypes", "arxtra error: the archive name is empty\n"},
    // --hostfs is a whole argument among the options; with -T it is an
    // error before anything else is looked at.
    {{"--hostfs", "-x", "a"}, runs, "xH", "a", {}, "settypes", ""},
    {{"-x", "--hostfs", "-Llog", "a"}, runs, "xH", "a", {}, "log", ""},
    {{"-x", "a", "--hostfs"}, runs, "x", "a", {"--hostfs"}, "settypes", ""},
    {{"-L", "--hostfs", "-x", "a"}, runs, "x", "a", {}, "--hostfs", ""},
    {{"--hostfs", "-xT", "a"}, 1, "xTH", "", {}, "settypes", hostfs_with_t},
    {{"-T", "--hostfs"}, 1, "TH", "", {}, "settypes", hostfs_with_t},
    {{"--hostfsx", "-x", "a"}, 1, "", "", {}, "settypes", "arxtra error: unknown option '--hostfsx'\nTry 'arxtra --help'.\n"},
    {{"--HOSTFS", "-x", "a"}, 1, "", "", {}, "settypes", "arxtra error: unknown option '--HOSTFS'\nTry 'arxtra --help'.\n"},
    {{"--hostfs", "a"}, 99, "H", "a", {}, "settypes", not_supported},
    // No archive, or no action.
    {{}, 1, "", "", {}, "settypes", usage_text},
    {{"-x"}, 1, "x", "", {}, "settypes", usage_text},
    {{"-x", "-", "/"}, 1, "x", "", {}, "settypes", usage_text},
    {{"a"}, 99, "", "a", {}, "settypes", not_supported},
    {{"-q", "a"}, 99, "q", "a", {}, "settypes", not_supported},
    {{"-vfsRTC", "a", "b"}, 99, "vfsRTC", "a", {"b"}, "settypes", not_supported},
};
// clang-format on

std::string describe(const std::vector<std::string>& args) {
  // The brackets show where each argument begins and ends, so a failing row with a space or an
  // empty argument can be told apart: "-x z" and "a" give " [-x z] [a]", and an empty one gives "
  // []".
  std::string s;
  for (const std::string& a : args) {
    s += " [" + a + "]";
  }
  return s;
}

TEST(CommandLine, Parsing) {
  for (const ParseCase& c : parse_cases) {
    SCOPED_TRACE(describe(c.args));
    CommandLine cl;
    std::vector<const char*> argv{"arxtra"};
    for (const std::string& a : c.args) {
      argv.push_back(a.c_str());
    }
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const int status =
        read_command_line(static_cast<int>(argv.size()), argv.data(), cl)
            .value_or(runs);
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, c.status);
    EXPECT_EQ(flags(cl.options), c.flags);
    EXPECT_EQ(cl.archive_name, c.archive);
    EXPECT_EQ(cl.file_list, c.file_list);
    EXPECT_EQ(cl.options.logfile_name, c.log);
    EXPECT_EQ(cl.options.directory, c.dir);
    EXPECT_EQ(err, c.err);
    EXPECT_EQ(out, "");
  }
}

// -V does not stop option reading; its banner comes once they are read,
// on standard error when standard output holds a JSON document or the
// files' bytes.
TEST(CommandLine, VersionBanner) {
  struct {
    std::vector<const char*> argv;
    int status;
    std::string err;
    bool on_stderr = false;
  } const cases[] = {
      {{"arxtra", "-V"}, 1, usage_text},
      {{"arxtra", "-V", "a"}, 99, not_supported},
      {{"arxtra", "-Vx", "a"}, runs, ""},
      {{"arxtra", "-VzV", "a"}, 1, unknown_z},
      {{"arxtra", "-Vl", "--json", "a"}, runs, "", true},
      {{"arxtra", "--json", "-tV", "a"}, runs, "", true},
      {{"arxtra", "-pV", "a"}, runs, "", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.argv[1]);
    CommandLine cl;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const int status =
        read_command_line(static_cast<int>(c.argv.size()), c.argv.data(), cl)
            .value_or(runs);
    std::string out = testing::internal::GetCapturedStdout();
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, c.status);
    if (c.on_stderr) {
      EXPECT_EQ(out, "");
      std::swap(out, err);
    }
    EXPECT_EQ(err, c.err);
    // One banner line that names the program and its version.
    EXPECT_EQ(out.rfind("arxtra version ", 0), 0u) << out;
    ASSERT_FALSE(out.empty());
    EXPECT_EQ(out.find('\n'), out.size() - 1) << out;
  }
}

// The name is what follows the last slash or backslash, and both may occur in one path. If it ends
// in .exe or .com in any case, those four characters are removed and A to Z are lowered; otherwise
// it is left alone, so TOOL keeps its capitals while Tool.Com becomes tool. The ending is removed
// once, which turns X.EXE.COM into x.exe.
TEST(CommandLine, ProgramName) {
  struct {
    // May be null, as a program can be started without a name; the built-in "arxtra" is then
    // expected.
    const char* argv0;
    const char* want;
  } const cases[] = {
      {"C:\\BIN\\ARXTRA.EXE", "arxtra"},
      {"C:\\BIN\\Tool.Com", "tool"},
      {"C:\\BIN\\TOOL", "TOOL"},
      {"C:\\TOOLS\\ARX.COM", "arx"},
      {"C:\\TOOLS\\ARX.BAT", "ARX.BAT"},
      {"\\ARX.EXE", "arx"},
      {"/usr/local/bin/arxtra", "arxtra"},
      {"./bin\\Mixed-1_Z.eXe", "mixed-1_z"},
      {"X.EXE.COM", "x.exe"},        // only the last four go
      {"TOOL\xC9.EXE", "tool\xC9"},  // only A to Z are lowered
      {"Tool.exe.bak", "Tool.exe.bak"},
      {"exe", "exe"},  // shorter than four: never matches
      {"com", "com"},
      {"ARX.EX", "ARX.EX"},
      {nullptr, "arxtra"},
  };
  for (const auto& c : cases) {
    // The label needs a real string, so the row with a null argv0 gets a text of its own.
    SCOPED_TRACE(c.argv0 ? c.argv0 : "(absent)");
    EXPECT_EQ(program_name_from(c.argv0), c.want);
  }
}

TEST(CommandLine, MessageWriters) {
  // The writers take the finished name and not a path, so the name is worked out once here and
  // handed to both.
  const std::string program = program_name_from("C:\\TOOLS\\ARX.COM");
  testing::internal::CaptureStderr();
  // The writer puts the name and the word "error" or "warning" in front and adds the line break
  // itself, so the format string carries none.
  print_error(program, "cannot open archive \"%s\"", "x.arc");
  // The format follows the printf rules: 42 fills %d and the doubled percent sign comes out as
  // one.
  print_warning(program, "value %d%%", 42);
  // One comparison covers both messages, which shows that warnings go to standard error too and
  // that the order is kept.
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "arx error: cannot open archive \"x.arc\"\n"
            "arx warning: value 42%\n");
}

// The whole program: exit statuses and the texts on each stream, with the
// program name taken from the invocation path.
TEST(CommandLine, EndToEnd) {
  const std::string archive =
      arc_entry({.comptype = 2, .name = "one", .data = "1"}) + arc_end();
  struct {
    const char* what;
    std::vector<std::string> args;
    std::optional<std::string> argv0;
    int status;
    std::string out;
    std::string err;
    bool extracted;
  } const cases[] = {
      {"no arguments", {}, {}, 1, "", usage_text, false},
      {"usage under the invocation's name",
       {"-x"},
       "C:\\TOOLS\\ARX.COM",
       1,
       "",
       "usage: arx [options] archive [file ... file]\n" + usage_rest,
       false},
      {"unknown option",
       {"-xz", "a.arc"},
       "\\ARX.EXE",
       1,
       "",
       "arx error: unknown option 'z'\nTry 'arx --help'.\n",
       false},
      {"no action",
       {"-q", "a.arc"},
       "Tool.Com",
       99,
       "",
       "tool error: archiving not supported in this version\n"
       "tool: give -x to extract, -t to test or -l to list; --help shows "
       "every option\n",
       false},
      {"runs",
       {"-x", "a.arc"},
       {},
       0,
       "one                            unstored\n",
       "",
       true},
      {"-v after the archive selects, is no option",
       {"-x", "a.arc", "-v"},
       {},
       5,
       "",
       "arxtra: no entry matches \"-v\" (options go before the archive "
       "name)\n",
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const CliResult r =
        run_cli(c.args, {.files = {{"a.arc", archive}}, .argv0 = c.argv0});
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.has_file("one"), c.extracted);
    // Option errors end the run before any file is touched; an MS-DOS
    // entry gives the log no line, so none is made.
    EXPECT_FALSE(r.has_file("settypes"));
  }
}

}  // namespace
