// --to-zip and --from-hostfs on the command line: the options it does not
// combine with, the Zip's entries for ARC-format and ArcFS archives (read
// back by Python's zipfile), failed entries left out, what stands at the
// Zip's name (a file asked about or forced, a link, directory or FIFO
// refused), and a HostFS directory packed with its types, its links and
// FIFOs passed over and the Zip inside it left out.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "support/archive_builder.h"
#include "support/cli_runner.h"
#include "support/linux_only.h"
#include "support/riscos_kinds.h"
#include "support/zip_check.h"

namespace {

// zipfile's lines for a Zip's bytes.
std::vector<std::string> zip_lines(const std::string& bytes) {
  // zipfile_lines works on a path, so the bytes go through a file of their own in a new scratch
  // directory. The file has to be removed before the rmdir below, which takes only an empty
  // directory.
  const std::string dir = make_scratch_dir("arxtra-zipcheck");
  const std::string path = dir + "/z.zip";
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) {
    // One line stands for the failure: the callers assert the number of lines first and print
    // lines[0], so this text shows up in the failed test's message.
    return {"error: cannot write"};
  }
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
  std::vector<std::string> lines = zipfile_lines(path);
  std::remove(path.c_str());
  ::rmdir(dir.c_str());
  return lines;
}

// The lines without their "date=... " and "mode=... " parts and the
// timestamp field (what the host's clock and zone decide).
std::vector<std::string> without_times(std::vector<std::string> lines) {
  // Each key starts with the blank before its field, so erasing from there up to the next blank
  // leaves single blanks between the other fields: "plain sys=3 m=0 date=2000-01-01 00:00:00
  // size=22" becomes "plain sys=3 m=0 size=22". A line without the field, such as the closing
  // "entries=" line, stays as it is.
  for (std::string& l : lines) {
    for (const char* key : {" date=", " mode=", " x5455="}) {
      const size_t at = l.find(key);
      if (at == std::string::npos) {
        continue;
      }
      // A field that ends its line has no blank after it; find then gives npos and the erase takes
      // the rest of the line.
      size_t end = l.find(' ', at + std::string(key).size());
      if (std::string(key) == " date=") {
        end = l.find(' ', end + 1);  // the date and the time
      }
      l.erase(at, end - at);
    }
  }
  return lines;
}

// Exactly `n` bytes: the sentence is repeated until there are enough and the surplus is cut off,
// so the last line may stop in mid-word. The repetition gives a compressor something to work on.
std::string text_of(size_t n) {
  std::string s;
  while (s.size() < n) {
    s += "Lines of text, as a RISC OS application's files hold them.\n";
  }
  s.resize(n);
  return s;
}

// The first arc_end closes App and the second ends the archive, so "plain" stands at the root. Its
// method 2 lacks the 0x80 bit and so carries no load, exec or attributes, while the two files in
// App have types &FEB and &FFD. "a/b" is one RISC OS leaf name, not a path.
const std::string app_archive =
    arc_directory("App") + arc_entry(riscos_file("!Run", "Run <Obey$Dir>", 0xFEB)) +
    arc_entry(riscos_file("a/b", "slash", 0xFFD)) + arc_end() +
    arc_entry({.comptype = 2, .name = "plain", .data = "no RISC OS information"}) +
    arc_end();

// Every case must stop before anything is written: the exact message, status 1, and a.arc as the
// one file in the directory afterwards.
TEST(ToZip, OptionsItDoesNotTake) {
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  // The messages do not echo the command line: --to-zip is named first even where -l came before
  // it, -dd is reported as -d and --extract as -x. An empty value after "=" and a missing value
  // give the same text.
  const Case cases[] = {
      {{"--to-zip", "o.zip", "-x", "a.arc"}, "options --to-zip and -x cannot be used together"},
      {{"--to-zip", "o.zip", "-t", "a.arc"}, "options --to-zip and -t cannot be used together"},
      {{"-l", "--to-zip", "o.zip", "a.arc"}, "options --to-zip and -l cannot be used together"},
      {{"--to-zip", "o.zip", "-p", "a.arc"}, "options --to-zip and -p cannot be used together"},
      {{"--to-zip", "o.zip", "-dd", "a.arc"}, "options --to-zip and -d cannot be used together"},
      {{"--to-zip", "o.zip", "--json", "a.arc"}, "--json needs -l or -t"},
      {{"--from-hostfs", "d"}, "--from-hostfs needs --to-zip"},
      {{"--to-zip", "o.zip", "--from-hostfs", "d", "a.arc"},
       "--from-hostfs packs a directory: no archive name after it"},
      {{"--to-zip="}, "option '--to-zip' needs a file name"},
      {{"--to-zip"}, "option '--to-zip' needs a file name"},
      {{"--to-zip", "o.zip", "--extract", "a.arc"},
       "options --to-zip and -x cannot be used together"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.err);
    const CliResult r = run_cli(c.args, {.files = {{"a.arc", app_archive}}});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "arxtra error: " + c.err + "\n");
    EXPECT_FALSE(r.has_file("o.zip"));
    EXPECT_EQ(r.files.size(), 1u);
  }
}

