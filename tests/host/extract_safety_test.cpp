// Nothing an archive holds makes arxtra create or change anything outside
// the current directory: hostile names, deep nesting and long paths, in
// every mode, with the walk kept in step.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/name_rules.h"
#include "support/archive_builder.h"
#include "support/cli_runner.h"
#include "support/linux_only.h"
#include "support/riscos_kinds.h"

namespace {

ArcfsEntry arcfs_file(const std::string& name, const std::string& data) {
  ArcfsEntry e;
  e.name = name;
  e.data = data;
  return e;
}

// Directory and file names that would lead nowhere or out of the current
// directory, each followed by a harmless entry that must land where it
// belongs.
std::string hostile_arc() {
  return arc_directory("") + arc_entry(riscos_file("x1", "1")) + arc_end() +
         arc_directory("..") + arc_directory(".") +
         arc_entry(riscos_file("..", "2")) + arc_end() + arc_end() +
         arc_directory("a:b") + arc_entry(riscos_file("c:d", "3")) + arc_end() +
         arc_directory("....") + arc_entry(riscos_file("", "4")) + arc_end() +
         arc_entry(riscos_file("///", "5")) +
         arc_entry(riscos_file("x:", "6")) +
         arc_entry(riscos_file("../etc", "7")) +
         arc_entry(riscos_file("q\\..", "8")) +
         arc_entry(riscos_file("last", "9")) + arc_end();
}

std::string hostile_arcfs() {
  return build_arcfs({arcfs_directory(".."), arcfs_file("a:b", "1"),
                      arcfs_end_of_directory(), arcfs_directory(""),
                      arcfs_file(".", "2"), arcfs_end_of_directory(),
                      arcfs_file("x\\y", "3"), arcfs_file("///", "4"),
                      arcfs_file("last", "5")});
}

struct Landing {
  const char* path;
  const char* bytes;
  const char* windows_path = nullptr;  // where Windows names differ
  const char* where() const {
    return host_has_windows_names && windows_path ? windows_path : path;
  }
};

struct HostileCase {
  const char* label;
  std::string archive;
  std::vector<Landing> files;
  std::vector<std::string> dirs;
};

const HostileCase hostile_cases[] = {
    {"ARC-format",
     hostile_arc(),
     {{"_/x1", "1"},
      {"__/_/__", "2"},
      {"a_b/c_d", "3"},
      {"____/_", "4"},
      {"___", "5"},
      {"x_", "6"},
      {"...etc", "7"},
      {"q_..", "8", "q_._"},
      {"last", "9"}},
     {"_", "__", "__/_", "____", "a_b"}},
    {"ArcFS",
     hostile_arcfs(),
     {{"__/a_b", "1"}, {"_/_", "2"}, {"x_y", "3"}, {"___", "4"}, {"last", "5"}},
     {"_", "__"}},
};

TEST(ExtractSafety, HostileNamesInEveryMode) {
  for (const HostileCase& c : hostile_cases) {
    // --hostfs maps none of these names and adds no suffix to a text file.
    for (const std::vector<std::string>& options :
         {std::vector<std::string>{"-l"}, {"-t"}, {"-x"}, {"-x", "--hostfs"}}) {
      const char* const mode = options[0].c_str();
      SCOPED_TRACE(std::string(c.label) + " " + options.back());
      std::vector<std::string> args = options;
      args.push_back("h.arc");
      const CliResult r = run_cli(args, {.files = {{"h.arc", c.archive}}});
      EXPECT_EQ(r.status, 0);
      EXPECT_EQ(r.err, "");
      std::string want_out;
      std::string want_log;
      for (const Landing& f : c.files) {
        want_out += padded(f.where());
        if (mode[1] == 'l') {
          want_out += "\n";
        } else if (mode[1] == 't') {
          want_out += " OK (stored)\n";
        } else {
          want_out += " unstored\n";
        }
      }
      EXPECT_EQ(r.out, want_out);
      EXPECT_TRUE(r.outside.empty());
      EXPECT_TRUE(r.links.empty());
      if (mode[1] != 'x') {
        EXPECT_TRUE(r.dirs.empty());
        EXPECT_EQ(r.files.size(), 1u);  // the archive alone
        continue;
      }
      EXPECT_EQ(r.dirs, c.dirs);
      // The archive, and the log but under --hostfs (the names carry the
      // types there).
      const bool hostfs = options.back() == "--hostfs";
      EXPECT_EQ(r.files.size(), c.files.size() + (hostfs ? 1 : 2));
      for (const Landing& f : c.files) {
        EXPECT_EQ(r.file(f.where()), f.bytes) << f.where();
      }
    }
  }
}

TEST(ExtractSafety, HostileNamesAreSelectedByTheirSafeForm) {
  const CliResult r = run_cli({"-x", "h.arc", "A_B/C_D", "__/_/__"},
                              {.files = {{"h.arc", hostile_arc()}}});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, padded("__/_/__") + " unstored\n" + padded("a_b/c_d") +
                       " unstored\n");
  // "_" too: its path is a prefix of "__/_/__".
  EXPECT_EQ(r.dirs, (std::vector<std::string>{"_", "__", "__/_", "a_b"}));
  EXPECT_EQ(r.file("settypes"),
            "SYS \"OS_File\", 1, \"__._.__\", &ffffff46, &12345678,, &33\n"
            "SYS \"OS_File\", 1, \"a_b.c_d\", &ffffff46, &12345678,, &33\n");
}

