// What the run does with what surrounds it: the log that is there already
// (kept, appended to, never followed through a link or opened as a FIFO or
// device), closed standard descriptors, a standard output that cannot be
// written or is a closed pipe, a file-size limit, and Ctrl-C at the
// overwrite question. No run may block: each has a time limit.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#ifndef _WIN32
#include <sys/resource.h>
#endif
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "support/archive_builder.h"
#include "support/cli_runner.h"
#include "support/linux_only.h"

namespace {

std::string log_line(const std::string& riscos_name) {
  return "SYS \"OS_File\", 1, \"" + riscos_name +
         "\", &ffffff46, &12345678,, &33\n";
}

const std::string one_file = arc_entry(riscos_file("one", "1")) + arc_end();

// A directory of the test's own, outside the run's, for what a link in
// the run's directory would lead to; removed with its files.
class Elsewhere {
 public:
  Elsewhere() {
    const char* tmp = std::getenv("TMPDIR");
    std::string t = std::string(tmp ? tmp : "/tmp") + "/arxtra-else-XXXXXX";
    if (::mkdtemp(t.data()) != nullptr) {
      dir_ = t;
    }
  }
  ~Elsewhere() {
    for (const char* name : {"victim", "new", "readme"}) {
      ::unlink(path(name).c_str());
    }
    ::rmdir(dir_.c_str());
  }
  Elsewhere(const Elsewhere&) = delete;
  Elsewhere& operator=(const Elsewhere&) = delete;
  std::string path(const char* name) const { return dir_ + "/" + name; }

 private:
  std::string dir_;
};

// ---------------------------------------------------------------------------
// The log

struct LogCase {
  const char* label;
  std::vector<std::string> args;  // "a.arc" follows
  // Makes what stands at the log's name; `victim` is a file elsewhere
  // holding "precious\n".
  std::function<void(const std::string& dir, const std::string& victim,
                     const std::string& elsewhere_new)>
      setup;
  int status;
  std::string err;
  std::string victim_after;  // what the file elsewhere holds afterwards
  bool new_elsewhere = false;
  bool portable = false;  // needs no link, FIFO or /dev (runs on Windows)
  bool links_only = false;  // needs links alone (runs under Wine too)
};

void link_to(const std::string& target, const std::string& at) {
  ASSERT_EQ(::symlink(target.c_str(), at.c_str()), 0);
}

const char* const unable = "arxtra warning: unable to open logfile \"settypes\"\n";

const LogCase log_cases[] = {
    // The default name: never through a link, never a FIFO or device.
    {"settypes links to a file elsewhere", {"-x"},
     [](const std::string& d, const std::string& v, const std::string&) {
       link_to(v, d + "/settypes");
     },
     5, unable, "precious\n", false, false, true},
    {"settypes is a dangling link", {"-x"},
     [](const std::string& d, const std::string&, const std::string& n) {
       link_to(n, d + "/settypes");
     },
     5, unable, "precious\n", false, false, true},
    {"settypes is a link to a link", {"-x"},
     [](const std::string& d, const std::string& v, const std::string&) {
       link_to(v, d + "/hop");
       link_to("hop", d + "/settypes");
     },
     5, unable, "precious\n", false, false, true},
    {"settypes is a link loop", {"-x"},
     [](const std::string& d, const std::string&, const std::string&) {
       link_to("settypes", d + "/settypes");
     },
     5, unable, "precious\n"},
    {"settypes is a FIFO", {"-x"},
     [](const std::string& d, const std::string&, const std::string&) {
       ASSERT_EQ(::mkfifo((d + "/settypes").c_str(), 0600), 0);
     },
     5, unable, "precious\n"},
    {"settypes links to /dev/null", {"-x"},
     [](const std::string& d, const std::string&, const std::string&) {
       link_to("/dev/null", d + "/settypes");
     },
     5, unable, "precious\n"},
    {"settypes is a directory", {"-x"},
     [](const std::string& d, const std::string&, const std::string&) {
       ASSERT_EQ(::mkdir((d + "/settypes").c_str(), 0777), 0);
     },
     5, unable, "precious\n", false, true},
    // A file of more than one name (a hard link) is refused as a link is:
    // its other name may be anywhere.
    {"settypes is a hard link", {"-x"},
     [](const std::string& d, const std::string& v, const std::string&) {
       ASSERT_EQ(::link(v.c_str(), (d + "/settypes").c_str()), 0);
     },
     5, unable, "precious\n", false, false, true},
    // A -L name is the user's own: opened as given, but never blocking.
    {"-L through a link", {"-x", "-L", "mylog"},
     [](const std::string& d, const std::string& v, const std::string&) {
       link_to(v, d + "/mylog");
     },
     0, "", "precious\n" + log_line("one")},
    {"-L a FIFO without a reader", {"-x", "-L", "fifo"},
     [](const std::string& d, const std::string&, const std::string&) {
       ASSERT_EQ(::mkfifo((d + "/fifo").c_str(), 0600), 0);
     },
     5, "arxtra warning: unable to open logfile \"fifo\"\n", "precious\n"},
    {"-L /dev/null", {"-x", "-L", "/dev/null"}, nullptr, 0, "", "precious\n"},
    {"-L /dev/full: a write error", {"-x", "-L", "/dev/full"}, nullptr, 5,
     "arxtra warning: error writing logfile \"/dev/full\": No space left on device\n", "precious\n"},
    {"-L /dev/full, quiet: still said", {"-xq", "-L", "/dev/full"}, nullptr, 5,
     "arxtra warning: error writing logfile \"/dev/full\": No space left on device\n", "precious\n"},
};

TEST(Log, WhatStandsAtItsName) {
  for (const LogCase& c : log_cases) {
    SCOPED_TRACE(c.label);
    if (c.links_only ? skip_row_unless_links()
                     : !c.portable &&
                           skip_row_unless_linux("links, FIFOs and /dev")) {
      continue;
    }
    Elsewhere elsewhere;
    const std::string victim = elsewhere.path("victim");
    const std::string fresh = elsewhere.path("new");
    {
      FILE* f = std::fopen(victim.c_str(), "wb");
      ASSERT_NE(f, nullptr);
      std::fputs("precious\n", f);
      std::fclose(f);
    }
    std::vector<std::string> args = c.args;
    args.push_back("a.arc");
    CliOptions options{.files = {{"a.arc", one_file}}, .timeout_seconds = 10};
    if (c.setup) {
      options.setup = [&](const std::string& d) { c.setup(d, victim, fresh); };
    }
    const CliResult r = run_cli(args, options);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.file("one"), "1");
    EXPECT_EQ(read_file(victim), c.victim_after);
    EXPECT_FALSE(file_exists(fresh)) << "created through a dangling link";
    EXPECT_TRUE(r.outside.empty());
  }
}

