// RISC OS names on the host, through both archive kinds and the whole
// program: Latin-1 names in UTF-8, the listing's columns, the names files
// are written under (plain, -T, --hostfs), directories, selection, the
// rename prompt, and the log that writes each name back in its own bytes.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "formats/riscos_alphabet.h"
#include "platform/name_rules.h"
#include "support/archive_builder.h"
#include "support/cli_runner.h"

namespace {

// What a name becomes on this host: on Windows the characters it refuses
// are '_' (host/names.h), in the listing, the files and the log alike.
std::string host_form(const std::string& elsewhere, const std::string& windows) {
  return host_has_windows_names ? windows : elsewhere;
}

// The path --hostfs writes: the archive's bytes, or on Windows, whose
// names are wide, those bytes read in RISC OS's alphabet.
std::string hostfs_form(const std::string& bytes) {
  return host_has_windows_names ? utf8_from_riscos(bytes) : bytes;
}

constexpr uint32_t exec_stamp = 0x12345678;

constexpr uint32_t typed(uint16_t file_type) {
  return 0xFFF00000u | static_cast<uint32_t>(file_type) << 8 | 0x46;
}

struct NameRow {
  const char* what;
  std::string bytes;  // the name as archived (at most 11 bytes: ArcFS)
  uint8_t comptype;   // 0x82 with RISC OS information, 0x02 without
  uint32_t load;
  uint32_t exec;
  std::string listed;  // the listing's name, and the path -x writes
  std::string typed;   // the path -T writes
  std::string hostfs;  // the path --hostfs writes, in the archive's bytes
  std::string logged;  // the name in the log (-x and --hostfs)
};

// clang-format off
const NameRow name_rows[] = {
    // ASCII.
    {"text", "ReadMe", 0x82, typed(0xFFF), exec_stamp,
     "ReadMe", "ReadMe.fff", "ReadMe", "ReadMe"},
    {"application's !Run", "!Run", 0x82, typed(0xFEB), exec_stamp,
     "!Run", "!Run.feb", "!Run,feb", "!Run"},
    {"low type", "Low", 0x82, typed(0x001), exec_stamp,
     "Low", "Low.001", "Low,001", "Low"},
    {"slash", "Read/Me", 0x82, typed(0xFFF), exec_stamp,
     "Read.Me", "Read.Me.fff", "Read.Me", "Read/Me"},
    // Latin-1.
    {"accented letters", "R\xE9sum\xE9", 0x82, typed(0xFFF), exec_stamp,
     "R\xC3\xA9sum\xC3\xA9", "R\xC3\xA9sum\xC3\xA9.fff", "R\xE9sum\xE9", "R\xE9sum\xE9"},
    {"pound", "\xA3" "Cost", 0x82, typed(0xFFD), exec_stamp,
     "\xC2\xA3" "Cost", "\xC2\xA3" "Cost.ffd", "\xA3" "Cost,ffd", "\xA3" "Cost"},
    {"another pound, no collision", "\xA3Price", 0x82, typed(0xFFD), exec_stamp,
     "\xC2\xA3Price", "\xC2\xA3Price.ffd", "\xA3Price,ffd", "\xA3Price"},
    {"hard space", "Read\xA0Me", 0x82, typed(0xFFF), exec_stamp,
     "Read\xC2\xA0Me", "Read\xC2\xA0Me.fff", "Read Me", "Read\xA0Me"},
    {"last letter", "\xFF", 0x82, typed(0xFFF), exec_stamp,
     "\xC3\xBF", "\xC3\xBF.fff", "\xFF", "\xFF"},
    // RISC OS's own characters in 0x80-0x9F, and those without one.
    {"euro, ellipsis, quote, fl", "\x80\x8C\x96\x9F", 0x82, typed(0xAFF), exec_stamp,
     "\xE2\x82\xAC\xE2\x80\xA6\xE2\x80\x9E\xEF\xAC\x82",
     "\xE2\x82\xAC\xE2\x80\xA6\xE2\x80\x9E\xEF\xAC\x82.aff",
     "\x80\x8C\x96\x9F,aff", "\x80\x8C\x96\x9F"},
    {"no character", "a\x83\x84\x87z", 0x82, typed(0xFFF), exec_stamp,
     "a___z", "a___z.fff", "a\x83\x84\x87z", "a\x83\x84\x87z"},
    // Control bytes and 127 end the name.
    {"control byte", "Ab\x01" "cd", 0x82, typed(0xFFF), exec_stamp,
     "Ab", "Ab.fff", "Ab", "Ab"},
    {"127", "Ef\x7F" "gh", 0x82, typed(0xFFF), exec_stamp,
     "Ef", "Ef.fff", "Ef", "Ef"},
    // Characters HostFS keeps as others.
    {"mapped characters", "<Why?>", 0x82, typed(0xFFF), exec_stamp,
     host_form("<Why?>", "_Why__"), host_form("<Why?>.fff", "_Why__.fff"),
     "$Why#^", host_form("<Why?>", "_Why__")},
    // Not date-stamped, and no RISC OS information.
    {"load and exec", "Module", 0x82, 0x00038000, 0x0003800C,
     "Module", "Module", "Module,38000-3800c", "Module"},
    {"zero addresses", "Zero", 0x82, 0, 0,
     "Zero", "Zero", "Zero,0-0", "Zero"},
    {"no RISC OS information", "Plain", 0x02, 0, 0,
     "Plain", "Plain", "Plain", "Plain"},
};
// clang-format on

std::string content_of(const NameRow& row) {
  return std::string("data of ") + row.what + "\n";
}

std::string arc_of_rows() {
  std::string a;
  for (const NameRow& row : name_rows) {
    ArcEntry e;
    e.comptype = row.comptype;
    e.name = row.bytes;
    e.data = content_of(row);
    e.load = row.load;
    e.exec = row.exec;
    e.attr = 3;
    a += arc_entry(e);
  }
  return a + arc_end();
}

std::string arcfs_of_rows() {
  std::vector<ArcfsEntry> entries;
  for (const NameRow& row : name_rows) {
    ArcfsEntry e;
    e.object_type = row.comptype;
    e.name = row.bytes;
    e.data = content_of(row);
    e.load = row.load;
    e.exec = row.exec;
    entries.push_back(e);
  }
  return build_arcfs(entries);
}

struct Kind {
  const char* name;
  std::string archive;
};

const Kind kinds[] = {
    {"ARC-format", arc_of_rows()},
    {"ArcFS", arcfs_of_rows()},
};

// The names inside the log's statements, in order, as bytes (a doubled
// quote is left doubled).
std::vector<std::string> logged_names(const std::string& log) {
  const std::string start = "SYS \"OS_File\", 1, \"";
  std::vector<std::string> names;
  for (const std::string& line : lines_of(log)) {
    const size_t end = line.rfind("\", &");
    if (line.compare(0, start.size(), start) != 0 || end == std::string::npos) {
      ADD_FAILURE() << "not a log line: " << line;
      continue;
    }
    names.push_back(line.substr(start.size(), end - start.size()));
  }
  return names;
}

// The files a run left, but the archive and the log.
std::map<std::string, std::string> extracted(const CliResult& r) {
  std::map<std::string, std::string> files;
  for (const auto& [path, info] : r.files) {
    if (path != "a.arc" && path != "settypes") {
      files[path] = info.bytes;
    }
  }
  return files;
}

TEST(RiscosNames, Listing) {
  std::string want;
  for (const NameRow& row : name_rows) {
    want += padded(row.listed) + "\n";
  }
  for (const Kind& kind : kinds) {
    SCOPED_TRACE(kind.name);
    const CliOptions options{.files = {{"a.arc", kind.archive}}};
    const CliResult plain = run_cli({"-l", "a.arc"}, options);
    EXPECT_EQ(plain.status, 0);
    EXPECT_EQ(plain.out, want);
    // --hostfs changes only what is written.
    const CliResult hostfs = run_cli({"-l", "--hostfs", "a.arc"}, options);
    EXPECT_EQ(hostfs.out, want);
    EXPECT_EQ(run_cli({"-t", "--hostfs", "a.arc"}, options).out,
              run_cli({"-t", "a.arc"}, options).out);
    // Accents keep the details in their columns: every entry line has as
    // many characters as the header's.
    const std::vector<std::string> lines =
        lines_of(run_cli({"-lv", "a.arc"}, options).out);
    ASSERT_EQ(lines.size(), std::size(name_rows) + 3);
    for (size_t i = 2; i < lines.size() - 1; ++i) {
      SCOPED_TRACE(lines[i]);
      EXPECT_EQ(padded(lines[i]).size() - lines[i].size(),
                padded(lines[0]).size() - lines[0].size());
      EXPECT_EQ(lines[i].rfind(padded(name_rows[i - 2].listed), 0), 0u);
    }
  }
}

TEST(RiscosNames, Extraction) {
  struct Mode {
    std::vector<std::string> options;
    std::string NameRow::*path;
    bool log_has_type;  // the log names the -T suffix, as "/xxx"
  } const modes[] = {
      {{"-x"}, &NameRow::listed, false},
      {{"-xT"}, &NameRow::typed, true},
      // Under --hostfs the names carry the types: the log only when -L
      // asks for it.
      {{"-x", "-Lsettypes", "--hostfs"}, &NameRow::hostfs, false},
  };
  for (const Kind& kind : kinds) {
    for (const Mode& mode : modes) {
      SCOPED_TRACE(std::string(kind.name) + " " + mode.options.back());
      std::vector<std::string> args = mode.options;
      args.push_back("a.arc");
      const CliResult r = run_cli(args, {.files = {{"a.arc", kind.archive}}});
      EXPECT_EQ(r.status, 0) << r.err;
      EXPECT_EQ(r.err, "");
      std::map<std::string, std::string> want_files;
      std::vector<std::string> want_log;
      for (const NameRow& row : name_rows) {
        const std::string path = mode.path == &NameRow::hostfs
                                     ? hostfs_form(row.hostfs)
                                     : row.*mode.path;
        want_files[path] = content_of(row);
        std::string logged = row.logged;
        if (mode.log_has_type && row.typed != row.listed) {
          logged += '/';
          logged += row.typed.substr(row.listed.size() + 1);
        }
        // Only entries with RISC OS information are logged.
        if ((row.comptype & 0x80) != 0) {
          want_log.push_back(logged);
        }
      }
      EXPECT_EQ(extracted(r), want_files);
      EXPECT_EQ(logged_names(r.file("settypes")), want_log);
      EXPECT_TRUE(r.outside.empty());
    }
  }
}

// Every byte from 0x80 up, in directory and file names of both kinds,
// comes back in the log exactly as archived.
TEST(RiscosNames, LogRoundTrip) {
  std::vector<std::string> names;
  std::string run;
  for (int b = 0x80; b <= 0xFF; ++b) {
    run += static_cast<char>(b);
    if (run.size() == 10 || b == 0xFF) {
      names.push_back(run);
      run.clear();
    }
  }
  const std::string dir = "D\xE9j\xE0/vu\x9F";  // a '/' is a '.' on the host
  std::string arc = arc_directory(dir);
  std::vector<ArcfsEntry> arcfs = {arcfs_directory(dir)};
  std::vector<std::string> want;
  for (const std::string& name : names) {
    arc += arc_entry(riscos_file(name, "x"));
    ArcfsEntry e;
    e.name = name;
    e.data = "x";
    arcfs.push_back(e);
    want.push_back(dir + "." + name);
  }
  arc += arc_end() + arc_end();
  arcfs.push_back(arcfs_end_of_directory());
  for (const Kind& kind : {Kind{"ARC-format", arc}, Kind{"ArcFS", build_arcfs(arcfs)}}) {
    for (const char* hostfs : {"-x", "--hostfs"}) {
      SCOPED_TRACE(std::string(kind.name) + " " + hostfs);
      const CliResult r = run_cli({"-x", "-Lsettypes", hostfs, "a.arc"},
                                  {.files = {{"a.arc", kind.archive}}});
      EXPECT_EQ(r.status, 0);
      EXPECT_EQ(logged_names(r.file("settypes")), want);
      EXPECT_EQ(extracted(r).size(), names.size());
    }
  }
}

// Directories take the mapped characters but never a suffix, application
// directories included, and are stamped under their host name; under
// --hostfs every name is in the archive's bytes, as HostFS hands them to
// RISC OS.
TEST(RiscosNames, HostfsDirectories) {
  const std::string arc =
      arc_directory("!App<1>") + arc_entry(riscos_file("!Run", "run", 0xFEB)) +
      arc_directory("Caf\xE9?") + arc_entry(riscos_file("Menu", "m", 0xFFF)) +
      arc_end() + arc_end() + arc_end();
  const std::string arcfs = build_arcfs(
      {arcfs_directory("!App<1>"), arcfs_file("!Run", "run", 0xFEB, 757425600),
       arcfs_directory("Caf\xE9?"), arcfs_file("Menu", "m", 0xFFF, 757425600),
       arcfs_end_of_directory(), arcfs_end_of_directory()});
  for (const Kind& kind : {Kind{"ARC-format", arc}, Kind{"ArcFS", arcfs}}) {
    SCOPED_TRACE(kind.name);
    const CliOptions options{.files = {{"a.arc", kind.archive}}};
    // No log unless -L names one.
    const CliResult unlogged = run_cli({"-x", "--hostfs", "a.arc"}, options);
    EXPECT_EQ(unlogged.status, 0) << unlogged.err;
    EXPECT_FALSE(unlogged.has_file("settypes"));
    EXPECT_EQ(unlogged.files.size(), 3u);  // the archive and the two files
    const CliResult r = run_cli({"-x", "--hostfs", "-Lsettypes", "a.arc"}, options);
    EXPECT_EQ(r.status, 0) << r.err;
    const std::string cafe = "!App$1^/" + hostfs_form("Caf\xE9#");
    EXPECT_EQ(r.dirs, (std::vector<std::string>{"!App$1^", cafe}));
    EXPECT_EQ(extracted(r), (std::map<std::string, std::string>{
                                {"!App$1^/!Run,feb", "run"},
                                {cafe + "/Menu", "m"}}));
    EXPECT_EQ(logged_names(r.file("settypes")),
              (std::vector<std::string>{
                  host_form("!App<1>.!Run", "!App_1_.!Run"),
                  host_form("!App<1>.Caf\xE9?.Menu", "!App_1_.Caf\xE9_.Menu")}));
    // The same file stamps as without --hostfs (directories are never
    // stamped).
    const CliResult plain = run_cli({"-x", "a.arc"}, options);
    const std::string app = host_form("!App<1>", "!App_1_");
    EXPECT_EQ(plain.dirs,
              (std::vector<std::string>{
                  app, app + host_form("/Caf\xC3\xA9?", "/Caf\xC3\xA9_")}));
    EXPECT_EQ(r.files.at("!App$1^/!Run,feb").mtime,
              plain.files.at(app + "/!Run").mtime);
    // A selection names the listing's path, not the host's.
    const CliResult chosen =
        run_cli({"-x", "--hostfs", "-Lsettypes", "a.arc",
                 host_form("!App<1>/Caf\xC3\xA9?/Menu", "!App_1_/Caf\xC3\xA9_/Menu")},
                options);
    EXPECT_EQ(extracted(chosen), (std::map<std::string, std::string>{
                                     {cafe + "/Menu", "m"}}));
  }
}

// Selection compares the UTF-8 names, ignoring the case of ASCII letters
// only.
TEST(RiscosNames, Selection) {
  const std::string arc = arc_entry(riscos_file("R\xE9sum\xE9", "r")) +
                          arc_entry(riscos_file("\xA3" "Cost", "c")) + arc_end();
  struct {
    std::string argument;
    std::vector<std::string> want;
  } const cases[] = {
      {"R\xC3\xA9sum\xC3\xA9", {"R\xC3\xA9sum\xC3\xA9"}},
      {"r\xC3\xA9SUM\xC3\xA9", {"R\xC3\xA9sum\xC3\xA9"}},
      {"R\xC3\x89sum\xC3\x89", {}},  // capital E acute is another letter
      {"R\xE9sum\xE9", {}},          // Latin-1 bytes are not the name
      {"\xC2\xA3" "cost", {"\xC2\xA3" "Cost"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.argument);
    const CliResult r = run_cli({"-x", "a.arc", c.argument},
                                {.files = {{"a.arc", arc}}});
    std::vector<std::string> got;
    for (const auto& [path, bytes] : extracted(r)) {
      got.push_back(path);
    }
    EXPECT_EQ(got, c.want);
  }
}

// The suffix is part of the name the existing-file question asks about; a
// new name is used as typed, without mapping or suffix, and the log names
// it in RISC OS's bytes.
TEST(RiscosNames, HostfsRename) {
  const std::string arc = arc_entry(riscos_file("!Run", "new", 0xFEB)) + arc_end();
  const CliResult r = run_cli(
      {"-x", "--hostfs", "-Lsettypes", "a.arc"},
      {.stdin_bytes = "r\nNew?\xC3\xA9\n",
       .files = {{"a.arc", arc}, {"!Run,feb", "old"}}});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, padded("!Run") + " unstored\n");
  EXPECT_EQ(r.err,
            "\n\"!Run,feb\" exists, overwrite ? (Yes/No/All/Rename): "
            "enter new filename: ");
  EXPECT_EQ(extracted(r),
            (std::map<std::string, std::string>{
                {"!Run,feb", "old"},
                {host_form("New?\xC3\xA9", "New_\xC3\xA9"), "new"}}));
  EXPECT_EQ(logged_names(r.file("settypes")),
            std::vector<std::string>{host_form("New?\xE9", "New_\xE9")});

  // Inside a directory the new name joins the directory's host name.
  const std::string nested = arc_directory("Caf\xE9?") +
                             arc_entry(riscos_file("!Run", "new", 0xFEB)) +
                             arc_end() + arc_end();
  const CliResult n = run_cli(
      {"-x", "--hostfs", "-Lsettypes", "a.arc"},
      {.stdin_bytes = "r\nOther\n",
       .files = {{"a.arc", nested}, {hostfs_form("Caf\xE9#") + "/!Run,feb", "old"}}});
  EXPECT_EQ(n.status, 0);
  EXPECT_EQ(extracted(n), (std::map<std::string, std::string>{
                              {hostfs_form("Caf\xE9#") + "/!Run,feb", "old"},
                              {hostfs_form("Caf\xE9#") + "/Other", "new"}}));
  EXPECT_EQ(logged_names(n.file("settypes")),
            std::vector<std::string>{host_form("Caf\xE9?.Other", "Caf\xE9_.Other")});
}

// Under --hostfs the names are written in the archive's bytes, but every
// message shows them as the entry lines do: in UTF-8, so that a byte of
// RISC OS's 0x80-0x9F (C1 controls in Latin-1) never reaches the terminal.
TEST(RiscosNames, HostfsMessagesShowUtf8) {
  const std::string file = arc_entry(riscos_file("A\x9Bz", "new", 0xFEB)) + arc_end();
  const CliResult q = run_cli(
      {"-x", "--hostfs", "a.arc"},
      {.stdin_bytes = "n\n",
       .files = {{"a.arc", file}, {hostfs_form("A\x9Bz") + ",feb", "old"}}});
  EXPECT_EQ(q.status, 0);
  // Standard output is no terminal: the question is on standard error.
  EXPECT_EQ(q.out, padded("A\xC5\x93z") + " exists... not replaced\n");
  EXPECT_EQ(q.err, "\n\"A\xC5\x93z,feb\" exists, overwrite ? (Yes/No/All/Rename): ");
  const std::string dir = arc_directory("D\x9D") +
                          arc_entry(riscos_file("x", "x")) + arc_end() + arc_end();
  const CliResult d = run_cli(
      {"-x", "--hostfs", "a.arc"},
      {.files = {{"a.arc", dir}, {hostfs_form("D\x9D"), "a file"}}});
  EXPECT_EQ(d.status, 4);
  EXPECT_EQ(d.out, "D\xE2\x80\xA1 exists as a file... aborting\n");
}

TEST(RiscosNames, HostfsWithTypeSuffixIsRefused) {
  const std::string arc = arc_entry(riscos_file("!Run", "x", 0xFEB)) + arc_end();
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"-xT", "--hostfs", "a.arc"},
        std::vector<std::string>{"--hostfs", "-x", "-T", "a.arc"}}) {
    const CliResult r = run_cli(args, {.files = {{"a.arc", arc}}});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "arxtra error: --hostfs and -T cannot be used together\n");
    EXPECT_TRUE(extracted(r).empty());
    EXPECT_FALSE(r.has_file("settypes"));
  }
}

}  // namespace