// `depth` nested directories of 13-character names, one file `inner`
// inside the innermost, their end entries, then the file "after".
std::string nested(int depth, const std::vector<std::string>& inner) {
  std::string a;
  for (int i = 0; i < depth; ++i) {
    a += arc_directory("abcdefghijklm");
  }
  for (const std::string& name : inner) {
    a += arc_entry(riscos_file(name, name));
  }
  for (int i = 0; i < depth; ++i) {
    a += arc_end();
  }
  return a + arc_entry(riscos_file("after", "after")) + arc_end();
}

std::string nested_path(int depth) {
  std::string p;
  for (int i = 0; i < depth; ++i) {
    p += p.empty() ? "abcdefghijklm" : "/abcdefghijklm";
  }
  return p;
}

// Beyond 260 characters Windows needs the extended-length form.
TEST(ExtractSafety, PathsLongerThan255Extract) {
  for (const int depth : {30, 150}) {  // 419 and 2099 characters
    SCOPED_TRACE(depth);
    const std::string dir = nested_path(depth);
    const CliResult r = run_cli({"-x", "n.arc"},
                                {.files = {{"n.arc", nested(depth, {"inner"})}}});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out,
              dir + "/inner unstored\n" + padded("after") + " unstored\n");
    EXPECT_EQ(r.file(dir + "/inner"), "inner");
    EXPECT_EQ(r.file("after"), "after");
    std::string riscos_dir = dir;
    for (char& ch : riscos_dir) {
      ch = ch == '/' ? '.' : ch;
    }
    EXPECT_EQ(r.file("settypes"),
              "SYS \"OS_File\", 1, \"" + riscos_dir +
                  ".inner\", &ffffff46, &12345678,, &33\n"
                  "SYS \"OS_File\", 1, \"after\", &ffffff46, &12345678,, &33\n");
    EXPECT_TRUE(r.outside.empty());
  }
}

// Names Windows refuses or takes for devices, in directories and files of
// both archive kinds: where they land on each system, in every mode.
struct HostName {
  const char* archived;
  const char* linux_path;
  const char* windows_path;
};

const HostName host_names[] = {
    // A directory named for a device, with device-named files inside.
    {"CON/nul.txt", "CON/nul.txt", "CON_/nul_.txt"},
    {"CON/Aux", "CON/Aux", "CON_/Aux_"},
    // Files.
    {"com1.arc", "com1.arc", "com1_.arc"},
    {"LPT9", "LPT9", "LPT9_"},
    {"a<b>", "a<b>", "a_b_"},
    {"why?", "why?", "why_"},
    {"x*y|z", "x*y|z", "x_y_z"},
    {"say\"", "say\"", "say_"},
    {"dot.", "dot.", "dot_"},
    {"space ", "space ", "space_"},
    // Kept everywhere.
    {"COM10", "COM10", "COM10"},
    {"console", "console", "console"},
};

const char* host_path(const HostName& n) {
  return host_has_windows_names ? n.windows_path : n.linux_path;
}