// Links where a directory or a file goes lead nowhere, whether the system
// shows them as links or (Wine, for Unix links) as what they point at: a
// directory link is passed over with all inside it, a file link is a name
// replaced, never written through.
TEST(Links, LeadNowhere) {
  if (skip_row_unless_links()) {
    return;
  }
  Elsewhere elsewhere;
  const std::string victim = elsewhere.path("victim");
  {
    FILE* f = std::fopen(victim.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fputs("precious\n", f);
    std::fclose(f);
  }
  const std::string outside_dir = victim.substr(0, victim.rfind('/'));
  const std::string tree =
      arc_directory("docs") + arc_entry(riscos_file("readme", "hello\n")) +
      arc_end() + arc_entry(riscos_file("top", "top")) + arc_end();
  const CliResult r = run_cli(
      {"-xf", "a.arc"},
      {.files = {{"a.arc", tree}}, .setup = [&](const std::string& d) {
         link_to(outside_dir, d + "/docs");
         link_to(victim, d + "/top");
       }});
  EXPECT_EQ(r.status, 5);
  EXPECT_EQ(r.out,
            "docs                           is a link or special file, not a "
            "directory... skipping\n"
            "top                            unstored\n");
  EXPECT_EQ(read_file(victim), "precious\n");
  EXPECT_FALSE(file_exists(elsewhere.path("readme")));
  EXPECT_EQ(r.file("top"), "top");
  EXPECT_EQ(r.file("settypes"), log_line("top"));
}

// A log named inside a directory the run makes is never replaced by an
// entry of its name, nor appended to one, whether that entry comes before
// the log's first line (the name is kept for the log, although its
// directory did not exist when the run began) or after it (the log stands
// there).
TEST(Log, InADirectoryTheRunMakes) {
  for (const bool log_first : {true, false}) {
    SCOPED_TRACE(log_first ? "log made first" : "entry first");
    const std::string one = arc_entry(riscos_file("one", "1"));
    const std::string named = arc_entry(riscos_file("log", "entry's bytes"));
    const std::string tree = arc_directory("sub") + (log_first ? one + named : named + one) +
                             arc_end() + arc_end();
    const CliResult r =
        run_cli({"-x", "-L", "sub/log", "a.arc"}, {.files = {{"a.arc", tree}}});
    EXPECT_EQ(r.status, 5);
    EXPECT_NE(r.out.find("sub/log                        is the archive or its log... skipping\n"),
              std::string::npos)
        << r.out;
    EXPECT_EQ(r.file("sub/log"), log_line("sub.one"));
    EXPECT_EQ(r.file("sub/one"), "1");
  }
}

// The log is appended to: a second run adds its lines after the first's,
// in any mode and on any answer, under either name.
TEST(Log, KeepsWhatItHeld) {
  const std::string two = arc_entry(riscos_file("two", "2")) + arc_end();
  for (const char* log : {"settypes", "mylog"}) {
    SCOPED_TRACE(log);
    std::vector<std::string> x = {"-x", "two.arc"};
    if (std::string(log) != "settypes") {
      x = {"-x", "-L", log, "two.arc"};
    }
    const CliResult r = run_cli(
        x, {.files = {{"two.arc", two}, {log, log_line("one")}}});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.file(log), log_line("one") + log_line("two"));

    // Declined, listed, tested, or nothing selected: nothing changes.
    for (const std::vector<std::string>& other :
         {std::vector<std::string>{"-x", "two.arc"},
          std::vector<std::string>{"-l", "two.arc"},
          std::vector<std::string>{"-t", "two.arc"},
          std::vector<std::string>{"-x", "two.arc", "none"}}) {
      std::vector<std::string> args = other;
      if (std::string(log) != "settypes") {
        args.insert(args.begin() + 1, {"-L", log});
      }
      const CliResult o = run_cli(
          args, {.stdin_bytes = "n\n",
                 .files = {{"two.arc", two}, {"two", "mine"}, {log, "kept\n"}}});
      EXPECT_EQ(o.file(log), "kept\n") << args[0];
      EXPECT_EQ(o.file("two"), "mine");
    }
  }
}

