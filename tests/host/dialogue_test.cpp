// The overwrite dialogue as a user meets it: answers typed on standard
// input, the exact text on standard output (a terminal, where the questions
// go too), and what is left on disk.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <map>
#include <string>
#include <vector>

#include "support/archive_builder.h"
#include "support/cli_runner.h"
#include "support/linux_only.h"

namespace {

// The entry's path padded to 30 columns and the space after it.
std::string line(const std::string& path) {
  std::string s = path;
  // The guard matters because the subtraction is unsigned: a path longer than 30 would wrap round
  // to a huge padding count. "a" gains 29 spaces and then the final one, 31 characters in total; a
  // path of 30 or more gets just the one space.
  if (s.size() < 30) {
    s.append(30 - s.size(), ' ');
  }
  return s + " ";
}

// The leading newline is there because the entry's line is still open when the question comes;
// under -q, where no entry line is printed, the output therefore starts with an empty line.
// Nothing ends the question's own line: typed answers do not show in the output, so the next text
// follows directly after the colon.
std::string question(const std::string& path) {
  return "\n\"" + path + "\" exists, overwrite ? (Yes/No/All/Rename): ";
}

// No newline at the end, so a prompt repeated after an empty name stands right behind the first
// one.
const std::string prompt = "enter new filename: ";
// This text completes an entry's line. After a question cut short by the end of input it needs a
// "\n" in front; for a later entry it follows line() directly, as no question is printed.
const std::string not_replaced = "exists, no one to answer... not replaced\n";
const std::string warning =
    "*** new file must extract into this directory ***\n";

// Takes the name already in its RISC OS form, where "." parts directories and "/" stands for the
// host's dot: fresh.txt is passed as "fresh/txt" and sub/a as "sub.a". The numbers are fixed, so
// it fits only entries that carry these attributes.
std::string log_line(const std::string& riscos_name) {
  return "SYS \"OS_File\", 1, \"" + riscos_name +
         "\", &ffffff46, &12345678,, &33\n";
}

// Two files at the top level.
std::string two_files() {
  // Entry b comes after a so that a row can show how the run goes on once a's question is settled.
  // The new contents differ from the "old" ones in the rows, which tells a replaced file from a
  // kept one.
  return arc_entry(riscos_file("a", "new a")) +
         arc_entry(riscos_file("b", "new b")) + arc_end();
}

// One run of the program on the two_files() archive, with what it starts from and what it must
// leave.
struct DialogueCase {
  const char* label;
  std::vector<std::string> args;
  // Laid down before the run. A path with "keep" in it is there only to make its directory exist,
  // and is exempt from the check for unexpected files.
  std::map<std::string, std::string> existing;
  // The whole of standard input. Answers left unread are not an error: the force row supplies "n"
  // to a run that asks nothing.
  std::string typed;
  std::string out;
  std::map<std::string, std::string> files;  // what must hold afterwards
  // The complete text of settypes, so both the order and the number of its lines count. Under -t
  // it is not compared, as the file must not exist.
  std::string log;
  // Also decides the expected status: 0 when empty, 5 otherwise. Input that ends at the new-name
  // prompt leaves this empty, since the entry then counts as declined, while input that ends at
  // the question itself counts as a failure.
  std::string err = "";  // an entry that failed: the summary line
};

// To read a row, follow the typed lines. In "rename to an existing file asks again", "R" and "b"
// answer for entry a, the first "n" refuses to overwrite b with it, and the second "n" answers
// entry b's own question. In the row of bad answers, five lines are read and the question is
// printed five times: "", " y", "quit" and a lone carriage return are refused, and "yes" is taken.
const DialogueCase dialogue_cases[] = {
    // The four answers.
    {"yes",
     {"-x", "t.arc"},
     {{"a", "old a"}},
     "y\n",
     line("a") + question("a") + "unstored\n" + line("b") + "unstored\n",
     {{"a", "new a"}, {"b", "new b"}},
     log_line("a") + log_line("b")},
    {"no: nothing more on the line, the next entry follows",
     {"-x", "t.arc"},
     {{"a", "old a"}},
     "n\n",
     line("a") + question("a") + line("b") + "unstored\n",
     {{"a", "old a"}, {"b", "new b"}},
     log_line("b")},
    {"all: no later question",
     {"-x", "t.arc"},
     {{"a", "old a"}, {"b", "old b"}},
     "All\n",
     line("a") + question("a") + "unstored\n" + line("b") + "unstored\n",
     {{"a", "new a"}, {"b", "new b"}},
     log_line("a") + log_line("b")},
    {"yes at each question",
     {"-x", "t.arc"},
     {{"a", "old a"}, {"b", "old b"}},
     "Yes\ny\n",
     line("a") + question("a") + "unstored\n" + line("b") + question("b") +
         "unstored\n",
     {{"a", "new a"}, {"b", "new b"}},
     log_line("a") + log_line("b")},
    {"rename: the log names the new file",
     {"-x", "t.arc"},
     {{"a", "old a"}},
     "r\nfresh.txt\n",
     line("a") + question("a") + prompt + "unstored\n" + line("b") +
         "unstored\n",
     {{"a", "old a"}, {"fresh.txt", "new a"}, {"b", "new b"}},
     log_line("fresh/txt") + log_line("b")},
    {"rename to an existing file asks again",
     {"-x", "t.arc"},
     {{"a", "old a"}, {"b", "old b"}},
     "R\nb\nn\nn\n",
     line("a") + question("a") + prompt + question("b") + line("b") +
         question("b"),
     {{"a", "old a"}, {"b", "old b"}},
     ""},
    // Entry b's name has now been written in this run: b goes to b~2.
    {"rename to an existing file, then yes",
     {"-x", "t.arc"},
     {{"a", "old a"}, {"b", "old b"}},
     "r\nb\ny\nn\n",
     line("a") + question("a") + prompt + question("b") + "unstored\n" +
         line("b") + "unstored as b~2 (its name was taken earlier in this run)\n",
     {{"a", "old a"}, {"b", "new a"}, {"b~2", "new b"}},
     log_line("b") + log_line("b~2")},
    {"rename, empty name asked again",
     {"-x", "t.arc"},
     {{"a", "old a"}},
     "rename\n\n\r\nc\n",
     line("a") + question("a") + prompt + prompt + prompt + "unstored\n" +
         line("b") + "unstored\n",
     {{"a", "old a"}, {"c", "new a"}, {"b", "new b"}},
     log_line("c") + log_line("b")},
    {"rename into a sub-directory: one warning line",
     {"-x", "t.arc"},
     {{"a", "old a"}, {"sub/keep", ""}},
     "r\nsub/a\n",
     line("a") + question("a") + prompt + warning + "unstored\n" + line("b") +
         "unstored\n",
     {{"a", "old a"}, {"sub/a", "new a"}, {"b", "new b"}},
     log_line("sub.a") + log_line("b")},
    {"rename with a backslash: kept as one name, warned",
     {"-x", "t.arc"},
     {{"a", "old a"}},
     "r\nx\\y\n",
     line("a") + question("a") + prompt + warning + "unstored\n" + line("b") +
         "unstored\n",
     {{"a", "old a"}, {"x\\y", "new a"}, {"b", "new b"}},
     log_line("x_y") + log_line("b")},
    {"rename to a directory",
     {"-x", "t.arc"},
     {{"a", "old a"}, {"d/keep", ""}},
     "r\nd\n",
     line("a") + question("a") + prompt +
         "exists as a directory... skipping\n" + line("b") + "unstored\n",
     {{"a", "old a"}, {"b", "new b"}},
     log_line("b"),
     "arxtra: 1 of 2 entries failed (1 directory in the way)\n"},
    // Answers that bring the question again.
    {"empty line, blank, other letters",
     {"-x", "t.arc"},
     {{"a", "old a"}},
     "\n y\nquit\n\r\nyes\n",
     line("a") + question("a") + question("a") + question("a") + question("a") +
         question("a") + "unstored\n" + line("b") + "unstored\n",
     {{"a", "new a"}, {"b", "new b"}},
     log_line("a") + log_line("b")},
    // End of input: "no", after a newline; nothing repeats.
    // Standard input is no terminal: at its end nobody can answer, so
    // each existing file is not replaced, its line says so, and no later
    // question is asked.
    {"no input at all",
     {"-x", "t.arc"},
     {{"a", "old a"}, {"b", "old b"}},
     "",
     line("a") + question("a") + "\n" + not_replaced + line("b") + not_replaced,
     {{"a", "old a"}, {"b", "old b"}},
     "",
     "arxtra: 2 of 2 entries failed (2 not replaced)\n"},
    {"input ends after a bad answer",
     {"-x", "t.arc"},
     {{"a", "old a"}},
     "what\n",
     line("a") + question("a") + question("a") + "\n" + not_replaced + line("b") +
         "unstored\n",
     {{"a", "old a"}, {"b", "new b"}},
     log_line("b"),
     "arxtra: 1 of 2 entries failed (1 not replaced)\n"},
    {"input ends at the new-name prompt",
     {"-x", "t.arc"},
     {{"a", "old a"}},
     "r\n",
     line("a") + question("a") + prompt + "\n" + line("b") + "unstored\n",
     {{"a", "old a"}, {"b", "new b"}},
     log_line("b")},
    {"input ends after an empty name",
     {"-x", "t.arc"},
     {{"a", "old a"}},
     "r\n\n",
     line("a") + question("a") + prompt + prompt + "\n" + line("b") +
         "unstored\n",
     {{"a", "old a"}, {"b", "new b"}},
     log_line("b")},
    // Options around the dialogue.
    {"force: no question",
     {"-xf", "t.arc"},
     {{"a", "old a"}},
     "n\n",
     line("a") + "unstored\n" + line("b") + "unstored\n",
     {{"a", "new a"}, {"b", "new b"}},
     log_line("a") + log_line("b")},
    {"quiet: the question and prompt still show",
     {"-xq", "t.arc"},
     {{"a", "old a"}, {"b", "old b"}},
     "r\nz\nn\n",
     question("a") + prompt + question("b"),
     {{"a", "old a"}, {"z", "new a"}, {"b", "old b"}},
     log_line("z")},
    {"test mode never asks",
     {"-t", "t.arc"},
     {{"a", "old a"}},
     "r\nz\n",
     line("a") + "OK (stored)\n" + line("b") + "OK (stored)\n",
     {{"a", "old a"}},
     ""},
};

TEST(Dialogue, Answers) {
  SKIP_UNLESS_LINUX("a pseudo-terminal");
  for (const DialogueCase& c : dialogue_cases) {
    SCOPED_TRACE(c.label);
    // The row is found by the word in its label, so rewording that label would bring it back on
    // Windows. Only this row is passed over; the others still run.
    if (std::string(c.label).find("backslash") != std::string::npos &&
        skip_row_unless_linux("'\\' inside a name, a separator on Windows")) {
      continue;
    }
    CliOptions options{.stdin_bytes = c.typed, .files = c.existing};
    // Puts the questions on standard output, in sequence with the entry lines. Without it they go
    // to standard error and the exact comparison of r.out would not hold.
    options.stdout_terminal = true;
    options.files["t.arc"] = two_files();
    const CliResult r = run_cli(c.args, options);
    // Declining is no failure; only what could not be written is.
    EXPECT_EQ(r.status, c.err.empty() ? 0 : 5) << r.err;
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err);
    // Kept files are listed in the rows with their old bytes, so this also proves that a declined
    // overwrite changed nothing.
    for (const auto& [path, bytes] : c.files) {
      EXPECT_EQ(r.file(path), bytes) << path;
    }
    // Only the files named above (and the archive, the log) exist.
    for (const auto& [path, info] : r.files) {
      // Together with the loop above, this makes the row's list exact: that one finds missing
      // files, this one finds extra ones, such as a stray b~2.
      if (path != "t.arc" && path != "settypes" &&
          path.find("keep") == std::string::npos) {
        EXPECT_EQ(c.files.count(path), 1u) << "unexpected file " << path;
      }
    }
    if (c.args[0] == "-t") {
      EXPECT_FALSE(r.has_file("settypes"));
    } else {
      EXPECT_EQ(r.file("settypes"), c.log);
    }
    EXPECT_TRUE(r.outside.empty());
  }
}

