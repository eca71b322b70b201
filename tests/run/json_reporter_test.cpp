// --json: the listing and the test as one JSON document, read back with
// Python's json module, for both archive kinds, damaged archives, names
// that need escaping and archives that cannot be opened.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "support/archive_builder.h"
#include "support/cli_runner.h"
#include "support/linux_only.h"
#include "support/json_check.h"

namespace {

using Lines = std::vector<std::string>;

// 1996-03-15 10:30:20 as MS-DOS date and time.
constexpr uint16_t dos_date = (16 << 9) | (3 << 5) | 15;
// MS-DOS time counts seconds in units of two, so the 10 in the low five bits stands for 20
// seconds. The date above likewise counts years from 1980, so its 16 gives 1996.
constexpr uint16_t dos_time = (10 << 11) | (30 << 5) | 10;

// A directory with a typed file, a plain MS-DOS entry, a RISC OS entry with
// load and execution addresses, and a name holding '"' and '\'.
std::string arc_archive() {
  // The first arc_end() closes Docs and the last one ends the archive, so ReadMe is the one entry
  // inside the directory and the other three sit at the root. Moving the first marker would change
  // the expected paths of the entries around it.
  return arc_directory("Docs") + arc_entry(riscos_file("ReadMe", "r")) +
         arc_end() +
         arc_entry({.comptype = 2, .name = "PLAIN", .data = "abc",
                    .date = dos_date, .time = dos_time}) +
         arc_entry({.comptype = 0x82, .name = "Code", .data = "code",
                    .load = 0x8000, .exec = 0x8004, .attr = 3}) +
         arc_entry({.comptype = 2, .name = "a\"b\\c", .data = "q",
                    .date = dos_date, .time = dos_time}) +
         arc_end();
}

// The expected lines are compared as whole strings, with their keys in alphabetical order, so a
// new field has to go in at its sorted place. The load address 4294827078 is 0xFFFDDC46: its top
// twelve bits are all set, which marks a typed file, and the next twelve give the type, 0xDDC or
// 3548.
const std::string docs_line =
    R"({"attributes": 51, "crc": 0, "date": "1994-01-01T12:00:00", "exec": 305419896, )"
    R"("file_type": 3548, "host_path": "Docs", "load": 4294827078, "method": 2, "method_name": "stored", )"
    R"("path": "Docs", "riscos_path": "Docs", "size": 0, "stored_size": 0, "type": "directory"})";
// The result argument is spliced in between "path" and "riscos_path", where the key sorts. A
// listing passes an empty string and a test passes the whole field with its trailing comma and
// space, so one builder serves both runs. Here the load address is 0xFFFFFF46, hence file type
// 0xFFF or 4095.
std::string readme_line(const std::string& result) {
  return R"({"attributes": 51, "crc": 9600, "date": "1994-01-01T12:00:00", "exec": 305419896, )"
         R"("file_type": 4095, "host_path": "Docs/ReadMe", "load": 4294967110, "method": 2, "method_name": "stored", )"
         R"("path": "Docs/ReadMe", )" +
         result +
         R"("riscos_path": "Docs.ReadMe", "size": 1, "stored_size": 1, "type": "file"})";
}
// A plain MS-DOS entry has no attributes, load, exec or file_type, and the fields are absent
// rather than null.
std::string plain_line(const std::string& result) {
  return R"({"crc": 38712, "date": "1996-03-15T10:30:20", "host_path": "PLAIN", "method": 2, "method_name": "stored", )"
         R"("path": "PLAIN", )" +
         result +
         R"("riscos_path": "PLAIN", "size": 3, "stored_size": 3, "type": "file"})";
}
// The load address 0x8000 (32768) lacks the 0xFFF in its top twelve bits, so load and exec are
// real addresses: the line has neither a file type nor a date. The entry's method byte 0x82 is
// reported as method 2, without the high bit that goes with the RISC OS fields.
std::string code_line(const std::string& result) {
  return R"({"attributes": 3, "crc": 45764, "exec": 32772, "host_path": "Code", "load": 32768, "method": 2, )"
         R"("method_name": "stored", "path": "Code", )" +
         result +
         R"("riscos_path": "Code", "size": 4, "stored_size": 4, "type": "file"})";
}
// The name in the archive is a"b\c. The backslash turns into an underscore in all three paths,
// while the quote stays and is only escaped for JSON. The raw string keeps that escaping backslash
// as it must appear in the text.
std::string quote_line(const std::string& result) {
  return R"({"crc": 9408, "date": "1996-03-15T10:30:20", "host_path": "a\"b_c", "method": 2, "method_name": "stored", )"
         R"("path": "a\"b_c", )" +
         result +
         R"("riscos_path": "a\"b_c", "size": 1, "stored_size": 1, "type": "file"})";
}

