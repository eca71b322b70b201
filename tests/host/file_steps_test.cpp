// The driver's file and directory steps on a real file system: selection,
// directories that exist or cannot be made, files that cannot be written,
// and the stamping of extracted files with the archive's dates.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/name_rules.h"
#include "support/archive_builder.h"
#include "support/cli_runner.h"
#include "support/linux_only.h"

namespace {

// Builds the settypes line expected for one extracted file: a BASIC call of OS_File with reason
// code 1, which writes a file's catalogue information. Callers pass the name with '.' between
// directories ("Docs.ReadMe"), not the host path "Docs/ReadMe". The load, execution and attribute
// words are fixed, so this suits entries that keep riscos_file's own values.
std::string log_line(const std::string& riscos_name) {
  return "SYS \"OS_File\", 1, \"" + riscos_name +
         "\", &ffffff46, &12345678,, &33\n";
}

using Dirs = std::vector<std::string>;

// The worked example of selection, with '/' as the separator.
std::string selection_archive() {
  // An arc_end() closes each directory and one more closes the archive, so docs2 lies at the top
  // level, between Docs and Tools. Each file has a different digit as its data, which lets a test
  // tell which entry ended up under which name.
  return arc_directory("Docs") + arc_entry(riscos_file("ReadMe", "1")) +
         arc_entry(riscos_file("Read", "2")) +
         arc_entry(riscos_file("ReadMe2", "3")) + arc_end() +
         arc_entry(riscos_file("docs2", "4")) + arc_directory("Tools") +
         arc_entry(riscos_file("x", "5")) + arc_end() + arc_end();
}

TEST(FileSteps, SelectionByName) {
  // Case is ignored, and an entry also matches when its path is a leading part of the argument:
  // "docs/readme" picks Docs/ReadMe and Docs/Read. Docs/ReadMe2 is longer than the argument and
  // docs2 differs at its fifth character, so both stay behind. TOOLS names a directory and brings
  // in what it holds.
  const CliResult x = run_cli({"-x", "s.arc", "docs/readme", "TOOLS"},
                              {.files = {{"s.arc", selection_archive()}}});
  EXPECT_EQ(x.status, 0);
  EXPECT_EQ(x.out, padded("Docs/ReadMe") + " unstored\n" + padded("Docs/Read") +
                       " unstored\n" + padded("Tools/x") + " unstored\n");
  EXPECT_EQ(x.dirs, (Dirs{"Docs", "Tools"}));
  // The three extracted files plus s.arc and settypes. The count is what shows that ReadMe2 and
  // docs2 were not written.
  EXPECT_EQ(x.files.size(), 5u);
  EXPECT_EQ(x.file("Docs/ReadMe"), "1");
  EXPECT_EQ(x.file("Docs/Read"), "2");
  EXPECT_EQ(x.file("Tools/x"), "5");
  EXPECT_EQ(x.file("settypes"), log_line("Docs.ReadMe") +
                                    log_line("Docs.Read") + log_line("Tools.x"));

  // Listing must choose the same three entries as extraction, but print the names without a result
  // and create no directories.
  const CliResult l = run_cli({"-l", "s.arc", "Docs/ReadMe", "Tools"},
                              {.files = {{"s.arc", selection_archive()}}});
  EXPECT_EQ(l.out, padded("Docs/ReadMe") + "\n" + padded("Docs/Read") + "\n" +
                       padded("Tools/x") + "\n");
  EXPECT_TRUE(l.dirs.empty());

  // A backslash stands for '/' on Windows alone; elsewhere only the
  // directory is selected.
  const CliResult b = run_cli({"-x", "s.arc", "Docs\\ReadMe"},
                              {.files = {{"s.arc", selection_archive()}}});
  if (host_has_windows_names) {
    EXPECT_EQ(b.out, padded("Docs/ReadMe") + " unstored\n" + padded("Docs/Read") +
                         " unstored\n");
    EXPECT_EQ(b.status, 0);
  } else {
    // "Docs" is a leading part of "Docs\ReadMe", so the directory entry matches, while
    // "Docs/ReadMe" and "Docs/Read" differ from the argument at the separator. With no file
    // matched the run ends with status 5 and names the argument as it was typed.
    EXPECT_EQ(b.out, "");
    EXPECT_EQ(b.status, 5);
    EXPECT_EQ(b.err, "arxtra: no entry matches \"Docs\\ReadMe\"\n");
  }
  // Holds on both kinds of host: the directory is made when its own entry matches, even if no file
  // inside it follows.
  EXPECT_EQ(b.dirs, (Dirs{"Docs"}));
}

TEST(FileSteps, ArchiveNameFallback) {
  const std::string archive = arc_entry(riscos_file("f", "f")) + arc_end();
  struct Case {
    const char* given;
    const char* present;
    int status;
    const char* err;
  };
  // A name that cannot be opened is tried again with ".arc" if its last component has at most 8
  // characters. "sub/abcdefgh" has 12 characters but 8 after the slash, so it is found;
  // "abcdefghi" has 9 and is refused although abcdefghi.arc is there. In the last row neither name
  // exists, and the message still quotes the name as given, without the suffix.
  const Case cases[] = {
      {"arc1", "arc1.arc", 0, ""},
      {"sub/abcdefgh", "sub/abcdefgh.arc", 0, ""},
      {"abcdefghi", "abcdefghi.arc", 1,
       "arxtra error: cannot open archive \"abcdefghi\": No such file or directory\n"},
      {"sub/nothing", "sub/other", 1,
       "arxtra error: cannot open archive \"sub/nothing\": No such file or directory\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.given);
    const CliResult r =
        run_cli({"-t", c.given}, {.files = {{c.present, archive}}});
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.out, c.status == 0 ? padded("f") + " OK (stored)\n" : "");
  }
}

// What is already on disk where the archive's entries go.
struct ExistingCase {
  const char* label;
  std::vector<std::string> args;
  std::string archive;
  // Receives the path of the directory the run will work in and puts the obstacle there before
  // extraction starts.
  std::function<void(const std::string&)> setup;
  // 0 when the run completes, 4 when it aborts at the obstacle, 5 when it passes over something
  // and carries on.
  int status;
  std::string out;
  std::vector<std::string> files;  // files extracted (besides archive, log)
  // The initialisers here and below let rows without a summary line or a link leave these fields
  // out.
  std::string err = "";
  bool needs_links = false;  // the setup makes a symbolic link
};

// Rows that must go on past an obstacle have a later entry ("y" or "after") whose extraction
// proves it; in the rows that abort, "after" must be missing. With -T the obstacle has to be named
// "x.fff", because the type is bits 8 to 19 of the load word and &ffffff46 gives fff. The printed
// name remains plain "x".
const ExistingCase existing_cases[] = {
    {"directory exists: its files go into it",
     {"-x", "e.arc"},
     arc_directory("d") + arc_entry(riscos_file("x", "x")) + arc_end() +
         arc_end(),
     [](const std::string& dir) { ::mkdir((dir + "/d").c_str(), 0777); },
     0,
     padded("d/x") + " unstored\n",
     {"d/x"}},
    {"directory path is a file",
     {"-x", "e.arc"},
     arc_directory("d") + arc_entry(riscos_file("x", "x")) + arc_end() +
         arc_entry(riscos_file("after", "after")) + arc_end(),
     [](const std::string& dir) {
       // An empty file is enough: what blocks the directory is the name being taken by something
       // that is not a directory.
       FILE* f = std::fopen((dir + "/d").c_str(), "w");
       std::fclose(f);
     },
     4,
     "d exists as a file... aborting\n",
     {}},
    {"directory path is a file, quiet: still aborts",
     {"-xq", "e.arc"},
     arc_directory("d") + arc_entry(riscos_file("x", "x")) + arc_end() +
         arc_entry(riscos_file("after", "after")) + arc_end(),
     [](const std::string& dir) {
       // The same obstacle as in the row above. With -q the message goes away, but status 4 and
       // the missing "after" must stay.
       FILE* f = std::fopen((dir + "/d").c_str(), "w");
       std::fclose(f);
     },
     4,
     "",
     {}},
    {"file path is a directory",
     {"-x", "e.arc"},
     arc_entry(riscos_file("x", "x")) + arc_entry(riscos_file("y", "y")) +
         arc_end(),
     [](const std::string& dir) { ::mkdir((dir + "/x").c_str(), 0777); },
     5,
     padded("x") + " exists as a directory... skipping\n" + padded("y") +
         " unstored\n",
     {"y"},
     "arxtra: 1 of 2 entries failed (1 directory in the way)\n"},
    {"file path is a directory, with the type suffix",
     {"-xT", "e.arc"},
     arc_entry(riscos_file("x", "x")) + arc_entry(riscos_file("y", "y")) +
         arc_end(),
     [](const std::string& dir) { ::mkdir((dir + "/x.fff").c_str(), 0777); },
     5,
     padded("x") + " exists as a directory... skipping\n" + padded("y") +
         " unstored\n",
     {"y.fff"},
     "arxtra: 1 of 2 entries failed (1 directory in the way)\n"},
    // A link that points at nothing where a file goes: an existing name,
    // replaced by the file itself, never written through.
    {"dangling link where a file goes",
     {"-xf", "e.arc"},
     arc_entry(riscos_file("d", "d")) + arc_entry(riscos_file("y", "y")) +
         arc_end(),
     [](const std::string& dir) {
       // The target lies above the working directory, so data written through the link would land
       // outside it, where the check that r.outside is empty would notice.
       ASSERT_EQ(::symlink("../../escaped", (dir + "/d").c_str()), 0);
     },
     0,
     padded("d") + " unstored\n" + padded("y") + " unstored\n",
     {"d", "y"},
     "",
     true},
    // A dangling symbolic link where a directory goes: never followed and
    // never replaced; the directory and all inside it are passed over, and
    // the run is incomplete.
    {"dangling link where a directory goes",
     {"-x", "e.arc"},
     arc_directory("d") + arc_entry(riscos_file("x", "x")) + arc_end() +
         arc_entry(riscos_file("after", "after")) + arc_end(),
     [](const std::string& dir) {
       // This target is inside the working directory, so following the link would create "nowhere"
       // there; the test looks for that name after each row. The skipped directory sets status 5
       // without adding a summary to stderr.
       ASSERT_EQ(::symlink("nowhere", (dir + "/d").c_str()), 0);
     },
     5,
     "d                              is a link or special file, not a "
     "directory... skipping\n" +
         padded("after") + " unstored\n",
     {"after"},
     "",
     true},
    {"dangling link where a directory goes, quiet",
     {"-xq", "e.arc"},
     arc_directory("d") + arc_entry(riscos_file("x", "x")) + arc_end() +
         arc_entry(riscos_file("after", "after")) + arc_end(),
     [](const std::string& dir) {
       // With -q nothing is printed on either stream, so status 5 is the only sign that part of
       // the archive was passed over.
       ASSERT_EQ(::symlink("nowhere", (dir + "/d").c_str()), 0);
     },
     5,
     "",
     {"after"},
     "",
     true},
    {"directory in a directory passed over prints nothing",
     {"-x", "e.arc"},
     arc_directory("d") + arc_directory("e") +
         arc_entry(riscos_file("x", "x")) + arc_end() + arc_end() +
         arc_entry(riscos_file("after", "after")) + arc_end(),
     [](const std::string& dir) {
       // Skipping d must also take in the nested e and both end markers. If the skip ended at e's
       // marker, the rest of d would be treated as top-level entries; one message for d covers
       // everything below it.
       ASSERT_EQ(::symlink("nowhere", (dir + "/d").c_str()), 0);
     },
     5,
     "d                              is a link or special file, not a "
     "directory... skipping\n" +
         padded("after") + " unstored\n",
     {"after"},
     "",
     true},
};

TEST(FileSteps, WhatIsAlreadyThere) {
  for (const ExistingCase& c : existing_cases) {
    SCOPED_TRACE(c.label);
    // Leaves out just this row; a GTEST_SKIP here would end the test and drop the rows after it.
    if (c.needs_links && skip_row_unless_linux("symbolic links")) {
      continue;
    }
    const CliResult r =
        run_cli(c.args, {.files = {{"e.arc", c.archive}}, .setup = c.setup});
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err);
    size_t extracted = 0;
    // Counts what the run itself wrote, leaving out the archive and the log. "d" counts only if
    // the row lists it: in the "directory path is a file" rows it belongs to the setup and the
    // total is 0, while in the row where a file replaces the link it is output and the total is 2.
    for (const auto& [path, info] : r.files) {
      // "d" may be the setup's own file.
      extracted += path != "e.arc" && path != "settypes" &&
                   (path != "d" || std::count(c.files.begin(), c.files.end(), "d") != 0);
    }
    // Together with the has_file checks below, an equal count means the listed files are there and
    // no others, such as a leftover temporary file.
    EXPECT_EQ(extracted, c.files.size());
    for (const std::string& f : c.files) {
      EXPECT_TRUE(r.has_file(f)) << f;
    }
    EXPECT_TRUE(r.outside.empty());
    // A link standing where a directory goes survives the run, and one standing where a file goes
    // is replaced, so both one and none are accepted here.
    EXPECT_LE(r.links.size(), 1u);
    for (const std::string& link : r.links) {
      EXPECT_EQ(link, "d");  // the one made by the setup
    }
    EXPECT_FALSE(r.has_file("nowhere"));
  }
}