#ifndef _WIN32
// A log that fills up (here a file-size limit 10 bytes past what it held)
// keeps what it held: the line that did not fit is cut off again, no later
// line is written, and the run says so and ends incomplete.
TEST(Log, WriteErrorCutsOffThePartLine) {
  const std::string held(8182, 'h');
  const std::string two = arc_entry(riscos_file("one", "1")) +
                          arc_entry(riscos_file("two", "2")) + arc_end();
  const CliResult r = run_cli(
      {"-x", "a.arc"},
      {.files = {{"a.arc", two}, {"settypes", held}},
       .timeout_seconds = 10,
       .in_child = [] {
         const struct rlimit limit = {8192, 8192};
         if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) {
           ::_exit(126);
         }
       }});
  EXPECT_EQ(r.status, 5);
  EXPECT_EQ(r.err, "arxtra warning: error writing logfile \"settypes\": File too large\n");
  EXPECT_EQ(r.file("settypes"), held);
  EXPECT_EQ(r.file("one"), "1");
  EXPECT_EQ(r.file("two"), "2");
}

// Ctrl-C at the overwrite question ends the run; the log keeps what it held
// and the file asked about is untouched.
TEST(Log, InterruptAtTheQuestion) {
  for (const char* log : {"settypes", "mylog"}) {
    SCOPED_TRACE(log);
    std::vector<std::string> args = {"-x", "a.arc"};
    if (std::string(log) != "settypes") {
      args = {"-x", "-L", log, "a.arc"};
    }
    bool asked = false;
    const CliResult r = run_cli(
        args,
        {.files = {{"a.arc", arc_entry(riscos_file("new", "N")) + one_file},
                   {"one", "mine"},
                   {log, "earlier lines\n"}},
         .timeout_seconds = 10,
         .in_child =
             [] {
               // Standard input that never answers: a pipe whose writing
               // end only arxtra holds.
               int p[2];
               if (::pipe(p) != 0 || ::dup2(p[0], 0) < 0) {
                 ::_exit(126);
               }
             },
         .while_running =
             [&](int pid, const std::string& out) {
               // Standard output is a file: the question is on standard
               // error, collected beside it.
               const std::string err = out.substr(0, out.rfind('/')) + "/stderr";
               for (int i = 0; i < 500 && !asked; ++i) {
                 asked = read_file(err).find("overwrite ?") != std::string::npos;
                 ::usleep(10000);
               }
               ::kill(pid, SIGINT);
             }});
    EXPECT_TRUE(asked);
    EXPECT_EQ(r.signal, SIGINT);
    EXPECT_EQ(r.file(log), "earlier lines\n" + log_line("new"));
    EXPECT_EQ(r.file("one"), "mine");
    EXPECT_EQ(r.file("new"), "N");
  }
}

// ---------------------------------------------------------------------------
// Standard descriptors and signals