std::string host_names_arc() {
  std::string a = arc_directory("CON");
  a += arc_entry(riscos_file("nul.txt", "nul.txt"));
  a += arc_entry(riscos_file("Aux", "Aux"));
  a += arc_end();
  for (size_t i = 2; i < std::size(host_names); ++i) {
    a += arc_entry(riscos_file(host_names[i].archived, host_names[i].archived));
  }
  return a + arc_end();
}

std::string host_names_arcfs() {
  std::vector<ArcfsEntry> entries = {arcfs_directory("CON"),
                                     arcfs_file("nul.txt", "nul.txt"),
                                     arcfs_file("Aux", "Aux"),
                                     arcfs_end_of_directory()};
  for (size_t i = 2; i < std::size(host_names); ++i) {
    entries.push_back(
        arcfs_file(host_names[i].archived, host_names[i].archived));
  }
  return build_arcfs(entries);
}

TEST(ExtractSafety, WindowsNamesInEveryMode) {
  for (const std::string& archive : {host_names_arc(), host_names_arcfs()}) {
    for (const char* mode : {"-l", "-t", "-x"}) {
      SCOPED_TRACE(mode);
      const CliResult r =
          run_cli({mode, "w.arc"}, {.files = {{"w.arc", archive}}});
      EXPECT_EQ(r.status, 0);
      EXPECT_EQ(r.err, "");
      std::string want_out;
      for (const HostName& n : host_names) {
        want_out += padded(host_path(n)) +
                    (mode[1] == 'l'   ? "\n"
                     : mode[1] == 't' ? " OK (stored)\n"
                                      : " unstored\n");
      }
      EXPECT_EQ(r.out, want_out);
      EXPECT_TRUE(r.outside.empty());
      if (mode[1] != 'x') {
        EXPECT_EQ(r.files.size(), 1u);  // the archive alone
        continue;
      }
      EXPECT_EQ(r.dirs,
                std::vector<std::string>{host_has_windows_names ? "CON_" : "CON"});
      EXPECT_EQ(r.files.size(), std::size(host_names) + 2);  // archive, log
      for (const HostName& n : host_names) {
        const std::string archived = n.archived;
        // Each file holds its own archived name.
        EXPECT_EQ(r.file(host_path(n)),
                  archived.substr(archived.rfind('/') + 1))
            << host_path(n);
      }
    }
  }
}

TEST(ExtractSafety, FilePathTooLongIsRefusedForThatEntryAlone) {
  SKIP_UNLESS_LINUX("paths near 4095 bytes, which Wine cannot hand to Linux once its prefix is added");
  // 292 levels make a directory path of 4087 bytes: "x" fits in 4095,
  // a 13-character name does not.
  const std::string dir = nested_path(292);
  ASSERT_EQ(dir.size(), 4087u);
  const CliResult r =
      run_cli({"-x", "n.arc"},
              {.files = {{"n.arc", nested(292, {"x", "abcdefghijklm", "y"})}}});
  EXPECT_EQ(r.status, 5);
  EXPECT_EQ(r.err, "arxtra: 1 of 4 entries failed (1 path too long)\n");
  EXPECT_EQ(r.out, dir + "/x unstored\n" + padded(dir + "/abcdefghijklm") +
                       " path too long for this system... skipping\n" +
                       dir + "/y unstored\n" + padded("after") + " unstored\n");
  EXPECT_EQ(r.file(dir + "/x"), "x");
  EXPECT_EQ(r.file(dir + "/y"), "y");
  EXPECT_EQ(r.file("after"), "after");
  EXPECT_EQ(r.files.size(), 5u);  // x, y, after, archive, log
  EXPECT_TRUE(r.outside.empty());

  // A typed new name that makes the path too long is refused the same way.
  // (x stands there before the run: an earlier entry's x would make x~2.)
  const CliResult n = run_cli(
      {"-x", "n.arc"},
      {.stdin_bytes = "r\nabcdefghij\n",
       .files = {{"n.arc", nested(292, {"x"})}},
       .setup = [&dir](const std::string& d) {
#ifndef _WIN32  // (the test runs on Linux alone)
         // One level at a time: the whole path is past the system's limit.
         int at = ::open(d.c_str(), O_RDONLY | O_DIRECTORY);
         for (size_t start = 0; start < dir.size(); start += 14) {
           const std::string name = dir.substr(start, 13);
           ASSERT_EQ(::mkdirat(at, name.c_str(), 0777), 0);
           const int next = ::openat(at, name.c_str(), O_RDONLY | O_DIRECTORY);
           ::close(at);
           at = next;
         }
         const int f = ::openat(at, "x", O_WRONLY | O_CREAT | O_EXCL, 0666);
         ASSERT_EQ(::write(f, "x", 1), 1);
         ::close(f);
         ::close(at);
#else
         (void)d;
         (void)dir;
#endif
       }});
  EXPECT_EQ(n.status, 5);
  EXPECT_EQ(n.err.rfind("\n\"" + dir + "/x\" exists, overwrite ? (Yes/No/All/Rename): "
                        "enter new filename: ", 0), 0u);
  EXPECT_EQ(n.out, dir + "/x "
                       "path too long for this system... skipping\n" +
                       padded("after") + " unstored\n");
  EXPECT_EQ(n.files.size(), 4u);  // x, after, archive, log

  // Testing touches no host path: the entry is tested, and its line shows
  // the path cut after 4,095 bytes as every entry line does.
  const CliResult t = run_cli(
      {"-t", "n.arc"}, {.files = {{"n.arc", nested(292, {"abcdefghijklm"})}}});
  EXPECT_EQ(t.status, 0);
  EXPECT_EQ(t.out, padded(dir + "/abcdefghijklm") + " OK (stored)\n" +
                       padded("after") +
                       " OK (stored)\n");
}