// Root writes into read-only directories, so this case needs an ordinary
// user; it is skipped where the check below shows otherwise.
TEST(FileSteps, ReadOnlyParent) {
  const std::string archive = arc_directory("ro") + arc_directory("sub") +
                              arc_entry(riscos_file("x", "x")) + arc_end() +
                              arc_end() + arc_end();
  // The mode given to mkdir is reduced by the umask; the chmod that follows sets exactly 0555.
  auto read_only = [](const std::string& dir) {
    ::mkdir((dir + "/ro").c_str(), 0555);
    ::chmod((dir + "/ro").c_str(), 0555);
  };
  {
    // Finds out by trying, not by looking at the user id: a directory is made inside a 0555
    // directory, and success means that permissions do not hold this user back.
    const char* tmp = std::getenv("TMPDIR");
    std::string probe = std::string(tmp ? tmp : "/tmp") + "/arxtra-ro-XXXXXX";
    // mkdtemp writes the final name over the X characters, so it needs the string's own buffer,
    // and probe then holds the real path.
    ASSERT_NE(::mkdtemp(probe.data()), nullptr);
    ::chmod(probe.c_str(), 0555);
    // The result is kept before the clean-up. The inner directory has to go first, since rmdir
    // refuses a directory that is not empty; where the mkdir failed, that first rmdir simply fails
    // too.
    const bool writable = ::mkdir((probe + "/x").c_str(), 0777) == 0;
    ::rmdir((probe + "/x").c_str());
    ::rmdir(probe.c_str());
    if (writable) {
      GTEST_SKIP() << "read-only directories do not stop this user";
    }
  }
  const CliResult r = run_cli(
      {"-x", "r.arc"}, {.files = {{"r.arc", archive}}, .setup = read_only});
  EXPECT_EQ(r.status, 4);
  EXPECT_EQ(r.out, "error making ro/sub... aborting\n");
  const CliResult q = run_cli(
      {"-xq", "r.arc"}, {.files = {{"r.arc", archive}}, .setup = read_only});
  // Here -q changes the outcome and not just the output: a directory that cannot be made gives 5
  // where the plain run stops with 4. In the table above, a file in the directory's place gives 4
  // either way.
  EXPECT_EQ(q.status, 5);
  EXPECT_EQ(q.out, "");
  EXPECT_EQ(q.dirs, (Dirs{"ro"}));
}