// One run of the program against one archive. The struct is filled by position, so the order of
// its fields matters to the table below.
struct JsonCase {
  const char* what;
  std::vector<std::string> args;
  std::string archive;  // laid down as a.arc
  // The exit status of the process. The last line in want carries a "status" field as well, and
  // the two have to agree; each case states both.
  int status;
  // One line for each entry in archive order, then one last line with the document's own fields.
  Lines want;  // json_lines of standard output
  // Left empty even for the damaged archives: their problems are reported inside the document, and
  // standard error must stay silent.
  std::string err = "";
};

// clang-format off
const JsonCase json_cases[] = {
    {"ARC listing", {"-l", "--json", "a.arc"}, arc_archive(), 0,
     {docs_line, readme_line(""), plain_line(""), code_line(""), quote_line(""),
      R"({"archive": "a.arc", "bytes_skipped": 0, "damaged_stretches": 0, "kind": "arc", "problems": [], "status": 0, )"
      R"("totals": {"bytes": 9, "files": 4}, "unmatched": []})"}},
    {"ARC test", {"--json", "-t", "a.arc"}, arc_archive(), 0,
     {docs_line, readme_line(R"("result": "ok", )"), plain_line(R"("result": "ok", )"),
      code_line(R"("result": "ok", )"), quote_line(R"("result": "ok", )"),
      R"({"archive": "a.arc", "bytes_skipped": 0, "damaged_stretches": 0, "kind": "arc", "problems": [], "status": 0, )"
      R"("totals": {"bytes": 9, "files": 4}, "unmatched": []})"}},
    {"failed CRC and an unknown method",
     {"-t", "--json", "a.arc"},
     arc_entry({.comptype = 2, .name = "bad", .data = "x", .crc = 1}) +
         arc_entry({.comptype = 11, .name = "odd", .data = "y"}) + arc_end(),
     5,
     {R"({"crc": 1, "host_path": "bad", "method": 2, "method_name": "stored", )"
      R"("path": "bad", "result": "failed CRC check", "riscos_path": "bad", "size": 1, )"
      R"("stored_size": 1, "type": "file"})",
      R"({"crc": 58049, "host_path": "odd", "method": 11, "method_name": null, )"
      R"("path": "odd", "result": "unsupported", "riscos_path": "odd", "size": 1, )"
      R"("stored_size": 1, "type": "file"})",
      R"({"archive": "a.arc", "bytes_skipped": 0, "damaged_stretches": 0, "kind": "arc", "problems": [], "status": 5, )"
      R"("totals": {"bytes": 2, "files": 2}, "unmatched": []})"}},
    {"selection: a name that matches nothing", {"-l", "--json", "a.arc", "*.txt", "code"},
     arc_archive(), 5,
     {code_line(""),
      R"({"archive": "a.arc", "bytes_skipped": 0, "damaged_stretches": 0, "kind": "arc", "problems": [], "status": 5, )"
      R"("totals": {"bytes": 4, "files": 1}, "unmatched": ["*.txt"]})"},
     ""},

    // Damaged archives: the document stays whole when the walk stops.
    {"bad header after an entry", {"-t", "--json", "a.arc"},
     arc_entry({.comptype = 2, .name = "PLAIN", .data = "abc", .date = dos_date,
                .time = dos_time}) + "junk",
     2,
     {plain_line(R"("result": "ok", )"),
      R"({"archive": "a.arc", "bytes_skipped": 0, "damaged_stretches": 0, "kind": "arc", "problems": ["bad archive header"], )"
      R"("status": 2, "totals": {"bytes": 3, "files": 1}, "unmatched": []})"}},
    {"bad header first, scan finds nothing", {"-tR", "--json", "a.arc"}, "junk\x1A", 2,
     {R"({"archive": "a.arc", "bytes_skipped": 5, "damaged_stretches": 1, "kind": "arc", )"
      R"("problems": ["bad archive header, retrying"], )"
      R"("status": 2, "totals": {"bytes": 0, "files": 0}, "unmatched": []})"}},
    {"cut short in an entry's data", {"-l", "--json", "a.arc"},
     arc_entry({.comptype = 2, .name = "big", .data = "1", .complen = 1000}), 5,
     {R"({"bytes_missing": 999, "crc": 54465, "host_path": "big", "method": 2, )"
      R"("method_name": "stored", "path": "big", "result": "cut short", )"
      R"("riscos_path": "big", "size": 1, "stored_size": 1000, "type": "file"})",
      R"({"archive": "a.arc", "bytes_skipped": 0, "damaged_stretches": 0, "kind": "arc", )"
      R"("problems": [], "status": 5, "totals": {"bytes": 1, "files": 1}, "unmatched": []})"}},
    {"cut between entries", {"-t", "--json", "a.arc"},
     arc_entry({.comptype = 2, .name = "one", .data = "1"}), 5,
     {R"({"crc": 54465, "host_path": "one", "method": 2, "method_name": "stored", )"
      R"("path": "one", "result": "ok", "riscos_path": "one", "size": 1, )"
      R"("stored_size": 1, "type": "file"})",
      R"({"archive": "a.arc", "bytes_skipped": 0, "damaged_stretches": 0, "kind": "arc", )"
      R"("problems": ["archive ends without its end marker"], "status": 5, )"
      R"("totals": {"bytes": 1, "files": 1}, "unmatched": []})"}},
    {"a scan that finds the next entry", {"-tR", "--json", "a.arc"},
     "junk" + arc_entry({.comptype = 2, .name = "one", .data = "1"}) + arc_end(), 5,
     {R"({"crc": 54465, "host_path": "one", "method": 2, "method_name": "stored", )"
      R"("path": "one", "result": "ok", "riscos_path": "one", "size": 1, )"
      R"("stored_size": 1, "type": "file"})",
      R"({"archive": "a.arc", "bytes_skipped": 4, "damaged_stretches": 1, "kind": "arc", )"
      R"("problems": ["bad archive header, retrying"], "status": 5, )"
      R"("totals": {"bytes": 1, "files": 1}, "unmatched": []})"}},
    {"an ArcFS catalogue refused", {"-l", "--json", "a.arc"},
     build_arcfs({}, {.version = 9999}), 0,
     {R"({"archive": "a.arc", "bytes_skipped": 0, "damaged_stretches": 0, "kind": "arcfs", )"
      R"("problems": ["archive created by a newer version of ArcFS"], )"
      R"("status": 0, "totals": {"bytes": 0, "files": 0}, "unmatched": []})"}},
};
// clang-format on

