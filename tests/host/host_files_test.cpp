// Host file operations (sizes, kinds, directories, stamping) and the two
// console prompts, run in-process on a scratch directory and on a console
// swapped for files.
#include "host/host_files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <string>

#include "support/cli_runner.h"

namespace {

// A fresh directory, removed (with what the test left in it) afterwards.
class Scratch : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* tmp = std::getenv("TMPDIR");
    std::string templ = std::string(tmp ? tmp : "/tmp") + "/arxtra-host-XXXXXX";
    ASSERT_NE(::mkdtemp(templ.data()), nullptr);
    dir_ = templ;
  }
  void TearDown() override {
    const std::string cmd = "rm -rf '" + dir_ + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
  }
  std::string at(const std::string& rel) const { return dir_ + "/" + rel; }
  void make_file(const std::string& rel, const std::string& bytes) const {
    FILE* f = std::fopen(at(rel).c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }
  std::string dir_;
};

using HostFileSize = Scratch;

TEST_F(HostFileSize, SizeOrZero) {
  make_file("five", "12345");
  make_file("empty", "");
  EXPECT_EQ(host_file_size(at("five")), 5u);
  EXPECT_EQ(host_file_size(at("empty")), 0u);
  EXPECT_EQ(host_file_size(at("missing")), 0u);
  EXPECT_EQ(host_file_size(at("five/x")), 0u);
}

TEST_F(HostFileSize, SizeAbove4GiBDoesNotWrap) {
  const int fd = ::open(at("big").c_str(), O_WRONLY | O_CREAT, 0600);
  ASSERT_GE(fd, 0);
  if (::ftruncate(fd, 0x100000001LL) != 0) {
    ::close(fd);
    GTEST_SKIP() << "no sparse files here";
  }
  ::close(fd);
  EXPECT_EQ(host_file_size(at("big")), 0x100000001ull);
}

using PathKindTest = Scratch;

TEST_F(PathKindTest, Kinds) {
  make_file("file", "x");
  ASSERT_EQ(::mkdir(at("dir").c_str(), 0777), 0);
  ASSERT_EQ(::symlink("dir", at("to_dir").c_str()), 0);
  ASSERT_EQ(::symlink("file", at("to_file").c_str()), 0);
  ASSERT_EQ(::symlink("nowhere/x", at("dangling").c_str()), 0);
  struct Case {
    std::string path;
    PathKind want;
  };
  const Case cases[] = {
      {at("missing"), path_none},
      {at("file"), path_file},
      {at("dir"), path_directory},
      {at("dir/"), path_directory},
      {at("to_dir"), path_directory},
      {at("to_file"), path_file},
      {at("dangling"), path_none},
      {at("file/x"), path_none},  // status cannot be read
      {"/dev/null", path_file},   // anything that is not a directory
      {at(std::string(5000, 'a')), path_none},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path.substr(0, 80));
    EXPECT_EQ(path_kind(c.path), c.want);
  }
}

TEST_F(PathKindTest, DanglingLinks) {
  make_file("file", "x");
  ASSERT_EQ(::symlink("file", at("to_file").c_str()), 0);
  ASSERT_EQ(::symlink("nowhere/x", at("dangling").c_str()), 0);
  ASSERT_EQ(::symlink("dangling", at("to_dangling").c_str()), 0);
  EXPECT_TRUE(is_dangling_link(at("dangling")));
  EXPECT_TRUE(is_dangling_link(at("to_dangling")));
  EXPECT_FALSE(is_dangling_link(at("to_file")));
  EXPECT_FALSE(is_dangling_link(at("file")));
  EXPECT_FALSE(is_dangling_link(at("missing")));
}

using MakeDir = Scratch;

TEST_F(MakeDir, CreatesOneDirectory) {
  EXPECT_EQ(make_dir(at("d")), 0);
  EXPECT_EQ(path_kind(at("d")), path_directory);
  EXPECT_EQ(make_dir(at("d/e")), 0);
  EXPECT_EQ(path_kind(at("d/e")), path_directory);
}

TEST_F(MakeDir, Failures) {
  make_file("file", "x");
  ASSERT_EQ(::mkdir(at("d").c_str(), 0777), 0);
  ASSERT_EQ(::symlink("nowhere", at("dangling").c_str()), 0);
  for (const std::string& path :
       {at("d"), at("file"), at("no/parent"), at("file/x"), at("dangling"),
        at(std::string(5000, 'a'))}) {
    SCOPED_TRACE(path.substr(0, 80));
    EXPECT_LT(make_dir(path), 0);
  }
  EXPECT_EQ(path_kind(at("no")), path_none);
}

// Sets TZ for one test and puts the old value back.
class TimeZone {
 public:
  explicit TimeZone(const char* tz) {
    if (const char* old = std::getenv("TZ")) {
      old_ = old;
      had_ = true;
    }
    ::setenv("TZ", tz, 1);
    ::tzset();
  }
  ~TimeZone() {
    if (had_) {
      ::setenv("TZ", old_.c_str(), 1);
    } else {
      ::unsetenv("TZ");
    }
    ::tzset();
  }

 private:
  std::string old_;
  bool had_ = false;
};

constexpr time_t untouched = 1000000000;  // 2001-09-09 01:46:40 UTC