TEST(ToZip, ArchivesBecomeZipsWithRiscosTypes) {
  SKIP_UNLESS_LINUX("Python's zipfile run from the tests");
  const std::string run_file = "Run <Obey$Dir>";
  const CliResult r = run_cli({"--to-zip", "out.zip", "a.arc"},
                              {.files = {{"a.arc", app_archive}}});
  EXPECT_EQ(r.status, 0) << r.err;
  // Three lines for four Zip entries: reading an archive, the directory App gets no line of its
  // own, although the Zip holds it as "App/".
  EXPECT_EQ(r.out, padded("App/!Run") + " zipped\n" + padded("App/a.b") +
                       " zipped\n" + padded("plain") + " zipped\n");
  EXPECT_EQ(r.files.size(), 2u) << "the archive and the Zip alone";
  const std::vector<std::string> lines = without_times(zip_lines(r.file("out.zip")));
  // Four entries and the closing count. This is an ASSERT because the checks below index up to
  // lines[4], which a shorter list would not have.
  ASSERT_EQ(lines.size(), 5u) << lines[0];
  // Host system 13 is the Zip format's number for RISC OS and 3 the one for Unix; an entry is
  // marked 13 when it carries the RISC OS extra field, x4341 in these lines.
  EXPECT_EQ(lines[0].substr(0, 16), "App/ sys=13 m=0 ");
  EXPECT_NE(lines[0].find("x4341=41524330"), std::string::npos) << lines[0];
  EXPECT_EQ(lines[1].substr(0, 21), "App/!Run sys=13 m=0 x");
  // After the field's first four bytes comes the load address, low byte first: 46 eb ff ff is
  // &FFFFEB46. The top twelve bits FFF mark a typed file, the next twelve are the type &FEB, and
  // the low byte 46 belongs to the time stamp.
  EXPECT_NE(lines[1].find(" x4341=4152433046ebffff"), std::string::npos) << lines[1];
  EXPECT_EQ(lines[2].substr(0, 20), "App/a.b sys=13 m=0 x") << "RISC OS '/' as '.'";
  // The whole line can be compared here: the fields that depend on the clock are gone, and the 22
  // bytes of "no RISC OS information" fix the size and the CRC.
  EXPECT_EQ(lines[3], "plain sys=3 m=0 size=22 crc=13a6c382")
      << "no extra field, made by Unix";
  EXPECT_EQ(lines[4], "entries=4");

  // --hostfs: the HostFS names, no extra field.
  const CliResult h = run_cli({"--to-zip", "out.zip", "--hostfs", "a.arc"},
                              {.files = {{"a.arc", app_archive}}});
  EXPECT_EQ(h.status, 0) << h.err;
  const std::vector<std::string> hl = without_times(zip_lines(h.file("out.zip")));
  ASSERT_EQ(hl.size(), 5u) << hl[0];
  EXPECT_EQ(hl[0], "App/ sys=3 m=0 size=0 crc=00000000");
  // The "si" of "size=" straight after "m=0 " is the check that no extra field is there:
  // without_times has taken out the date, mode and x5455 parts, so an x4341 field would be the
  // next thing in the line.
  EXPECT_EQ(hl[1].substr(0, 25), "App/!Run,feb sys=3 m=0 si");
  EXPECT_EQ(hl[2].substr(0, 24), "App/a.b,ffd sys=3 m=0 si");
}