TEST(JsonReporter, Documents) {
  SKIP_UNLESS_LINUX("Python\'s json module to read the document back");
  for (const JsonCase& c : json_cases) {
    SCOPED_TRACE(c.what);
    // Each case gets a run of its own, with a.arc as the only file laid down beforehand.
    const CliResult r = run_cli(c.args, {.files = {{"a.arc", c.archive}}});
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(json_lines(r.out), c.want) << r.out;
    // The one file counted is a.arc itself, so an extracted entry or a log left behind would make
    // the count two.
    EXPECT_EQ(r.files.size(), 1u) << "--json writes no file";
  }
}

TEST(JsonReporter, ArcfsListingAndTest) {
  SKIP_UNLESS_LINUX("Python\'s json module to read the document back");
  ArcfsEntry text;
  text.name = "Text";
  text.data = "hello";
  text.load = 0xFFFFFF49;  // file type &FFF, 2000-01-01 00:00:00 UTC
  // The low byte of load and the whole of exec form a 40-bit count of centiseconds since 1900.
  // 0x497947C800 is 315,567,360,000, which is 36,524 days, the span from 1900-01-01 to 2000-01-01.
  text.exec = 0x7947C800;
  ArcfsEntry dir = arcfs_directory("Dir");
  // Text stands between Dir and the end-of-directory entry, which is what puts it inside Dir and
  // gives the paths Dir/Text and Dir.Text below.
  const std::string archive =
      build_arcfs({dir, text, arcfs_end_of_directory()});
  const CliResult l = run_cli({"-t", "--json", "a.afs"},
                              {.files = {{"a.afs", archive}}});
  EXPECT_EQ(l.status, 0);
  const Lines lines = json_lines(l.out);
  // The directory, the file and the document's own fields; the end-of-directory entry gets no
  // line. This has to be an ASSERT, as the checks below index into lines.
  ASSERT_EQ(lines.size(), 3u) << l.out;
  EXPECT_NE(lines[0].find(R"("path": "Dir")"), std::string::npos) << lines[0];
  EXPECT_NE(lines[0].find(R"("type": "directory")"), std::string::npos);
  EXPECT_EQ(lines[1],
            R"({"attributes": 3, "crc": 13522, "date": "2000-01-01T00:00:00", )"
            R"("exec": 2034747392, "file_type": 4095, "host_path": "Dir/Text", "load": 4294967113, "method": 2, )"
            R"("method_name": "stored", "path": "Dir/Text", "result": "ok", )"
            R"("riscos_path": "Dir.Text", "size": 5, "stored_size": 5, "type": "file"})");
  // Totals count files only: the directory has a line of its own but does not add to "files", and
  // the five bytes are those of "hello".
  EXPECT_EQ(lines[2],
            R"({"archive": "a.afs", "bytes_skipped": 0, "damaged_stretches": 0, "kind": "arcfs", "problems": [], "status": 0, )"
            R"("totals": {"bytes": 5, "files": 1}, "unmatched": []})");
}