// A directory whose path is too long is not made: its line says so, it is
// passed over with everything inside it, and the run goes on.
TEST(ExtractSafety, DirectoryPathTooLongIsPassedOver) {
  SKIP_UNLESS_LINUX("paths near 4095 bytes, which Wine cannot hand to Linux once its prefix is added");
  const std::string archive = nested(300, {"x"});
  const CliResult r = run_cli({"-x", "n.arc"}, {.files = {{"n.arc", archive}}});
  EXPECT_EQ(r.status, 5);
  // The first directory too long says so; what is inside it prints
  // nothing, as inside any directory passed over.
  EXPECT_EQ(r.err, "");
  const std::string want = padded(nested_path(293)) +
                           " path too long for this system... skipping\n" +
                           padded("after") + " unstored\n";
  EXPECT_EQ(r.out, want);
  EXPECT_EQ(r.file("after"), "after");
  EXPECT_EQ(r.dirs.size(), 292u);
  EXPECT_EQ(r.files.size(), 3u);  // archive, log, after
  EXPECT_TRUE(r.outside.empty());

  // Quiet passes over the same directories silently.
  const CliResult q =
      run_cli({"-xq", "n.arc"}, {.files = {{"n.arc", archive}}});
  EXPECT_EQ(q.status, 5);
  EXPECT_EQ(q.out, "");
  EXPECT_EQ(q.err, "");
  EXPECT_EQ(q.file("after"), "after");
  EXPECT_EQ(q.dirs.size(), 292u);
  EXPECT_EQ(q.files.size(), 3u);
  EXPECT_TRUE(q.outside.empty());
}

// End entries never climb above the top level: extra ones end the archive,
// and what follows them is not read.
TEST(ExtractSafety, EndEntryAtTopLevelEndsTheWalk) {
  const std::string archive = arc_directory("d") + arc_end() + arc_end() +
                              arc_entry(riscos_file("x", "x")) + arc_end();
  const CliResult r = run_cli({"-x", "e.arc"}, {.files = {{"e.arc", archive}}});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.dirs, (std::vector<std::string>{"d"}));
  EXPECT_FALSE(r.has_file("x"));
}