// Times are not stripped in this test: they come from the catalogue, not from the host's clock,
// and run_program sets TZ to UTC, so the dates come out the same on any machine.
TEST(ToZip, ArcfsArchivesKeepLoadExecAndAttributes) {
  SKIP_UNLESS_LINUX("Python's zipfile run from the tests");
  ArcfsEntry dir;
  dir.name = "Dir";
  dir.directory = true;
  dir.load = 0xFFFDDC49;
  dir.exec = arcfs_exec_2000;
  dir.attr = 0x13;
  ArcfsEntry typed = arcfs_file("Typed", "typed bytes");
  typed.attr = 0x33;
  ArcfsEntry untyped;
  untyped.name = "Code";
  untyped.data = "code";
  // The top twelve bits are not FFF, so this is a plain load address: the entry has neither a file
  // type nor a time stamp.
  untyped.load = 0x00008000;
  untyped.exec = 0x00008010;
  untyped.attr = 0x0B;
  ArcfsEntry end;
  end.object_type = 0;
  // The order matters: `end` closes Dir, so Typed lies inside it and Code, coming after, at the
  // root.
  const std::string afs = build_arcfs({dir, typed, end, untyped});
  const CliResult r = run_cli({"--to-zip", "out.zip", "a.afs"}, {.files = {{"a.afs", afs}}});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  const std::vector<std::string> lines = zip_lines(r.file("out.zip"));
  ASSERT_EQ(lines.size(), 4u) << lines[0];
  EXPECT_EQ(lines[0].substr(0, 15), "Dir/ sys=3 m=0 ")
      << "a directory carries no RISC OS information in a listing either";
  EXPECT_EQ(lines[0].find("x4341"), std::string::npos) << lines[0];
  EXPECT_EQ(lines[1].substr(0, 64),
            "Dir/Typed sys=13 m=0 date=2000-01-01 00:00:00 mode=100666 x5455=")
      << "2000-01-01, its RISC OS time stamp: " << lines[1];
  // Load, exec and attributes as little-endian words: &FFFFFF49 gives 49ffffff, &7947C800 gives
  // 00c84779 and &33 gives 33000000. They must arrive unchanged from the catalogue.
  EXPECT_NE(lines[1].find("x4341=41524330" "49ffffff" "00c84779" "33000000"),
            std::string::npos) << lines[1];
  // A date field of zero reads as year 1980, month 0, day 0. That is what an entry without a time
  // stamp gets, rather than the current time.
  EXPECT_NE(lines[2].find("Code sys=13 m=0 date=1980-00-00 00:00:00"), std::string::npos)
      << "no date: " << lines[2];
  EXPECT_NE(lines[2].find("x4341=41524330" "00800000" "10800000" "0b000000"),
            std::string::npos) << lines[2];
}

// Two kinds of failure stand between two good entries: a CRC that does not match, and a method, 22
// with the 0x80 bit, that cannot be expanded. "Last" shows that the run goes on after both; the
// status is 5 all the same.
TEST(ToZip, FailedEntriesAreLeftOut) {
  SKIP_UNLESS_LINUX("Python's zipfile run from the tests");
  ArcEntry bad = riscos_file("Bad", "bytes whose CRC is wrong");
  bad.crc = 0x1234;
  const std::string arc = arc_entry(riscos_file("Good", "good")) + arc_entry(bad) +
                          arc_entry({.comptype = 0x82 + 20, .name = "Odd", .data = "?"}) +
                          arc_entry(riscos_file("Last", "last")) + arc_end();
  const CliResult r = run_cli({"--to-zip", "out.zip", "a.arc"}, {.files = {{"a.arc", arc}}});
  EXPECT_EQ(r.status, 5);
  const std::vector<std::string> out = lines_of(r.out);
  // One line for each entry, failed ones included, while the Zip's listing below has two entries
  // and the count.
  ASSERT_EQ(out.size(), 4u) << r.out;
  EXPECT_EQ(out[0], padded("Good") + " zipped");
  EXPECT_NE(out[1].find("CRC"), std::string::npos) << out[1];
  EXPECT_EQ(out[3], padded("Last") + " zipped");
  const std::vector<std::string> lines = zip_lines(r.file("out.zip"));
  ASSERT_EQ(lines.size(), 3u) << lines[0];
  EXPECT_EQ(lines[0].substr(0, 5), "Good ");
  EXPECT_EQ(lines[1].substr(0, 5), "Last ");
}