// The archive's name is escaped byte by byte: quotes, backslashes, control
// characters, and bytes above 127 as Latin-1 in UTF-8.
TEST(JsonReporter, ArchiveNameEscaped) {
  SKIP_UNLESS_LINUX("Python\'s json module to read the document back");
  // In the literal, \x01 ends at the t and \xE9 at the dot, as neither is a hex digit. A letter
  // from a to f placed after either would be swallowed into the escape.
  const std::string name = "q\"b\\s\x01t\tE\xE9.arc";
  const CliResult r = run_cli({"-l", "--json", name},
                              {.files = {{name, arc_end()}}});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(json_lines(r.out),
            (Lines{R"({"archive": "q\"b\\s\u0001t\tE\u00e9.arc", "bytes_skipped": 0, )"
                   R"("damaged_stretches": 0, "kind": "arc", )"
                   R"("problems": [], "status": 0, "totals": {"bytes": 0, "files": 0}, )"
                   R"("unmatched": []})"}));

  // A C1 control in UTF-8 is escaped as the others are: none reaches the
  // document's bytes.
  const std::string c1 = "nel\xC2\x85.arc";
  // The two bytes C2 85 are valid UTF-8 for U+0085, so they come out as one character, unlike the
  // lone E9 above, which is read as Latin-1.
  const CliResult n = run_cli({"-l", "--json", c1}, {.files = {{c1, arc_end()}}});
  // This looks at the program's raw output, not at json_lines: once the document has been parsed
  // and written out again, the escaping the program itself used can no longer be seen.
  EXPECT_NE(n.out.find(R"("archive": "nel\u0085.arc")"), std::string::npos) << n.out;
}

// Names in RISC OS's Latin-1 come out in UTF-8; host_path is the name the
// naming options give, a HostFS one converted from the archive's bytes.
TEST(JsonReporter, HostPathFollowsTheNaming) {
  SKIP_UNLESS_LINUX("Python\'s json module to read the document back");
  // The types sit in bits 8 to 19 of load: 0xFFFFFF00 gives fff and 0xFFFFEB00 gives feb. These
  // are the suffixes expected below.
  const std::string archive =
      arc_entry({.comptype = 0x82, .name = "R\xE9sum\xE9?", .data = "t",
                 .load = 0xFFFFFF00, .exec = 0, .attr = 3}) +
      arc_entry({.comptype = 0x82, .name = "!Run", .data = "r",
                 .load = 0xFFFFEB00, .exec = 0, .attr = 3}) +
      arc_end();
  struct Case {
    std::vector<std::string> args;
    const char* first_host;
    const char* second_host;
  };
  // Without a naming option the names stay as they are. -T adds the type after a dot to both.
  // --hostfs adds it after a comma but leaves it off for fff, and turns '?' into '#'.
  const Case cases[] = {
      {{"-l", "--json", "a.arc"}, "R\\u00e9sum\\u00e9?", "!Run"},
      {{"-l", "-T", "--json", "a.arc"}, "R\\u00e9sum\\u00e9?.fff", "!Run.feb"},
      {{"-l", "--hostfs", "--json", "a.arc"}, "R\\u00e9sum\\u00e9#", "!Run,feb"},
  };
  for (const Case& c : cases) {
    // The second argument is the one that differs between the cases, so it labels the failure.
    SCOPED_TRACE(c.args[1]);
    const CliResult r = run_cli(c.args, {.files = {{"a.arc", archive}}});
    EXPECT_EQ(r.status, 0);
    const Lines lines = json_lines(r.out);
    ASSERT_EQ(lines.size(), 3u) << r.out;
    // The same text is expected in all three cases, because the naming options affect host_path
    // and leave path alone.
    EXPECT_NE(lines[0].find(R"("path": "R\u00e9sum\u00e9?")"), std::string::npos)
        << lines[0];
    EXPECT_NE(lines[0].find(std::string(R"("host_path": ")") + c.first_host + "\""),
              std::string::npos)
        << lines[0];
    // The closing quote is part of the search. Without it "!Run" would also match "!Run.feb", and
    // an unwanted suffix would pass.
    EXPECT_NE(lines[1].find(std::string(R"("host_path": ")") + c.second_host + "\""),
              std::string::npos)
        << lines[1];
  }
}