// A typed name is taken relative to the entry's own directory, not the one the run started in:
// "Other" becomes Docs/Other, without a warning line.
TEST(Dialogue, RenameInsideADirectory) {
  SKIP_UNLESS_LINUX("a pseudo-terminal");
  // The archived "Read/Me" is Read.Me on the host, which is why the existing file has that name.
  // The first arc_end() closes Docs, the second ends the archive.
  const std::string archive = arc_directory("Docs") +
                              arc_entry(riscos_file("Read/Me", "new")) +
                              arc_end() + arc_end();
  const CliResult r =
      run_cli({"-x", "t.arc"},
              {.stdin_bytes = "r\nOther\n",
               .files = {{"t.arc", archive}, {"Docs/Read.Me", "old"}},
               .stdout_terminal = true});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, line("Docs/Read.Me") + question("Docs/Read.Me") + prompt +
                       "unstored\n");
  EXPECT_EQ(r.file("Docs/Read.Me"), "old");
  EXPECT_EQ(r.file("Docs/Other"), "new");
  EXPECT_EQ(r.files.at("Docs/Other").mtime, 757425600);  // 1994-01-01 12:00
  EXPECT_EQ(r.file("settypes"), log_line("Docs.Other"));
}

// With -T the file on disk is a.fff while the entry's line still shows "a", so the collision and
// the question concern the suffixed name. The typed name is used as it stands; entry b, which is
// not renamed, still gets its suffix.
TEST(Dialogue, TypeSuffixNotAddedToNewName) {
  SKIP_UNLESS_LINUX("a pseudo-terminal");
  const CliResult r = run_cli(
      {"-xT", "t.arc"}, {.stdin_bytes = "r\nplain\n",
                         .files = {{"t.arc", two_files()}, {"a.fff", "old"}},
                         .stdout_terminal = true});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, line("a") + question("a.fff") + prompt + "unstored\n" +
                       line("b") + "unstored\n");
  EXPECT_EQ(r.file("a.fff"), "old");
  EXPECT_EQ(r.file("plain"), "new a");
  EXPECT_EQ(r.file("b.fff"), "new b");
  EXPECT_EQ(r.file("settypes"), log_line("plain") + log_line("b/fff"));
}