struct StampCase {
  const char* label;
  const char* tz;
  uint32_t load;
  uint16_t date;  // MS-DOS: year-1980 << 9 | month << 5 | day
  uint16_t time;  // MS-DOS: hour << 11 | minute << 5 | second / 2
  time_t want;    // both times afterwards
};
const StampCase stamp_cases[] = {
    // The date-stamped test on the load address.
    {"noon 1 Jan 1994", "UTC", 0xFFFFFF46, 0x1C21, 0x6000, 757425600},
    {"lowest stamped load", "UTC", 0xFFF00000, 0x1C21, 0x6000, 757425600},
    {"load one below", "UTC", 0xFFEFFFFF, 0x1C21, 0x6000, untouched},
    {"no RISC OS information", "UTC", 0, 0x1C21, 0x6000, untouched},
    // Fields out of range are normalised by the conversion.
    {"62 seconds", "UTC", 0xFFFFFF46, 0x1C21, 0x601F, 757425662},
    {"day 0", "UTC", 0xFFFFFF46, 0x1C20, 0x6000, 757339200},
    {"month 0", "UTC", 0xFFFFFF46, 0x1C01, 0x6000, 754747200},
    {"month 13", "UTC", 0xFFFFFF46, 0x1DA1, 0x6000, 788961600},
    {"hour 25", "UTC", 0xFFFFFF46, 0x1C21, 0xC800, 757472400},
    {"minute 63", "UTC", 0xFFFFFF46, 0x1C21, 0x67E0, 757429380},
    // The ends of the MS-DOS range.
    {"1 Jan 1980", "UTC", 0xFFFFFF46, 0x0021, 0x0000, 315532800},
    {"31 Dec 2107 23:59:58", "UTC", 0xFFFFFF46, 0xFF9F, 0xBF7D, 4354819198},
    // Local time, with daylight saving decided from the date.
    {"winter in CET", "CET-1CEST,M3.5.0,M10.5.0/3", 0xFFFFFF46, 0x1C21, 0x6000,
     757422000},
    {"summer in CEST", "CET-1CEST,M3.5.0,M10.5.0/3", 0xFFFFFF46, 0x1CE1, 0x6000,
     773056800},
};

using StampFile = Scratch;

TEST_F(StampFile, Cases) {
  static_assert(sizeof(time_t) >= 8, "dates up to 2107 need a wide time_t");
  for (const StampCase& c : stamp_cases) {
    SCOPED_TRACE(c.label);
    TimeZone tz(c.tz);
    make_file("f", "data");
    const struct timespec old_times[2] = {{untouched, 0}, {untouched, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, at("f").c_str(), old_times, 0), 0);
    EntryHeader h;
    h.load = c.load;
    h.date = c.date;
    h.time = c.time;
    EXPECT_EQ(stamp_file(h, at("f")), 0);
    struct stat st;
    ASSERT_EQ(::stat(at("f").c_str(), &st), 0);
    EXPECT_EQ(st.st_mtime, c.want);
    EXPECT_EQ(st.st_atime, c.want);
    EXPECT_EQ(read_file(at("f")), "data");
  }
}

TEST_F(StampFile, DirectoriesNeverStamped) {
  ASSERT_EQ(::mkdir(at("d").c_str(), 0777), 0);
  const struct timespec old_times[2] = {{untouched, 0}, {untouched, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, at("d").c_str(), old_times, 0), 0);
  EntryHeader h;
  h.load = 0xFFFDDC46;
  h.date = 0x1C21;
  h.time = 0x6000;
  EXPECT_EQ(stamp_file(h, at("d")), 0);
  struct stat st;
  ASSERT_EQ(::stat(at("d").c_str(), &st), 0);
  EXPECT_EQ(st.st_mtime, untouched);
}

TEST_F(StampFile, NothingThereFailsOnlyWhenStamped) {
  EntryHeader h;
  h.date = 0x1C21;
  h.time = 0x6000;
  h.load = 0xFFFFFF46;
  EXPECT_EQ(stamp_file(h, at("missing")), -1);
  h.load = 0;
  EXPECT_EQ(stamp_file(h, at("missing")), 0);
}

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
  const int saved_in = ::dup(0);
  const int saved_out = ::dup(1);
  ::dup2(in, 0);
  ::dup2(out, 1);
  call();
  std::fflush(stdout);
  r.taken = ::lseek(0, 0, SEEK_CUR);
  ::dup2(saved_in, 0);
  ::dup2(saved_out, 1);
  ::close(saved_in);
  ::close(saved_out);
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
    // End of input: "n", after a newline.
    {"no input", "", 'n', question + "\n", 0},
    {"input ends after a bad answer", "?\n", 'n', question + question + "\n",
     2},
    {"only a carriage return", "\r", 'n', question + question + "\n", 1},
};

TEST(AskOverwrite, Dialogue) {
  for (const OverwriteCase& c : overwrite_cases) {
    SCOPED_TRACE(c.label);
    char got = 0;
    const ConsoleRun r =
        with_console(c.input, [&] { got = ask_overwrite("f"); });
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
    const ConsoleRun r = with_console(c.input, [&] {
      const char* name = ask_new_name();
      if (name != nullptr) {
        got = name;
      }
    });
    EXPECT_EQ(got, c.want == nullptr ? "(gave up)" : c.want);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.taken, c.taken);
  }
}

}  // namespace