TEST(JsonReporter, UnopenedArchiveIsStillADocument) {
  SKIP_UNLESS_LINUX("Python\'s json module to read the document back");
  const CliResult r = run_cli({"-l", "--json", "/nowhere/x.arc"});
  EXPECT_EQ(r.status, 1);
  // Unlike a problem found inside an archive, a failed open is reported twice: here with the
  // system's reason, and in the document by its short text.
  EXPECT_EQ(r.err, "arxtra error: cannot open archive \"/nowhere/x.arc\": No such file or directory\n");
  // With nothing opened the document has just these three fields: no kind, totals or unmatched
  // list.
  EXPECT_EQ(json_lines(r.out),
            (Lines{R"({"archive": "/nowhere/x.arc", "problems": ["cannot open archive"], )"
                   R"("status": 1})"}));
}

// What a hostile archive can multiply stays bounded: a path past the
// host's 4,095 bytes is cut there, in each of its three forms, and the
// entry says so; the problems list keeps its first 1,000 and counts the
// rest.
TEST(JsonReporter, LongPathsCutAndProblemsCapped) {
  SKIP_UNLESS_LINUX("Python\'s json module to read the document back");
  std::string deep;
  // Each level adds the eleven letters of its name and one separator.
  const int levels = 400;  // 12 bytes a level: 4,800 bytes deep
  for (int i = 0; i < levels; ++i) {
    deep += arc_directory("abcdefghijk");
  }
  deep += arc_entry({.comptype = 2, .name = "f", .data = "x"});
  // One marker more than there are levels: 400 close the directories and the last one ends the
  // archive.
  for (int i = 0; i <= levels; ++i) {
    deep += arc_end();
  }
  const CliResult r = run_cli({"-l", "--json", "a.arc"}, {.files = {{"a.arc", deep}}});
  EXPECT_EQ(r.status, 0);
  const Lines lines = json_lines(r.out);
  // 400 directories, the file at the bottom and the document's own fields make 402 lines.
  ASSERT_EQ(lines.size(), static_cast<size_t>(levels + 2)) << r.out.substr(0, 200);
  for (size_t i = 0; i + 1 < lines.size(); ++i) {
    SCOPED_TRACE(i);
    // Entry i lies under i parents, and the first path has no leading separator: 11 bytes for i =
    // 0, 4,091 for i = 340, and 4,103 for i = 341, the first to be cut. The file's one-letter name
    // makes this too high for the last entry, but that path is 4,801 bytes long and is cut all the
    // same.
    const size_t full = 12 * (i + 1) - 1;  // the path's length uncut
    const bool cut = full > 4095;
    EXPECT_EQ(lines[i].find(R"("path_cut": true)") != std::string::npos, cut);
    // The quote that opens each key is part of the search, so "path" does not match inside
    // "host_path" or "riscos_path".
    for (const char* key : {R"("path": ")", R"("host_path": ")", R"("riscos_path": ")"}) {
      const size_t at = lines[i].find(key);
      ASSERT_NE(at, std::string::npos);
      const size_t from = at + std::string(key).size();
      // The distance to the closing quote is the length in bytes, since these names hold nothing
      // that JSON would escape.
      EXPECT_EQ(lines[i].find('"', from) - from, cut ? 4095 : full)
          << key;
    }
  }

  std::string bad;
  for (int i = 0; i < 1500; ++i) {
    // A byte that is no header, then an empty entry the scan finds.
    bad += 'X';
    // Every entry is preceded by a stray byte, so each one costs the scan one retry and adds one
    // problem: 1,500 in all.
    bad += arc_entry({.comptype = 2, .name = "e", .data = ""});
  }
  bad += arc_end();
  const CliResult t = run_cli({"-tR", "--json", "b.arc"}, {.files = {{"b.arc", bad}}});
  Lines doc = json_lines(t.out);
  ASSERT_EQ(doc.size(), 1501u) << t.out.substr(0, 200);
  // Drops the 1,500 entry lines, leaving the document's own fields as doc[0].
  doc.erase(doc.begin(), doc.end() - 1);  // the document's own fields
  std::string thousand;
  for (int i = 0; i < 1000; ++i) {
    thousand += std::string(i == 0 ? "" : ", ") + "\"bad archive header, retrying\"";
  }
  // The bracket straight after the thousandth message shows that the list stops there, and the
  // next check accounts for the other 500.
  EXPECT_NE(doc[0].find(R"("problems": [)" + thousand + "]"), std::string::npos);
  EXPECT_NE(doc[0].find(R"("problems_omitted": 500)"), std::string::npos);
}