// Two entries of one run with one host name: the later never lands on the
// file the earlier has just written. It goes under name~2 (then ~3, ...),
// before any type suffix, its line says so, and the run succeeds. The
// same for every archive kind, and where the host ignores letter case.
TEST(ExtractSafety, NamesWrittenEarlierInTheRunAreKept) {
  const std::string taken = " (its name was taken earlier in this run)\n";
  PackdirObject root;
  root.name = "P";
  root.directory = true;
  root.load = 0xFFFDDC49;
  for (const char* name : {"a:b", "a_b", "a_b"}) {
    PackdirObject f;
    f.name = name;
    f.data = std::string(1, static_cast<char>('1' + root.children.size()));
    root.children.push_back(f);
  }
  struct Kind {
    const char* what;
    std::string archive;
    std::string dir;  // where the three files go
    const char* status;  // the extract text
  };
  const Kind kinds[] = {
      {"ARC", arc_entry(riscos_file("a:b", "1")) + arc_entry(riscos_file("a_b", "2")) +
                  arc_entry(riscos_file("a_b", "3")) + arc_end(),
       "", "unstored"},
      {"ArcFS", build_arcfs({arcfs_file("a:b", "1"), arcfs_file("a_b", "2"),
                             arcfs_file("a_b", "3")}),
       "", "unstored"},
      {"Zip", zip_archive({{.name = "a:b", .data = "1", .method = 0},
                           {.name = "a_b", .data = "2", .method = 0},
                           {.name = "a_b", .data = "3", .method = 0}}),
       "", "unstored"},
      {"PackDir", packdir_archive(root), "P/", "uncompressed"},
  };
  for (const Kind& k : kinds) {
    SCOPED_TRACE(k.what);
    for (const char* force : {"-x", "-xf"}) {
      SCOPED_TRACE(force);
      const CliResult r = run_cli({force, "a"}, {.files = {{"a", k.archive}}});
      EXPECT_EQ(r.status, 0) << r.err;
      const std::string line = padded(k.dir + "a_b") + " " + k.status;
      EXPECT_EQ(r.out, line + "\n" + line + " as " + k.dir + "a_b~2" + taken +
                           line + " as " + k.dir + "a_b~3" + taken)
          << r.out;
      EXPECT_EQ(r.file(k.dir + "a_b"), "1");
      EXPECT_EQ(r.file(k.dir + "a_b~2"), "2");
      EXPECT_EQ(r.file(k.dir + "a_b~3"), "3");
    }
  }

  // With -T an untyped Read/fff and Read of type &FFF meet; the mark goes
  // before the suffix, and the log names the file as it stands.
  const std::string typed = arc_entry({.comptype = 2, .name = "Read/fff", .data = "u"}) +
                            arc_entry(riscos_file("Read", "t", 0xFFF)) + arc_end();
  const CliResult t = run_cli({"-xT", "a"}, {.files = {{"a", typed}}});
  EXPECT_EQ(t.status, 0);
  EXPECT_EQ(t.out, padded("Read.fff") + " unstored\n" + padded("Read") +
                       " unstored as Read~2.fff" + taken);
  EXPECT_EQ(t.file("Read.fff"), "u");
  EXPECT_EQ(t.file("Read~2.fff"), "t");
  EXPECT_NE(t.file("settypes").find("\"Read~2/fff\""), std::string::npos)
      << t.file("settypes");

  // Names that differ in letter case alone are one name on Windows.
  const std::string cases = arc_entry(riscos_file("Case", "1")) +
                            arc_entry(riscos_file("CASE", "2")) +
                            arc_entry(riscos_file("case", "3")) + arc_end();
  const CliResult c = run_cli({"-x", "a"}, {.files = {{"a", cases}}});
  EXPECT_EQ(c.status, 0);
  if (host_has_windows_names) {
    EXPECT_EQ(c.out, padded("Case") + " unstored\n" + padded("CASE") +
                         " unstored as CASE~2" + taken + padded("case") +
                         " unstored as case~3" + taken);
    EXPECT_EQ(c.file("CASE~2"), "2");
    EXPECT_EQ(c.file("case~3"), "3");
  } else {
    EXPECT_EQ(c.out, padded("Case") + " unstored\n" + padded("CASE") +
                         " unstored\n" + padded("case") + " unstored\n");
    EXPECT_EQ(c.file("CASE"), "2");
  }
  EXPECT_EQ(c.file("Case"), "1");

  // A second run meets the files of the first as existing files: asked
  // about (here: no), not renamed.
  const CliResult again = run_cli(
      {"-x", "a"}, {.files = {{"a", kinds[0].archive}, {"a_b", "old"}}});
  EXPECT_EQ(again.file("a_b"), "old");
}

}  // namespace