// A full disk: the write error ends the entry's line, the file that stood
// there keeps its bytes, nothing of the entry is left (no temporary file
// either), the file is not logged, and the run goes on.
// A file that stands read-only where an entry goes: Linux replaces it as
// any other (the rename needs only the directory's permission); Windows
// does not, so the entry is reported as not written, with the system's
// reason, and the file stays.
TEST(FileSteps, ReadOnlyFileInTheWay) {
  const std::string archive =
      arc_entry(riscos_file("p", "new")) + arc_entry(riscos_file("b", "b")) +
      arc_end();
  const CliResult r = run_cli(
      {"-xf", "e.arc"},
      {.files = {{"e.arc", archive}, {"p", "old"}},
       .setup = [](const std::string& dir) {
         // Takes away write permission on the file but leaves the directory writable, which is the
         // difference the two branches below depend on.
         ASSERT_EQ(::chmod((dir + "/p").c_str(), 0444), 0);
       }});
  if (host_has_windows_names) {
    EXPECT_EQ(r.status, 5);
    EXPECT_EQ(r.out, padded("p") + " error writing file: Permission denied\n" +
                         padded("b") + " unstored\n");
    EXPECT_EQ(r.err,
              "arxtra: 1 of 2 entries failed (1 could not be created or "
              "written)\n");
    EXPECT_EQ(r.file("p"), "old");
    // p was not written, so it must not be logged either; a line for it would apply the entry's
    // type to the old file.
    EXPECT_EQ(r.file("settypes"), log_line("b"));
  } else {
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, padded("p") + " unstored\n" + padded("b") + " unstored\n");
    EXPECT_EQ(r.file("p"), "new");
  }
  EXPECT_EQ(r.file("b"), "b");
  EXPECT_TRUE(r.outside.empty());
}