// With descriptor 0 closed the archive would be opened as 0 and the
// question would read the archive's own bytes: "a\n" answers All. Opened
// on /dev/null instead, it is at its end and no terminal: nobody can
// answer, so existing files are not replaced (status 5).
TEST(Surroundings, ClosedStandardDescriptors) {
  const std::string archive = arc_entry(riscos_file("a", "a\n")) +
                              arc_entry(riscos_file("b", "new b")) + arc_end();
  const CliResult in = run_cli(
      {"-x", "a.arc"}, {.files = {{"a.arc", archive}, {"a", "old a"}, {"b", "old b"}},
                        .timeout_seconds = 10,
                        .in_child = [] { ::close(0); }});
  EXPECT_EQ(in.status, 5) << in.err;
  EXPECT_EQ(in.file("a"), "old a");
  EXPECT_EQ(in.file("b"), "old b");
  EXPECT_EQ(in.file("settypes"), "");

  // All three closed: prompts and lines never reach the log.
  const CliResult all = run_cli(
      {"-x", "a.arc"}, {.files = {{"a.arc", archive}, {"b", "old b"}},
                        .timeout_seconds = 10,
                        .in_child = [] {
                          ::close(0);
                          ::close(1);
                          ::close(2);
                        }});
  EXPECT_EQ(all.status, 5);
  EXPECT_EQ(all.file("a"), "a\n");
  EXPECT_EQ(all.file("b"), "old b");
  EXPECT_EQ(all.file("settypes"), log_line("a"));
}

void stdout_to(const char* path) {
  const int fd = ::open(path, O_WRONLY);
  if (fd < 0 || ::dup2(fd, 1) < 0) {
    ::_exit(126);
  }
}

// A write error on standard output is said on standard error and leaves a
// status that is not 0; a closed pipe ends the run by its signal, quietly,
// even when the parent ignored the signal.
TEST(Surroundings, StandardOutputFails) {
  if (::access("/dev/full", W_OK) != 0) {
    GTEST_SKIP() << "no /dev/full";
  }
  for (const char* mode : {"-l", "-t", "-x"}) {
    SCOPED_TRACE(mode);
    const CliResult r = run_cli(
        {mode, "a.arc"}, {.files = {{"a.arc", one_file}},
                          .timeout_seconds = 10,
                          .in_child = [] { stdout_to("/dev/full"); }});
    EXPECT_EQ(r.status, 5);
    EXPECT_EQ(r.err, "arxtra error: error writing standard output\n");
  }
  // Many lines: the run ends at the first failed write, not at its end.
  std::string many;
  for (int i = 0; i < 2000; ++i) {
    std::string name = "f";
    name += std::to_string(i);
    many += arc_entry(riscos_file(name, "x"));
  }
  const CliResult m = run_cli(
      {"-x", "a.arc"}, {.files = {{"a.arc", many + arc_end()}},
                        .timeout_seconds = 10,
                        .in_child = [] { stdout_to("/dev/full"); }});
  EXPECT_EQ(m.status, 5);
  EXPECT_EQ(m.err, "arxtra error: error writing standard output\n");
  EXPECT_FALSE(m.has_file("f1999"));

  const CliResult p = run_cli(
      {"-t", "a.arc"}, {.files = {{"a.arc", one_file}},
                        .timeout_seconds = 10,
                        .in_child = [] {
                          int fds[2];
                          if (::pipe(fds) != 0 || ::dup2(fds[1], 1) < 0) {
                            ::_exit(126);
                          }
                          ::close(fds[0]);
                          ::signal(SIGPIPE, SIG_IGN);
                        }});
  EXPECT_EQ(p.signal, SIGPIPE);
  EXPECT_EQ(p.err, "");
}

// Under a file-size limit the write fails like any other: the entry's line
// says so, the run goes on and ends with status 5.
TEST(Surroundings, FileSizeLimit) {
  const std::string big(64 * 1024, 'b');
  const CliResult r = run_cli(
      {"-x", "a.arc"},
      {.files = {{"a.arc", arc_entry(riscos_file("big", big)) + one_file}},
       .timeout_seconds = 10,
       .in_child = [] {
         const struct rlimit limit = {8192, 8192};
         if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) {
           ::_exit(126);
         }
       }});
  EXPECT_EQ(r.signal, 0);
  EXPECT_EQ(r.status, 5);
  EXPECT_EQ(r.out, padded("big") + " error writing file: File too large\n" + padded("one") +
                       " unstored\n");
  EXPECT_EQ(r.file("one"), "1");
  EXPECT_EQ(r.file("settypes"), log_line("one"));
}

#else
// File-size limits, signals sent from outside and descriptors closed
// before the start are what only the Linux build can set up.
TEST(Surroundings, LimitsSignalsAndDescriptors) {
  SKIP_UNLESS_LINUX("rlimits, signals and closed descriptors");
}
#endif

}  // namespace