// A typed name never leads out of the current directory: each part goes
// through the rule for archive names.
TEST(Dialogue, TypedNamesStayInside) {
  SKIP_UNLESS_LINUX("a pseudo-terminal");
  struct Case {
    // The new name with its newline; the "r" answer is put in front when the program is run.
    const char* typed;
    std::string out_after_prompt;
    // A null here also means that the run must end with status 5.
    const char* lands;  // null: not written
  };
  // The warning appears once for each separator typed: "../../x" has two, "c:x" none. A part of
  // dots becomes as many underscores, and the empty part before a leading "/" becomes "_", hence
  // "_/tmp/x". Renaming makes no directories, so "nodir/x" cannot be created.
  const Case cases[] = {
      {"../x\n", warning + "unstored\n", "__/x"},
      {"../../x\n", warning + warning + "unstored\n", "__/__/x"},
      {"/tmp/x\n", warning + warning + "unstored\n", "_/tmp/x"},
      {"...\n", "unstored\n", "___"},
      {"./y\n", warning + "unstored\n", "_/y"},
      {"c:x\n", "unstored\n", "c_x"},
      {"nodir/x\n", warning + "unable to create\n", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    const CliResult r = run_cli(
        {"-x", "t.arc"},
        {.stdin_bytes = std::string("r\n") + c.typed,
         .files = {{"t.arc", arc_entry(riscos_file("a", "new")) + arc_end()},
                   {"a", "old"}},
         .setup = [](const std::string& dir) {
           // Where each escape would land if it were obeyed.
           for (const char* d : {"/__", "/__/__", "/_", "/_/tmp"}) {
             // Parents come before their children in the list, as mkdir makes one level only.
             // "nodir" is left out on purpose for the last case.
             ASSERT_EQ(::mkdir((dir + d).c_str(), 0777), 0);
           }
         },
         .stdout_terminal = true});
    EXPECT_EQ(r.status, c.lands != nullptr ? 0 : 5);
    EXPECT_EQ(r.out, line("a") + question("a") + prompt + c.out_after_prompt);
    EXPECT_EQ(r.file("a"), "old");
    if (c.lands != nullptr) {
      EXPECT_EQ(r.file(c.lands), "new");
    }
    EXPECT_TRUE(r.outside.empty());
    // The archive, a, and the new file with its log line (the log is made
    // with its first line).
    EXPECT_EQ(r.files.size(), c.lands != nullptr ? 4u : 2u);
  }
}

}  // namespace