// Two entries of one name: the later goes into the Zip as name~2, as
// extraction writes it, and its line says so; a failed entry takes no name.
TEST(ToZip, RepeatedNamesAreKeptApart) {
  SKIP_UNLESS_LINUX("Python's zipfile run from the tests");
  ArcEntry bad = riscos_file("a", "bad");
  bad.crc = 0x1234;
  // The damaged "a" comes first on purpose. Had it claimed the name, the entry holding "1" would
  // be written as a~2 and the one holding "2" under yet another name.
  const std::string arc = arc_entry(bad) + arc_entry(riscos_file("a", "1")) +
                          arc_entry(riscos_file("a", "2")) + arc_end();
  const CliResult r = run_cli({"--to-zip", "out.zip", "a.arc"}, {.files = {{"a.arc", arc}}});
  EXPECT_EQ(r.status, 5);
  const std::vector<std::string> out = lines_of(r.out);
  ASSERT_EQ(out.size(), 3u) << r.out;
  EXPECT_EQ(out[1], padded("a") + " zipped");
  EXPECT_EQ(out[2], padded("a") + " zipped as a~2 (its name was taken earlier in this run)");
  const std::vector<std::string> lines = zip_lines(r.file("out.zip"));
  ASSERT_EQ(lines.size(), 3u) << lines[0];
  // The blank belongs to the check: it ends the name, so "a~2" would not match here.
  EXPECT_EQ(lines[0].substr(0, 2), "a ");
  EXPECT_EQ(lines[1].substr(0, 4), "a~2 ");
}

// The question is answered through standard input, so `answers` decides the outcome unless -f is
// given. A refusal is a normal end with status 0, but input that ends without an answer gives 5;
// in both cases the old bytes stay.
TEST(ToZip, WhatStandsAtTheZipsName) {
  const std::string old_zip = "what stood there";
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string answers;
    bool replaced;
    int status;
  };
  const Case cases[] = {
      {"declined", {"--to-zip", "o.zip", "a.arc"}, "n\n", false, 0},
      // Input that is no terminal, at its end: nobody can answer.
      {"end of input", {"--to-zip", "o.zip", "a.arc"}, "", false, 5},
      {"accepted", {"--to-zip", "o.zip", "a.arc"}, "y\n", true, 0},
      {"forced", {"-f", "--to-zip", "o.zip", "a.arc"}, "", true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const CliResult r = run_cli(c.args, {.stdin_bytes = c.answers,
                                         .files = {{"a.arc", app_archive}, {"o.zip", old_zip}}});
    EXPECT_EQ(r.status, c.status) << r.err;
    // Replacement is judged by content alone: anything other than the old bytes counts as a new
    // Zip.
    EXPECT_EQ(r.file("o.zip") != old_zip, c.replaced);
    EXPECT_EQ(r.files.size(), 2u) << "no temporary file left";
    if (!c.args[0].starts_with("-f")) {
      // Standard output is no terminal: the question is on standard error.
      EXPECT_NE(r.err.find("\"o.zip\" exists, overwrite ?"), std::string::npos) << r.err;
    }
  }
  // The archive itself is never replaced.
  const CliResult self = run_cli({"-f", "--to-zip", "a.arc", "a.arc"},
                                 {.files = {{"a.arc", app_archive}}});
  // Refused even with -f, which answers for overwriting other files; writing the Zip over its own
  // source would destroy the archive still being read.
  EXPECT_EQ(self.status, 1);
  EXPECT_EQ(self.err, "arxtra error: cannot write the Zip 'a.arc': it is the archive being read\n");
  EXPECT_EQ(self.file("a.arc"), app_archive);
}

