// The two console questions of extraction, run in-process with file
// descriptor 0 and standard output and error swapped for files (so the
// questions go to standard error, which is caught with standard output).
#include "run/prompts.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include "support/cli_runner.h"

namespace {

// Runs `call` with file descriptor 0 reading `input` from a file and
// standard output going to a file; gives what was written and how many
// bytes of the input were taken.
struct ConsoleRun {
  std::string out;
  off_t taken = -1;
};

ConsoleRun with_console(const std::string& input,
                        const std::function<void()>& call) {
  ConsoleRun r;
  if (::fcntl(0, F_GETFD) < 0) {
    ::open("/dev/null", O_RDONLY);  // a run without standard input: fill fd 0
  }
  const char* tmp = std::getenv("TMPDIR");
  std::string in_name = std::string(tmp ? tmp : "/tmp") + "/arxtra-in-XXXXXX";
  std::string out_name = std::string(tmp ? tmp : "/tmp") + "/arxtra-out-XXXXXX";
  const int in = ::mkstemp(in_name.data());
  const int out = ::mkstemp(out_name.data());
  if (in < 0 || out < 0) {
    ADD_FAILURE() << "mkstemp failed";
    return r;
  }
  if (::write(in, input.data(), input.size()) !=
      static_cast<ssize_t>(input.size())) {
    ADD_FAILURE() << "cannot write the console input";
  }
  ::lseek(in, 0, SEEK_SET);
  std::fflush(stdout);
  std::fflush(stderr);
  const int saved_in = ::dup(0);
  const int saved_out = ::dup(1);
  const int saved_err = ::dup(2);
  ::dup2(in, 0);
  ::dup2(out, 1);
  ::dup2(out, 2);
  call();
  std::fflush(stdout);
  std::fflush(stderr);
  r.taken = ::lseek(0, 0, SEEK_CUR);
  ::dup2(saved_in, 0);
  ::dup2(saved_out, 1);
  ::dup2(saved_err, 2);
  ::close(saved_in);
  ::close(saved_out);
  ::close(saved_err);
  ::close(in);
  ::close(out);
  r.out = read_file(out_name);
  ::unlink(in_name.c_str());
  ::unlink(out_name.c_str());
  return r;
}

const std::string question =
    "\n\"f\" exists, overwrite ? (Yes/No/All/Rename): ";

struct OverwriteCase {
  const char* label;
  std::string input;
  char want;
  std::string out;
  off_t taken;
};
const OverwriteCase overwrite_cases[] = {
    // Only the first character counts, case folded.
    {"y", "y\n", 'y', question, 2},
    {"Y", "Y\n", 'y', question, 2},
    {"yellow", "yellow\n", 'y', question, 7},
    {"No", "No\n", 'n', question, 3},
    {"All", "All\n", 'a', question, 4},
    {"rename", "rename\n", 'r', question, 7},
    {"CR LF", "a\r\n", 'a', question, 3},
    // The question repeats, whole, until a usable answer.
    {"empty line", "\nYes\n", 'y', question + question, 5},
    {"blank first", " y\nn\n", 'n', question + question, 5},
    {"other letters", "x\nq\nz\nA\n", 'a',
     question + question + question + question, 8},
    {"carriage return only", "\r\nr\n", 'r', question + question, 4},
    {"long line read in 79-byte pieces", std::string(100, 'x') + "\ny\n", 'y',
     question + question + question, 103},
    // One line per question: the next line stays for the next read.
    {"rest unread", "yes\nn\n", 'y', question, 4},
    {"no newline at the end", "y", 'y', question, 1},
    // End of input that is no terminal: nobody can answer ('e'), after a
    // newline.
    {"no input", "", 'e', question + "\n", 0},
    {"input ends after a bad answer", "?\n", 'e', question + question + "\n",
     2},
    {"only a carriage return", "\r", 'e', question + question + "\n", 1},
};

// The answer by the letter that gives it.
char letter(Answer a) {
  switch (a) {
  case Answer::yes:
    return 'y';
  case Answer::no:
    return 'n';
  case Answer::all:
    return 'a';
  case Answer::rename:
    return 'r';
  case Answer::nobody:
    return 'e';
  }
  return '?';
}

TEST(AskOverwrite, Dialogue) {
  for (const OverwriteCase& c : overwrite_cases) {
    SCOPED_TRACE(c.label);
    char got = 0;
    ConsoleQuestions q;
    const ConsoleRun r =
        with_console(c.input, [&] { got = letter(q.ask_overwrite("f")); });
    EXPECT_EQ(got, c.want);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.taken, c.taken);
  }
}

const std::string prompt = "enter new filename: ";
const std::string warning =
    "*** new file must extract into this directory ***\n";

struct NewNameCase {
  const char* label;
  std::string input;
  const char* want;  // null: gave up
  std::string out;
  off_t taken;
};
const NewNameCase new_name_cases[] = {
    {"plain", "new.txt\n", "new.txt", prompt, 8},
    {"CR LF", "x\r\n", "x", prompt, 3},
    {"last byte dropped whatever it is", "abc", "ab", prompt, 3},
    // An empty text brings the prompt again.
    {"empty lines", "\n\nx\n", "x", prompt + prompt + prompt, 4},
    {"carriage return line", "\r\nx\n", "x", prompt + prompt, 4},
    // One warning line per separator; the name is kept as typed.
    {"one backslash", "sub\\x\n", "sub\\x", prompt + warning, 6},
    {"one slash", "sub/x\n", "sub/x", prompt + warning, 6},
    {"two separators", "a\\b/c\n", "a\\b/c", prompt + warning + warning, 6},
    // 79 bytes at most: the first 78 characters, the rest left unread.
    {"79 characters", std::string(79, 'n') + "\n",
     "nnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnn"
     "nnnnn",
     prompt, 79},
    {"rest unread", "one\ntwo\n", "one", prompt, 4},
    // End of input: gives up after a newline.
    {"no input", "", nullptr, prompt + "\n", 0},
    {"input ends after empty line", "\n", nullptr, prompt + prompt + "\n", 1},
};

TEST(AskNewName, Dialogue) {
  for (const NewNameCase& c : new_name_cases) {
    SCOPED_TRACE(c.label);
    std::string got = "(gave up)";
    ConsoleQuestions q;
    const ConsoleRun r = with_console(c.input, [&] {
      if (const std::optional<std::string> name = q.ask_new_name()) {
        got = *name;
      }
    });
    EXPECT_EQ(got, c.want == nullptr ? "(gave up)" : c.want);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.taken, c.taken);
  }
}

}  // namespace
