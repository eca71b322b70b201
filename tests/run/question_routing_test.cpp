// Where the existing-file question goes and what happens when nobody can
// answer it: each combination of a terminal on standard input and on
// standard output (a pseudo-terminal), end of input, --skip-existing, -f.
#include <gtest/gtest.h>

#include <string>

#include "support/archive_builder.h"
#include "support/cli_runner.h"
#include "support/linux_only.h"

namespace {

std::string question(const std::string& path) {
  return "\n\"" + path + "\" exists, overwrite ? (Yes/No/All/Rename): ";
}

// a and b, both standing already.
std::string two_files() {
  return arc_entry(riscos_file("a", "new a")) +
         arc_entry(riscos_file("b", "new b")) + arc_end();
}

struct RoutingCase {
  const char* what;
  std::vector<std::string> args;
  bool stdin_terminal;
  bool stdout_terminal;
  std::string typed;
  int status;
  std::string out;  // standard output (what the terminal shows, if one)
  std::string err;
  std::string a, b;  // what a and b hold afterwards
};

const std::string a_line = padded("a") + " ";
const std::string b_line = padded("b") + " ";
const std::string none = "exists, no one to answer... not replaced\n";

// clang-format off
const RoutingCase routing_cases[] = {
    // The question goes with the lines when standard output is a terminal,
    // else to standard error; the answer comes from either kind of input.
    {"neither a terminal", {"-x", "t.arc"}, false, false, "y\nn\n", 0,
     a_line + "unstored\n" + b_line + "exists... not replaced\n",
     question("a") + question("b"), "new a", "old b"},
    {"output a terminal", {"-x", "t.arc"}, false, true, "y\nn\n", 0,
     a_line + question("a") + "unstored\n" + b_line + question("b"), "", "new a", "old b"},
    {"input a terminal", {"-x", "t.arc"}, true, false, "y\nn\n", 0,
     a_line + "unstored\n" + b_line + "exists... not replaced\n",
     question("a") + question("b"), "new a", "old b"},
    {"both a terminal", {"-x", "t.arc"}, true, true, "y\nn\n", 0,
     a_line + question("a") + "unstored\n" + b_line + question("b"), "", "new a", "old b"},

    // End of input. At a terminal (Ctrl-D) it is someone's "no"; anywhere
    // else nobody can answer: each existing file is not replaced, its line
    // says so, later files are not asked about, and the run is incomplete.
    {"end of typed input", {"-x", "t.arc"}, true, true, "\x04\x04", 0,
     a_line + question("a") + "\n" + b_line + question("b") + "\n", "", "old a", "old b"},
    {"end of input that is no terminal, output a terminal", {"-x", "t.arc"}, false, true, "", 5,
     a_line + question("a") + "\n" + none + b_line + none,
     "arxtra: 2 of 2 entries failed (2 not replaced)\n", "old a", "old b"},
    {"end of input that is no terminal, output a file", {"-x", "t.arc"}, false, false, "", 5,
     a_line + none + b_line + none,
     question("a") + "\narxtra: 2 of 2 entries failed (2 not replaced)\n", "old a", "old b"},
    {"end of input, quiet", {"-xq", "t.arc"}, false, false, "", 5, "", question("a") + "\n",
     "old a", "old b"},

    // On purpose: never asked, every line says so, no failure.
    {"--skip-existing", {"-x", "--skip-existing", "t.arc"}, false, true, "y\n", 0,
     a_line + "exists... skipping\n" + b_line + "exists... skipping\n", "", "old a", "old b"},
    {"-f unchanged", {"-xf", "t.arc"}, false, false, "", 0,
     a_line + "unstored\n" + b_line + "unstored\n", "", "new a", "new b"},
};
// clang-format on

TEST(QuestionRouting, TerminalsAndEndOfInput) {
  SKIP_UNLESS_LINUX("a pseudo-terminal");
  for (const RoutingCase& c : routing_cases) {
    SCOPED_TRACE(c.what);
    const CliResult r = run_cli(
        c.args, {.stdin_bytes = c.typed,
                 .files = {{"t.arc", two_files()}, {"a", "old a"}, {"b", "old b"}},
                 .stdin_terminal = c.stdin_terminal,
                 .stdout_terminal = c.stdout_terminal});
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.file("a"), c.a);
    EXPECT_EQ(r.file("b"), c.b);
  }
}

// Without a terminal anywhere (every platform): the question on standard
// error, the end of input a loss that the status tells.
TEST(QuestionRouting, NobodyToAnswer) {
  const CliResult r = run_cli(
      {"-x", "t.arc"},
      {.files = {{"t.arc", two_files()}, {"a", "old a"}, {"b", "old b"}}});
  EXPECT_EQ(r.status, 5);
  EXPECT_EQ(r.out, a_line + none + b_line + none);
  EXPECT_EQ(r.err,
            question("a") + "\narxtra: 2 of 2 entries failed (2 not replaced)\n");
  const CliResult skip = run_cli(
      {"-x", "--skip-existing", "t.arc"},
      {.files = {{"t.arc", two_files()}, {"a", "old a"}}});
  EXPECT_EQ(skip.status, 0);
  EXPECT_EQ(skip.out, a_line + "exists... skipping\n" + b_line + "unstored\n");
  EXPECT_EQ(skip.err, "");
  EXPECT_EQ(skip.file("a"), "old a");
  EXPECT_EQ(skip.file("b"), "new b");
}

}  // namespace