TEST(ToZip, LinksDirectoriesAndFifosAtTheNameAreRefused) {
  SKIP_UNLESS_LINUX("symbolic links and FIFOs");
  struct Case {
    const char* name;
    // The setups return void because ASSERT_EQ leaves its function with a plain return, which a
    // function with a result would not compile with.
    std::function<void(const std::string&)> setup;
    std::string why;
  };
  // The link points to "target", a file that exists, so a program that followed it would overwrite
  // that file. The check on its content below would show this.
  const Case cases[] = {
      {"link to a file",
       [](const std::string& d) { ASSERT_EQ(::symlink("target", (d + "/o.zip").c_str()), 0); },
       "a symbolic link stands there"},
      {"directory",
       [](const std::string& d) { ASSERT_EQ(::mkdir((d + "/o.zip").c_str(), 0755), 0); },
       "a directory stands there"},
      {"FIFO",
       [](const std::string& d) { ASSERT_EQ(::mkfifo((d + "/o.zip").c_str(), 0644), 0); },
       "a FIFO, socket or device stands there"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Both sources of a Zip, an archive and a directory, must refuse the name with the same words,
    // and -f must not get past it.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"-f", "--to-zip", "o.zip", "a.arc"},
          std::vector<std::string>{"-f", "--to-zip", "o.zip", "--from-hostfs", "t"}}) {
      const CliResult r = run_cli(args, {.files = {{"a.arc", app_archive}, {"target", "t"},
                                                   {"t/f", "f"}},
                                         .setup = c.setup});
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(r.err, "arxtra error: cannot write the Zip 'o.zip': " + c.why + "\n");
      EXPECT_EQ(r.file("target"), "t");
      // The three are a.arc, target and t/f. The link, directory or FIFO is not counted, since
      // collect_tree files those under links, dirs and specials.
      EXPECT_EQ(r.files.size(), 3u) << "nothing made";
    }
  }
}

// A signal while the Zip is written leaves what stood at its name, and no
// temporary file.
TEST(ToZip, SignalLeavesNoHalfWrittenZip) {
  SKIP_UNLESS_LINUX("signals raised by LD_PRELOAD fault injection");
  // 8 MiB of noise that hardly compresses, so the Zip grows far beyond the 1 << 20 given to
  // signal_at_write_env and the signal falls in the middle of the writing.
  std::string noise(8 << 20, '\0');
  uint32_t seed = 7;
  for (char& c : noise) {
    seed = seed * 1103515245u + 12345u;
    // The low bits of such a generator repeat after short periods, so the byte is taken from bits
    // 23 to 30. The fixed seed makes the same archive on each run.
    c = static_cast<char>(seed >> 23);
  }
  const std::string archive = arc_entry(riscos_file("noise", noise)) + arc_end();
  for (int sig : {SIGINT, SIGTERM}) {
    for (bool existing : {true, false}) {
      SCOPED_TRACE(std::to_string(sig) + (existing ? " over a Zip" : " new"));
      std::map<std::string, std::string> files = {{"a.arc", archive}};
      if (existing) {
        files["out.zip"] = "the old Zip";
      }
      const CliResult r = run_cli({"-f", "--to-zip", "out.zip", "a.arc"},
                                  {.files = files,
                                   .env = signal_at_write_env(sig, 1 << 20),
                                   .timeout_seconds = 20});
      // run_program sets a status only for a child that exits by itself. A program that cleaned up
      // and then called exit would show a number here; it has to end by the signal itself.
      EXPECT_EQ(r.status, -1) << "ended by the signal";
      // One file in the new case and two in the other, just as before the run.
      EXPECT_EQ(r.files.size(), files.size()) << "no temporary file left";
      EXPECT_EQ(r.has_file("out.zip"), existing);
      if (existing) {
        EXPECT_EQ(r.file("out.zip"), "the old Zip");
      }
    }
  }
}

