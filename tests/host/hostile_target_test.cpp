// What already stands in the target directory never leads a write out of
// it, never blocks the run and is never written through: links to a
// directory or a file outside, dangling links, link loops, hard links,
// FIFOs and devices, where a directory goes and where a file goes, in both
// archive kinds and every extraction mode. Interrupted or failed writes
// leave what stood under the name as it was.
#ifndef _WIN32
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "support/archive_builder.h"
#include "support/cli_runner.h"

namespace {

using Names = std::vector<std::string>;

bool contains(const Names& names, const std::string& name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

// A directory outside the run's: a file and an empty directory that links
// may point at. Its state is checked after each run.
class Outside {
 public:
  Outside() {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern =
        std::string(tmp ? tmp : "/tmp") + "/arxtra-out-XXXXXX";
    if (::mkdtemp(pattern.data()) != nullptr) {
      path_ = pattern;
    }
    ::mkdir((path_ + "/dir").c_str(), 0777);
    const int fd = ::open(file().c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    (void)!::write(fd, "outside bytes", 13);
    ::close(fd);
    const struct timespec old[2] = {{1000000000, 0}, {1000000000, 0}};
    ::utimensat(AT_FDCWD, file().c_str(), old, 0);
  }
  ~Outside() {
    ::unlink(file().c_str());
    ::rmdir((path_ + "/dir").c_str());
    ::rmdir(path_.c_str());
  }
  std::string file() const { return path_ + "/file"; }
  std::string dir() const { return path_ + "/dir"; }
  std::string missing() const { return path_ + "/missing"; }

  // Nothing made, nothing changed.
  void expect_untouched() const {
    EXPECT_EQ(read_file(file()), "outside bytes");
    struct stat st;
    ASSERT_EQ(::stat(file().c_str(), &st), 0);
    EXPECT_EQ(st.st_mtime, 1000000000);
    EXPECT_FALSE(file_exists(missing()));
    EXPECT_EQ(::rmdir((dir() + "/..").c_str()), -1);  // not empty: file, dir
    EXPECT_EQ(::rmdir(dir().c_str()), 0) << "something was made in it";
    ::mkdir(dir().c_str(), 0777);
  }

 private:
  std::string path_;
};

enum class Thing {
  link_to_dir,
  link_to_file,
  dangling_link,
  link_loop,
  hard_link,
  fifo,
  dev_null_link,
  device,
};

struct ThingCase {
  const char* label;
  Thing thing;
};

const ThingCase things[] = {
    {"link to a directory outside", Thing::link_to_dir},
    {"link to a file outside", Thing::link_to_file},
    {"dangling link", Thing::dangling_link},
    {"link loop", Thing::link_loop},
    {"hard link to a file outside", Thing::hard_link},
    {"FIFO", Thing::fifo},
    {"link to /dev/null", Thing::dev_null_link},
    {"character device", Thing::device},
};

// Makes `thing` at dir/name; false when this host does not let the test.
bool make_thing(Thing thing, const Outside& out, const std::string& dir,
                const std::string& name) {
  const std::string at = dir + "/" + name;
  switch (thing) {
  case Thing::link_to_dir:
    return ::symlink(out.dir().c_str(), at.c_str()) == 0;
  case Thing::link_to_file:
    return ::symlink(out.file().c_str(), at.c_str()) == 0;
  case Thing::dangling_link:
    return ::symlink(out.missing().c_str(), at.c_str()) == 0;
  case Thing::link_loop:
    return ::symlink(name.c_str(), at.c_str()) == 0;
  case Thing::hard_link:
    return ::link(out.file().c_str(), at.c_str()) == 0;
  case Thing::fifo:
    return ::mkfifo(at.c_str(), 0666) == 0;
  case Thing::dev_null_link:
    return ::symlink("/dev/null", at.c_str()) == 0;
  case Thing::device:
    return ::mknod(at.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0;
  }
  return false;
}

// Whether dir/name in the result is still what make_thing made.
void expect_thing_stays(Thing thing, const CliResult& r,
                        const std::string& name) {
  switch (thing) {
  case Thing::hard_link:
    EXPECT_EQ(r.file(name), "outside bytes");
    return;
  case Thing::fifo:
  case Thing::device:
    EXPECT_TRUE(contains(r.specials, name));
    return;
  default:
    EXPECT_TRUE(contains(r.links, name));
    return;
  }
}

struct ModeCase {
  const char* label;
  Names args;  // before the archive name
  std::string stdin_bytes;
  Names selection;
  // Where the thing stands at the file position, and whether the entry
  // replaces it (false: declined, it stays).
  const char* name;
  bool replaces;
  // The text between "p" padded and "unstored" or the line's end.
  std::string dialogue;
  const char* after = "after";  // where the entry "after" lands
};

const std::string question =
    "\n\"p\" exists, overwrite ? (Yes/No/All/Rename): ";

const ModeCase modes[] = {
    // Nobody can answer: the thing is not replaced, and the run says so.
    {"-x, no answer", {"-x"}, "", {}, "p", false,
     question + "\nexists, no one to answer... not replaced\n"},
    {"-xf", {"-xf"}, "", {}, "p", true, ""},
    {"-x answered y", {"-x"}, "y\n", {}, "p", true, question},
    {"-xT forced: the suffixed name",
     {"-xTf"},
     "",
     {},
     "p.fff",
     true,
     "",
     "after.fff"},
    {"selection, forced", {"-xf"}, "", {"p*", "after"}, "p", true, ""},
    {"rename onto the thing, answered y",
     {"-x"},
     "r\nq\ny\n",
     {},
     "q",
     true,
     question + "enter new filename: \n\"q\" exists, overwrite ? "
                "(Yes/No/All/Rename): "},
};

ArcfsEntry arcfs_file(const std::string& name, const std::string& data) {
  ArcfsEntry e;
  e.name = name;
  e.data = data;
  return e;
}

struct KindCase {
  const char* label;
  std::string at_directory;  // "p" a directory holding "inner", then "after"
  std::string at_file;       // "p" a file, then "after"
};

const KindCase kinds[] = {
    {"ARC-format",
     arc_directory("p") + arc_entry(riscos_file("inner", "I")) + arc_end() +
         arc_entry(riscos_file("after", "A")) + arc_end(),
     arc_entry(riscos_file("p", "P-new")) +
         arc_entry(riscos_file("after", "A")) + arc_end()},
    {"ArcFS",
     build_arcfs({arcfs_directory("p"), arcfs_file("inner", "I"),
                  arcfs_end_of_directory(), arcfs_file("after", "A")}),
     build_arcfs({arcfs_file("p", "P-new"), arcfs_file("after", "A")})},
};

const std::string passed_over =
    "p                              is a link or special file, not a "
    "directory... skipping\n";

TEST(HostileTarget, WhatStandsWhereADirectoryGoes) {
  const Outside out;
  for (const KindCase& k : kinds) {
    for (const ThingCase& t : things) {
      for (const ModeCase& m : modes) {
        SCOPED_TRACE(std::string(k.label) + ", " + t.label + ", " + m.label);
        bool made = true;
        Names args = m.args;
        args.push_back("a.arc");
        args.insert(args.end(), m.selection.begin(), m.selection.end());
        const CliResult r =
            run_cli(args, {.stdin_bytes = m.stdin_bytes,
                           .files = {{"a.arc", k.at_directory}},
                           .setup =
                               [&](const std::string& dir) {
                                 made = make_thing(t.thing, out, dir, "p");
                               },
                           .timeout_seconds = 10});
        if (!made) {
          continue;  // no device nodes here
        }
        if (t.thing == Thing::hard_link) {
          // A regular file: as any file where a directory goes.
          EXPECT_EQ(r.status, 4);
          EXPECT_EQ(r.out, "p exists as a file... aborting\n");
        } else {
          // Passed over: the walk goes on, and the run is incomplete.
          EXPECT_EQ(r.status, 5);
          EXPECT_EQ(r.err, "");
          EXPECT_EQ(r.out, passed_over + padded("after") + " unstored\n");
          EXPECT_EQ(r.file(m.after), "A");
        }
        expect_thing_stays(t.thing, r, "p");
        EXPECT_FALSE(r.has_file("p/inner"));
        EXPECT_TRUE(r.dirs.empty());
        EXPECT_TRUE(r.outside.empty());
        out.expect_untouched();
      }
    }
  }
}

TEST(HostileTarget, WhatStandsWhereAFileGoes) {
  const Outside out;
  for (const KindCase& k : kinds) {
    for (const ThingCase& t : things) {
      for (const ModeCase& m : modes) {
        SCOPED_TRACE(std::string(k.label) + ", " + t.label + ", " + m.label);
        bool made = true;
        Names args = m.args;
        args.push_back("a.arc");
        args.insert(args.end(), m.selection.begin(), m.selection.end());
        std::map<std::string, std::string> files = {{"a.arc", k.at_file}};
        if (std::string(m.name) != "p") {
          files["p"] = "P-old";  // what the rename answer is asked about
        }
        const CliResult r =
            run_cli(args, {.stdin_bytes = m.stdin_bytes,
                           .files = files,
                           .setup =
                               [&](const std::string& dir) {
                                 made = make_thing(t.thing, out, dir, m.name);
                               },
                           .timeout_seconds = 10,
                           .stdout_terminal = true});
        if (!made) {
          continue;
        }
        // The questions show at the terminal, with the lines.
        EXPECT_EQ(r.status, m.dialogue.find("no one") != std::string::npos ? 5 : 0);
        EXPECT_EQ(r.out, padded("p") + " " + m.dialogue +
                             (m.replaces ? "unstored\n" : "") +
                             padded("after") + " unstored\n");
        if (m.replaces) {
          // The name itself now holds the entry, as a file of its own.
          EXPECT_EQ(r.file(m.name), "P-new");
          EXPECT_FALSE(contains(r.links, m.name));
          EXPECT_FALSE(contains(r.specials, m.name));
        } else {
          expect_thing_stays(t.thing, r, m.name);
        }
        if (std::string(m.name) != "p") {
          EXPECT_EQ(r.file("p"), "P-old");
        }
        EXPECT_EQ(r.file(m.after), "A");
        EXPECT_TRUE(r.outside.empty());
        out.expect_untouched();
      }
    }
  }
}

// A link inside the target directory to another directory inside it is
// not followed either: the entries go nowhere rather than somewhere else.
TEST(HostileTarget, LinkToADirectoryInside) {
  const std::string archive = arc_directory("p") +
                              arc_entry(riscos_file("inner", "I")) + arc_end() +
                              arc_end();
  const CliResult r = run_cli(
      {"-x", "a.arc"},
      {.files = {{"a.arc", archive}}, .setup = [](const std::string& dir) {
         ::mkdir((dir + "/real").c_str(), 0777);
         ASSERT_EQ(::symlink("real", (dir + "/p").c_str()), 0);
       }});
  EXPECT_EQ(r.out, passed_over);
  EXPECT_EQ(r.dirs, Names{"real"});
  EXPECT_EQ(r.links, Names{"p"});
}

// A signal in the middle of a large entry: the file that stood under the
// name keeps its bytes, a new file leaves nothing, and no temporary file
// stays (run_cli checks that for every run); the signal still ends the run.
TEST(HostileTarget, SignalInTheMiddleOfAnEntry) {
  std::string big(4 << 20, '\0');
  for (size_t i = 0; i < big.size(); ++i) {
    big[i] = static_cast<char>('a' + i % 23);
  }
  const std::string archive = arc_entry(riscos_file("big", big)) +
                              arc_entry(riscos_file("after", "A")) + arc_end();
  // Every catchable signal whose default ends the process. SIGPIPE:
  // standard output is a pipe whose reader has gone; SIGXCPU: a CPU time
  // limit; SIGALRM, SIGVTALRM, SIGPROF: a timer; SIGQUIT: Ctrl-\.
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGQUIT, SIGXCPU, SIGALRM,
                  SIGUSR1, SIGUSR2, SIGVTALRM, SIGPROF}) {
    for (bool existing : {true, false}) {
      SCOPED_TRACE(std::to_string(sig) + (existing ? " over a file" : " new"));
      std::map<std::string, std::string> files = {{"a.arc", archive}};
      if (existing) {
        files["big"] = "good copy";
      }
      const CliResult r = run_cli(
          {"-xf", "a.arc"},
          {.files = files,
           .env = signal_at_write_env(sig, 1 << 20),
           .timeout_seconds = 20,
           // SIGQUIT and SIGXCPU would leave a core file.
           .in_child = [] {
             const struct rlimit none = {0, 0};
             (void)::setrlimit(RLIMIT_CORE, &none);
           }});
      EXPECT_EQ(r.status, -1);  // ended by the signal
      EXPECT_EQ(r.has_file("big"), existing);
      if (existing) {
        EXPECT_EQ(r.file("big"), "good copy");
      }
      EXPECT_FALSE(r.has_file("after"));
    }
  }
}

// The same, signalled from outside while a large entry stands half written
// over a good file.
TEST(HostileTarget, KilledWhileOverwritingAGoodFile) {
  std::string big(16 << 20, '\0');
  for (size_t i = 0; i < big.size(); ++i) {
    big[i] = static_cast<char>('a' + i % 19);
  }
  const std::string archive = arc_entry(riscos_file("big", big)) + arc_end();
  constexpr off_t half = 8 << 20;
  // A temporary file of arxtra's with half the entry written.
  auto half_written = [&](const std::string& dir) {
    DIR* d = ::opendir(dir.c_str());
    bool found = false;
    while (dirent* e = d != nullptr ? ::readdir(d) : nullptr) {
      struct stat st;
      if (std::string(e->d_name).rfind(".arxtra:", 0) == 0 &&
          ::stat((dir + "/" + e->d_name).c_str(), &st) == 0 &&
          st.st_size >= half) {
        found = true;
      }
    }
    if (d != nullptr) {
      ::closedir(d);
    }
    return found;
  };
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(sig);
    const CliResult r = run_cli(
        {"-xf", "a.arc"}, {.files = {{"a.arc", archive}, {"big", "good copy"}},
                           .env = pause_at_write_env(half),
                           .timeout_seconds = 30,
                           .signal = sig,
                           .signal_when = half_written});
    EXPECT_EQ(r.status, -1);
    EXPECT_EQ(r.file("big"), "good copy");
    EXPECT_EQ(r.files.size(), 2u);  // archive, big (the log comes with its first line)
  }
}

}  // namespace
#else
#include <gtest/gtest.h>

#include "support/linux_only.h"

// What stands in the target directory here is links, FIFOs, devices and
// signals sent from outside: Linux alone makes them.
TEST(HostileTarget, LinksFifosDevicesAndSignals) {
  SKIP_UNLESS_LINUX("symbolic links, FIFOs, devices and signals");
}
#endif