TEST(FileSteps, WriteError) {
  SKIP_UNLESS_LINUX("LD_PRELOAD fault injection");
  // The two bodies of 100000 bytes are larger than the 65536 passed to full_disk_env, and b is a
  // single byte. b comes last to show that the run continues after two failures.
  const std::string archive =
      arc_entry(riscos_file("full", std::string(100000, 'f'))) +
      arc_entry(riscos_file("new", std::string(100000, 'n'))) +
      arc_entry(riscos_file("b", "b")) + arc_end();
  // "full" already exists and "new" does not, so one run covers both keeping an old file and
  // leaving nothing behind.
  const std::map<std::string, std::string> files = {{"w.arc", archive},
                                                    {"full", "good copy"}};
  const CliResult f =
      run_cli({"-xf", "w.arc"}, {.files = files, .env = full_disk_env(65536)});
  EXPECT_EQ(f.status, 5);
  EXPECT_EQ(f.err,
            "arxtra: 2 of 3 entries failed (2 could not be created or written)\n");
  EXPECT_EQ(f.out, padded("full") + " error writing file: No space left on device\n" + padded("new") +
                       " error writing file: No space left on device\n" + padded("b") + " unstored\n");
  EXPECT_EQ(f.file("settypes"), log_line("b"));
  EXPECT_EQ(f.file("full"), "good copy");
  // Neither "new" nor a temporary file may be among them, which the count shows without knowing a
  // temporary file's name.
  EXPECT_EQ(f.files.size(), 4u);  // archive, log, full, b

  // Without -f the user is asked, and one "y" is enough because "new" does not exist yet. Agreeing
  // to the overwrite must not cost the old copy when the write then fails.
  const CliResult y = run_cli(
      {"-x", "w.arc"},
      {.stdin_bytes = "y\n", .files = files, .env = full_disk_env(65536)});
  EXPECT_EQ(y.out, padded("full") + " error writing file: No space left on device\n" + padded("new") +
                       " error writing file: No space left on device\n" + padded("b") + " unstored\n");
  // 49 is the length of the question, counting the newline before it and the space after it. What
  // follows on stderr is not compared.
  EXPECT_EQ(y.err.substr(0, 49),
            "\n\"full\" exists, overwrite ? (Yes/No/All/Rename): ");
  EXPECT_EQ(y.file("settypes"), log_line("b"));
  EXPECT_EQ(y.file("full"), "good copy");
  EXPECT_EQ(y.files.size(), 4u);
}