TEST(FromHostfs, PacksTypesAddressesAndNames) {
  SKIP_UNLESS_LINUX("symbolic links, FIFOs and Python's zipfile");
  // The Zip is written inside the directory being packed, and one already stands there, so the
  // walk meets its own output and has to pass over it. -f keeps the old one from raising the
  // question.
  const CliResult r = run_cli(
      {"-f", "--to-zip", "t/out.zip", "--from-hostfs", "t"},
      {.files = {{"t/App/!Run,feb", "run"},
                 {"t/App/Code,8000-801c", "code"},
                 {"t/App/What#$^ now.c,FFD", "mapped"},
                 {"t/Plain", "text"},
                 {"t/notype,12", "not a suffix"},
                 {"t/out.zip", "an old Zip"}},
       .setup = [](const std::string& d) {
         ASSERT_EQ(::symlink("/etc/passwd", (d + "/t/link").c_str()), 0);
         ASSERT_EQ(::mkfifo((d + "/t/fifo").c_str(), 0644), 0);
       }});
  EXPECT_EQ(r.status, 0) << r.err;
  // The order is that of the names' bytes, so capitals come before small letters: App and Plain,
  // then fifo, link, notype and out.zip. The lines show the host's names with their suffixes,
  // while the Zip's entries are checked below without them.
  EXPECT_EQ(r.out, padded("App") + " zipped\n" +
                       padded("App/!Run,feb") + " zipped\n" +
                       padded("App/Code,8000-801c") + " zipped\n" +
                       padded("App/What#$^ now.c,FFD") + " zipped\n" +
                       padded("Plain") + " zipped\n" +
                       padded("fifo") + " is a FIFO, socket or device... passed over\n" +
                       padded("link") + " is a symbolic link... passed over\n" +
                       padded("notype,12") + " zipped\n" +
                       padded("out.zip") + " is the Zip being written... passed over\n");
  const std::vector<std::string> lines = without_times(zip_lines(r.file("t/out.zip")));
  // Six entries and the count: the FIFO, the link and the Zip itself leave no entry.
  ASSERT_EQ(lines.size(), 7u) << lines[0];
  // The field's data as 40 hex digits, eight for each of five words: the leading four bytes, load
  // at 8, exec at 16, attributes at 24 and a last word of zeros at 32. An empty string when the
  // line has no such field.
  const auto field = [](const std::string& line) {
    const size_t at = line.find("x4341=");
    return at == std::string::npos ? std::string() : line.substr(at + 6, 40);
  };
  EXPECT_EQ(lines[0].substr(0, 15), "App/ sys=13 m=0");
  // Offset 10 skips the load address's low byte, which depends on the file's time. The rest of
  // &FFFDDCxx, low byte first, is dc fd ff: type &DDC, the one archives give a directory.
  EXPECT_EQ(field(lines[0]).substr(10, 6), "dcfdff") << "a directory, dated";
  EXPECT_EQ(lines[1].substr(0, 9), "App/!Run ");
  EXPECT_EQ(field(lines[1]).substr(10, 4), "ebff") << lines[1];
  EXPECT_EQ(field(lines[1]).substr(24, 16), "0300000000000000") << "attributes &03";
  EXPECT_EQ(lines[2].substr(0, 9), "App/Code ");
  // The suffix ",8000-801c" gives the load and exec addresses themselves. With no time stamp in
  // them, the whole field can be compared.
  EXPECT_EQ(field(lines[2]), "41524330" "00800000" "1c800000" "03000000" "00000000");
  EXPECT_EQ(lines[3].substr(0, 20), "App/What?<>\\xa0now.c") << lines[3];
  EXPECT_EQ(field(lines[3]).substr(10, 4), "fdff") << lines[3];
  EXPECT_EQ(lines[4].substr(0, 6), "Plain ");
  EXPECT_EQ(field(lines[4]).substr(10, 4), "ffff") << "Text, as HostFS shows it";
  // ",12" is neither three hex digits nor a pair of addresses, so it stays part of the name and
  // the file gets type &FFF like one without a suffix.
  EXPECT_EQ(lines[5].substr(0, 10), "notype,12 ");
  EXPECT_EQ(field(lines[5]).substr(10, 4), "ffff");
  EXPECT_EQ(lines[6], "entries=6");
}

// Everywhere (Windows too): the tree read through the platform's listing.
TEST(FromHostfs, PacksATreeOnEveryHost) {
  const CliResult r = run_cli({"--to-zip", "out.zip", "--from-hostfs", "t"},
                              {.files = {{"t/App/!Run,feb", "run"},
                                         {"t/App/Sub/Deep,ffd", "deep"},
                                         {"t/Plain", "text"}}});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, padded("App") + " zipped\n" + padded("App/!Run,feb") + " zipped\n" +
                       padded("App/Sub") + " zipped\n" + padded("App/Sub/Deep,ffd") +
                       " zipped\n" + padded("Plain") + " zipped\n");
  const std::string& zip = r.file("out.zip");
  // In a Zip header the extra fields follow the name directly, and the timestamp field's id is the
  // letters UT. Finding "App/!RunUT" in the raw bytes thus also shows that ",feb" was taken off
  // the name, with no need for Python.
  for (const char* name : {"App/", "App/!Run", "App/Sub/", "App/Sub/Deep", "Plain"}) {
    EXPECT_NE(zip.find(std::string(name) + "UT"), std::string::npos)
        << name << ", then its timestamp field";
  }
  // Three files of the tree and out.zip.
  EXPECT_EQ(r.files.size(), 4u) << "the tree and the Zip, no temporary file";
}