// Many entries stream out as they come; the document holds them all.
TEST(JsonReporter, ManyEntries) {
  SKIP_UNLESS_LINUX("Python\'s json module to read the document back");
  std::string archive;
  for (int i = 0; i < 3000; ++i) {
    std::string name = std::to_string(i);
    // Puts an f before the number, so the names run from f0 to f2999.
    name.insert(0, 1, 'f');
    archive += arc_entry({.comptype = 2, .name = name, .data = "x"});
  }
  archive += arc_end();
  const CliResult r = run_cli({"-t", "--json", "a.arc"},
                              {.files = {{"a.arc", archive}}});
  EXPECT_EQ(r.status, 0);
  const Lines lines = json_lines(r.out);
  ASSERT_EQ(lines.size(), 3001u) << lines.front();
  // The last entry sits at index 2999, just before the document's own fields, which shows that the
  // order is kept to the end.
  EXPECT_NE(lines[2999].find(R"("path": "f2999")"), std::string::npos);
  EXPECT_NE(lines.back().find(R"("totals": {"bytes": 3000, "files": 3000})"),
            std::string::npos);
}

}  // namespace

namespace {

// A read error inside an entry's data ends the walk; the document is whole.
TEST(JsonReporter, ReadErrorInsideAnEntry) {
  SKIP_UNLESS_LINUX("Python\'s json module to read the document back");
  // 300 KiB is 307,200 bytes, so the fault set at offset 262,144 falls well inside this entry's
  // data, after a good part of it has been read.
  const std::string big(300 * 1024, 'b');
  const std::string archive =
      arc_entry({.comptype = 2, .name = "big", .data = big}) + arc_end();
  // Options already set for AddressSanitizer are kept and one is added after a colon. The
  // preloaded library comes ahead of the sanitizer's runtime, and without verify_asan_link_order=0
  // a sanitized build would refuse to start.
  const char* asan = std::getenv("ASAN_OPTIONS");
  const CliResult r = run_cli(
      {"-t", "--json", "a.arc"},
      {.files = {{"a.arc", archive}},
       .env = {std::string("LD_PRELOAD=") + ARXTRA_READ_FAULT_LIB,
               "ARXTRA_FAIL_READ_AT=262144",
               std::string("ASAN_OPTIONS=") + (asan ? asan : "") +
                   ":verify_asan_link_order=0"}});
  EXPECT_EQ(r.status, 3);
  const Lines lines = json_lines(r.out);
  // The entry that failed still gets its line, with the error as its result, and the closing
  // fields follow it.
  ASSERT_EQ(lines.size(), 2u) << r.out;
  EXPECT_NE(lines[0].find(R"("result": "error reading archive")"),
            std::string::npos) << lines[0];
  EXPECT_NE(lines[1].find(R"("status": 3)"), std::string::npos) << lines[1];
}

}  // namespace