// A RISC OS entry with chosen load, date and time words; whatever else riscos_file sets stays as
// it is.
ArcEntry stamped(uint32_t load, uint16_t date, uint16_t time) {
  ArcEntry e = riscos_file("f", "data");
  e.load = load;
  e.date = date;
  e.time = time;
  return e;
}

// A plain ARC entry, as an MS-DOS archiver writes it: noon 1 Jan 1994.
ArcEntry dos_file() {
  // Type 2 without the 0x80 bit, so there is no load address to consult. The date 0x1C21 is 14 <<
  // 9 | 1 << 5 | 1, with years counted from 1980, and the time 0x6000 is 12 << 11.
  return ArcEntry{.comptype = 2, .name = "f", .data = "data", .date = 0x1C21,
                  .time = 0x6000};
}

struct StampCase {
  const char* label;
  // Options only; the test appends the archive name.
  std::vector<std::string> args;
  ArcEntry entry;
  std::vector<std::string> env;
  time_t want;  // 0: not stamped, the file keeps the time it was written
};

// Rows without a TZ setting expect UTC. CET is an hour ahead, so noon there is 3600 seconds
// earlier: 757425600 becomes 757422000. 0x1CE1 is 1 July, when CEST is two hours ahead, so noon is
// 10:00 UTC. A load address is date-stamped when its top twelve bits are all set, which puts the
// limit between 0xFFEFFFFF and 0xFFF00000.
const StampCase stamp_cases[] = {
    {"noon 1 Jan 1994", {"-x"}, riscos_file("f", "data"), {}, 757425600},
    {"TZ decides",
     {"-x"},
     riscos_file("f", "data"),
     {"TZ=CET-1CEST,M3.5.0,M10.5.0/3"},
     757422000},
    {"summer time from the date",
     {"-x"},
     stamped(0xFFFFFF46, 0x1CE1, 0x6000),
     {"TZ=CET-1CEST,M3.5.0,M10.5.0/3"},
     773056800},
    {"62 seconds", {"-x"}, stamped(0xFFFFFF46, 0x1C21, 0x601F), {}, 757425662},
    {"lowest date-stamped load",
     {"-x"},
     stamped(0xFFF00000, 0x1C21, 0x6000),
     {},
     757425600},
    {"load one below", {"-x"}, stamped(0xFFEFFFFF, 0x1C21, 0x6000), {}, 0},
    // An MS-DOS entry carries its date as well, in local time.
    {"no RISC OS information", {"-x"}, dos_file(), {}, 757425600},
    {"no RISC OS information, TZ decides",
     {"-x"},
     dos_file(),
     {"TZ=CET-1CEST,M3.5.0,M10.5.0/3"},
     757422000},
    {"no RISC OS information, in summer",
     {"-x"},
     ArcEntry{.comptype = 2, .name = "f", .data = "data", .date = 0x1CE1,
              .time = 0x6000},
     {"TZ=CET-1CEST,M3.5.0,M10.5.0/3"},
     773056800},
    {"no RISC OS information, stamping off", {"-xs"}, dos_file(), {}, 0},
    {"stamping off", {"-xs"}, riscos_file("f", "data"), {}, 0},
};