// The round trips of tests/run/zip_round_trips.py (which ctest also runs
// on every fixture and real archive) for each kind of archive read: an
// ArcFS catalogue, a Squash file, a PackDir archive and a Zip.
TEST(ZipRoundTrips, EveryKindOfArchive) {
  SKIP_UNLESS_LINUX("Python, zipinfo and unzip run from the tests");
  if (!have_unzip()) {
    // Without unzip the test is skipped on a developer's machine but fails under CI, where a skip
    // could go unnoticed.
    ASSERT_FALSE(under_ci()) << "unzip is missing";
    GTEST_SKIP() << "unzip is missing";
  }
  ArcfsEntry dir;
  dir.name = "Docs";
  dir.directory = true;
  ArcfsEntry typed = arcfs_file("ReadMe", text_of(3000));
  // Replaces the Text type that arcfs_file gives by &FFD and keeps the time stamp's low byte 49,
  // so the date stays 2000-01-01.
  typed.load = 0xFFFFFD49;
  ArcfsEntry untyped = arcfs_file("Code", "\x01\x02\x03");
  untyped.load = 0x8000;
  untyped.exec = 0x8004;
  ArcfsEntry end;
  end.object_type = 0;
  PackdirObject root{.name = "!App", .directory = true};
  root.children.push_back({.name = "!Run", .data = "Run", .load = 0xFFFFEB49});
  root.children.push_back({.name = "Sub", .directory = true,
                           .children = {{.name = "Data", .data = text_of(5000)}}});
  ZipEntry z1{.name = "A/B.c", .data = text_of(400), .riscos = ZipRiscos{}};
  ZipEntry z2{.name = "Plain", .data = "no RISC OS information", .method = 0};
  const std::string squash = squash_file(text_of(2000));
  const std::string dir_path = make_scratch_dir("arxtra-kinds");
  ASSERT_FALSE(dir_path.empty());
  std::vector<std::pair<std::string, std::string>> files = {
      {"a.afs", build_arcfs({dir, typed, end, untyped})},
      {"a.pdir", packdir_archive(root)},
      {"a.zip", zip_archive({z1, z2})},
  };
  // squash_file can come back empty; the Squash file is then left out, and the counts expected at
  // the end follow files.size().
  if (!squash.empty()) {
    files.emplace_back("Text", squash);
  }
  std::string command = "python3 " ARXTRA_SOURCE_DIR "/tests/run/zip_round_trips.py " ARXTRA_BINARY;
  for (const auto& [name, bytes] : files) {
    std::FILE* f = std::fopen((dir_path + "/" + name).c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    command += " " + dir_path + "/" + name;
  }
  std::string out;
  // Stays -1 when popen fails, so the check for 0 below catches that as well.
  int status = -1;
  if (std::FILE* p = ::popen(command.c_str(), "r")) {
    char buf[4096];
    size_t got;
    // Read to the end before pclose, which waits for the script: a script blocked on a full pipe
    // would never finish.
    while ((got = std::fread(buf, 1, sizeof buf, p)) > 0) {
      out.append(buf, got);
    }
    status = ::pclose(p);
  }
  for (const auto& [name, bytes] : files) {
    std::remove((dir_path + "/" + name).c_str());
  }
  ::rmdir(dir_path.c_str());
  EXPECT_EQ(status, 0) << out;
  // The complete output is compared, so with four files it must be just "4 archives, 4 read back,
  // 0 failures"; an additional line from the script fails the test too.
  EXPECT_EQ(out, std::to_string(files.size()) + " archives, " +
                     std::to_string(files.size()) + " read back, 0 failures\n");
}

// The error has to come before any output file is created, so the directory is still empty after
// the run.
TEST(FromHostfs, MissingDirectory) {
  const CliResult r = run_cli({"--to-zip", "out.zip", "--from-hostfs", "none"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "arxtra error: cannot read the directory 'none'\n");
  EXPECT_TRUE(r.files.empty()) << "no Zip, no temporary file";
}

}  // namespace