TEST(FileSteps, Stamping) {
  for (const StampCase& c : stamp_cases) {
    SCOPED_TRACE(c.label);
    std::vector<std::string> args = c.args;
    args.push_back("s.arc");
    // Taken before the run, so a file that was not stamped has a time at or after it, while a
    // stamp from 1994 would fall far below.
    const time_t before = std::time(nullptr);
    const CliResult r = run_cli(
        args,
        {.files = {{"s.arc", arc_entry(c.entry) + arc_end()}}, .env = c.env});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, padded("f") + " unstored\n");
    // Must be fatal, because files.at() throws if the name is missing.
    ASSERT_TRUE(r.has_file("f"));
    const FileInfo& f = r.files.at("f");
    if (c.want == 0) {
      EXPECT_GE(f.mtime, before);
    } else {
      EXPECT_EQ(f.mtime, c.want);
      EXPECT_EQ(f.atime, c.want);
    }
  }
}

// An archive made by an MS-DOS archiver: every file carries the archive's
// date, read in the local time zone, and the log gets no line of zeros.
TEST(FileSteps, MsDosArchiveIsStampedAndNotLogged) {
  struct Zone {
    const char* tz;
    time_t want;  // 22 Dec 2026 12:23:44 local time
  };
  // The date is in winter, so CET is one hour ahead of UTC and the second value is 3600 less than
  // the first.
  for (const Zone& z : {Zone{"TZ=UTC", 1797942224},
                        Zone{"TZ=CET-1CEST,M3.5.0,M10.5.0/3", 1797938624}}) {
    SCOPED_TRACE(z.tz);
    const CliResult r = run_cli(
        {"-x", "mixed.arc"},
        {.files = {{"mixed.arc", read_test_data("corpus_arc/mixed.arc")}},
         .env = {z.tz}});
    EXPECT_EQ(r.status, 0) << r.err;
    for (const char* n : {"empty.txt", "marker90.bin", "random.bin",
                          "readme.txt", "runs.dat", "zeros.bin"}) {
      ASSERT_TRUE(r.has_file(n)) << n;
      EXPECT_EQ(r.files.at(n).mtime, z.want) << n;
    }
    // These entries have no load, execution or attribute words to restore, so the log has nothing
    // to say about them.
    EXPECT_EQ(r.file("settypes"), "");
  }
}

TEST(FileSteps, DirectoriesAreNeverStamped) {
  const time_t before = std::time(nullptr);
  // e is empty and x follows it inside d, so the test covers a directory with contents and one
  // without.
  const std::string archive = arc_directory("d") + arc_directory("e") +
                              arc_end() + arc_entry(riscos_file("x", "x")) +
                              arc_end() + arc_end();
  const CliResult r = run_cli({"-x", "d.arc"}, {.files = {{"d.arc", archive}}});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, padded("d/x") + " unstored\n");
  // Shows that stamping was on in this run; otherwise the directory checks below would pass for
  // the wrong reason.
  EXPECT_EQ(r.files.at("d/x").mtime, 757425600);
  ASSERT_EQ(r.dirs, (Dirs{"d", "d/e"}));
  EXPECT_GE(r.dir_mtimes.at("d"), before);
  EXPECT_GE(r.dir_mtimes.at("d/e"), before);
}

}  // namespace
