// The walk of one archive as the user sees it: the three modes, opening,
// directories, the file entry's steps, the header-failure path and the
// resynchronising scan, the quiet table, the totals and the run results.
// Each row runs the program on a.arc (plus the files a row lays down) and
// compares whole standard output and error, the status and every file.
#include "run/driver.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "decode/decoder.h"
#include "run/options.h"
#include "support/archive_builder.h"
#include "support/cli_runner.h"
#include "support/crunch_old_encoder.h"
#include "support/linux_only.h"
#include "support/squeeze_encoder.h"

namespace {

// Method 2 without bit 7, so the entry carries no RISC OS words. Its header is 29 bytes long, a
// figure the cut-short, damaged-stretch and read-error cases count on. Verbose lines show its type
// as ---- and, with no date given, its date as 00-XXX-80. Extracting it adds no line to the log,
// so rows built only from such entries expect no settypes file.
std::string stored(const std::string& name, const std::string& data) {
  return arc_entry({.comptype = 2, .name = name, .data = data});
}
// Data go into the entry as given, with no encoding, which suits methods the program refuses by
// number. In the hiding archive the data are themselves an entry. A plain walk skips them whole,
// while a walk that has already resynchronised scans them: 4 bytes of junk plus the 29-byte header
// of eleven give the 33 skipped bytes that row expects, and inner is then found. A method byte is
// reported without bit 7, so 0xFE shows as 126.
std::string with_method(uint8_t method, const std::string& name,
                        const std::string& data) {
  return arc_entry({.comptype = method, .name = name, .data = data});
}
// The recorded checksum is fixed, so data passed here must not happen to have 0x1234 as their CRC.
// The check comes after the data are written, which is why the extract row expects p to exist with
// its full contents although the line says it failed.
std::string bad_crc(const std::string& name, const std::string& data) {
  return arc_entry({.comptype = 2, .name = name, .data = data, .crc = 0x1234});
}
// Claims n compressed bytes whatever the length of data, so the reader must compare n with what
// the file still holds. For data "1" and n = 1000, the bytes after the header are the 1 and the
// two-byte end marker, so 1000 - 3 = 997 are reported missing. For "bbbb" and n = 7 there are 6
// left and 1 is missing; with n = 6 the entry passes.
std::string complen(const std::string& name, const std::string& data,
                    uint32_t n) {
  return arc_entry({.comptype = 2, .name = name, .data = data, .complen = n});
}

// A directory docs holding readme, then top, then the end of the archive.
const std::string tree =
    arc_directory("docs") + arc_entry(riscos_file("readme", "hello\n")) +
    arc_end() + arc_entry(riscos_file("top", "top", 0xFEB)) + arc_end();
// What the log must hold after a full extraction of tree. The path separator is a dot here, not
// the slash used on the host. The file type sits in the middle of the load address: type feb gives
// &ffffeb46 and type fff gives &ffffff46. Rows in which docs is passed over expect only the second
// line.
const std::string tree_log =
    "SYS \"OS_File\", 1, \"docs.readme\", &ffffff46, &12345678,, &33\n"
    "SYS \"OS_File\", 1, \"top\", &ffffeb46, &12345678,, &33\n";
// Two plain entries for rows where something happens to p. Having q behind it shows whether the
// walk goes on afterwards, and whether an answer given for p still holds for the next file.
const std::string pq = stored("p", "P-new") + stored("q", "Q-new") + arc_end();

// Verbose runs print these two lines ahead of the first entry. They are missing from the expected
// output when the run is quiet, even though the totals line still appears then, and when the
// archive cannot be opened or is empty.
const std::string header_lines =
    "filename                          size load/date exec/time type status\n"
    "--------                          ---- --------- --------- ---- ------\n";

// Five methods no decoder knows, between two stored entries.
const std::string unknown_methods =
    stored("first", "1") + with_method(11, "m11", "a") +
    with_method(12, "m12", "bb") + with_method(20, "m20", "") +
    with_method(10, "m10", "c") + with_method(0xFE, "m126", "d") +
    stored("last", "2") + arc_end();

// An unsupported entry whose data hold a whole stored entry.
const std::string hiding = with_method(11, "eleven", stored("inner", "in")) +
                           stored("after", "af") + arc_end();

// The first read takes at most 79 bytes: an answer padded to 79 bytes
// leaves what follows for the next read.
std::string answer79(char c) {
  // One answer letter, 77 spaces and the newline make 79 bytes, so the read stops at its limit and
  // at the end of the line together. In the rename row the following bytes, the new name and then
  // the final y, are thus left for the later questions.
  return c + std::string(77, ' ') + "\n";
}
// With its newline this name also fills 79 bytes. The rename row lays down a file of this name
// beforehand, so the program has to ask a second time before it may write there.
const std::string long_name(78, 's');

// Makes a single directory; mkdir does not create missing parents, so path must have its parent in
// place already. The ASSERT needs a function returning void, and a failure leaves only this
// helper, not the caller.
void mkdirs(const std::string& dir, const std::string& path) {
  ASSERT_EQ(::mkdir((dir + "/" + path).c_str(), 0755), 0);
}
// The target does not have to exist. The rows point at names under nowhere, so a check that
// followed the link would find nothing there; the expected output depends on the link itself being
// noticed.
void symlink_to(const std::string& dir, const std::string& target,
                const std::string& path) {
  ASSERT_EQ(::symlink(target.c_str(), (dir + "/" + path).c_str()), 0);
}

// Rows fill this by position, so the order of the fields is part of the table's format. The fields
// from before onwards have defaults and may be left off, but a row that needs a later one must
// spell out those in front of it, which is why rows with answers on standard input carry a nullptr
// for setup.
struct DriverCase {
  const char* what;
  // Arguments after the program name. The archive need not be a.arc: the opening rows name a
  // missing file, a directory or a base name without its extension, and a.arc is then laid down
  // all the same, in some rows empty.
  std::vector<std::string> args;
  std::string archive;  // a.arc, always laid down
  // Compared byte for byte, including padding. A name is padded to 30 columns, so list mode lines
  // end in spaces. The text also decides how the row is run: if it contains the overwrite
  // question, the run gets a terminal.
  std::string out;
  // Holds open errors, warnings and the closing summaries of failed entries and damaged stretches.
  // Quiet rows expect no summary here, but a log that cannot be opened is still reported with -q.
  std::string err;
  // The rows expect 0 for a clean run, 1 for an archive that cannot be opened or is empty (0 for
  // an empty one with -q), 2 when the walk stops at a bad header, 3 for a failed read, 4 when a
  // file stands where a directory must go, and 5 when the walk went on but something was skipped,
  // failed or warned about.
  int status;
  // Files the run makes or changes; every other file stays as laid down.
  std::map<std::string, std::string> made;
  // Files present before the run, by path relative to the run's directory. A key such as d/x also
  // brings the directory d into being, which is how the rows that open a directory as an archive
  // get one. An a.arc key would be replaced by the archive field.
  std::map<std::string, std::string> before = {};
  // Called with the run's directory to prepare what a map of file contents cannot express, such as
  // a symbolic link or an empty directory. Setting it also makes the row depend on Linux.
  std::function<void(const std::string&)> setup = nullptr;
  // Answers to the overwrite question, one per line. A row may supply answers and expect no
  // question at all, as the one with entries named like the archive and the log does; if the
  // program asked after all, the text would show up in its output.
  std::string stdin_bytes = "";
  // Extra environment for the program, used by the rows that simulate a full disk. A row that sets
  // it is passed over on other systems, because the fault is injected through LD_PRELOAD.
  std::vector<std::string> env = {};
};

// clang-format off
const DriverCase driver_cases[] = {
    // The three modes.
    {"list", {"-l", "a.arc"}, tree, "docs/readme                   \n"
                                    "top                           \n", "", 0, {}},
    {"list verbose",
     {"-lv", "a.arc"},
     tree,
     header_lines + "docs/readme                          6 01-Jan-94 12:00:00  &fff\n"
                    "top                                  3 01-Jan-94 12:00:00  &feb\n"
                    "total of 9 bytes in 2 files\n",
     "",
     0,
     {}},
    {"list wins over test", {"-t", "-l", "a.arc"}, tree, "docs/readme                   \n"
                                                         "top                           \n", "", 0, {}},
    {"list leaves an existing log alone",
     {"-l", "a.arc"},
     tree,
     "docs/readme                   \ntop                           \n",
     "",
     0,
     {},
     {{"settypes", "keep"}}},
    {"test", {"-t", "a.arc"}, tree, "docs/readme                    OK (stored)\n"
                                    "top                            OK (stored)\n", "", 0, {}},
    {"test verbose",
     {"-tv", "a.arc"},
     tree,
     header_lines + "docs/readme                          6 01-Jan-94 12:00:00  &fff OK (stored)\n"
                    "top                                  3 01-Jan-94 12:00:00  &feb OK (stored)\n"
                    "total of 9 bytes in 2 files\n",
     "",
     0,
     {}},
    {"test asks nothing and writes nothing over existing files",
     {"-t", "a.arc"},
     tree,
     "docs/readme                    OK (stored)\ntop                            OK (stored)\n",
     "",
     0,
     {},
     {{"docs/readme", "old"}, {"top", "old"}, {"settypes", "old"}}},
    {"extract",
     {"-x", "a.arc"},
     tree,
     "docs/readme                    unstored\ntop                            unstored\n",
     "",
     0,
     {{"docs/readme", "hello\n"}, {"top", "top"}, {"settypes", tree_log}}},
    {"-u extracts", {"-u", "a.arc"}, pq, "p                              unstored\n"
                                         "q                              unstored\n", "", 0,
     {{"p", "P-new"}, {"q", "Q-new"}}},

    // Opening.
    {"missing archive", {"-t", "nope"}, tree, "", "arxtra error: cannot open archive \"nope\": No such file or directory\n",
     1, {}},
    {"missing archive, quiet", {"-tq", "nope"}, tree, "", "", 1, {}},
    {"missing archive, extract: no log", {"-x", "nope"}, tree, "",
     "arxtra error: cannot open archive \"nope\": No such file or directory\n", 1, {}},
    {".arc fallback", {"-t", "a"}, tree, "docs/readme                    OK (stored)\n"
                                         "top                            OK (stored)\n", "", 0,
     {}},
    {"no fallback for a base name over 8 characters",
     {"-t", "abcdefghi"},
     "",
     "",
     "arxtra error: cannot open archive \"abcdefghi\": No such file or directory\n",
     1,
     {},
     {{"abcdefghi.arc", tree}}},
    {"fallback for 8 characters",
     {"-t", "abcdefgh"},
     "",
     "top                            OK (stored)\n",
     "",
     0,
     {},
     {{"abcdefgh.arc", stored("top", "x") + arc_end()}}},
    {"empty archive", {"-x", "a.arc"}, "", "", "arxtra error: archive \"a.arc\" is empty\n", 1,
     {}},
    {"empty archive, quiet: the log is still made", {"-xq", "a.arc"}, "", "", "", 0,
     {}},
    {"empty archive, quiet and verbose", {"-tqv", "a.arc"}, "", "total of 0 bytes in 0 files\n",
     "", 0, {}},
    {"log cannot be made",
     {"-x", "-L", "nodir/log", "a.arc"},
     tree,
     "docs/readme                    unstored\ntop                            unstored\n",
     "arxtra warning: unable to open logfile \"nodir/log\": No such file or directory\n",
     5,
     {{"docs/readme", "hello\n"}, {"top", "top"}}},
    {"log cannot be made, quiet",
     {"-xq", "-Lnodir/log", "a.arc"},
     tree,
     "",
     "arxtra warning: unable to open logfile \"nodir/log\": No such file or directory\n",
     5,
     {{"docs/readme", "hello\n"}, {"top", "top"}}},
    {"log under another name",
     {"-xLmylog", "a.arc"},
     tree,
     "docs/readme                    unstored\ntop                            unstored\n",
     "",
     0,
     {{"docs/readme", "hello\n"}, {"top", "top"}, {"mylog", tree_log}}},
    {"an existing log is kept: lines are appended",
     {"-x", "a.arc"},
     "junk",
     "bad archive header\n",
     "",
     2,
     {},
     {{"settypes", "old lines"}}},
    {"lines go after those of an earlier run",
     {"-x", "a.arc"},
     arc_entry(riscos_file("two", "2")) + arc_end(),
     "two                            unstored\n",
     "",
     0,
     {{"two", "2"}, {"settypes", "SYS \"OS_File\", 1, \"one\", &ffffff46, &12345678,, &33\n"
                                 "SYS \"OS_File\", 1, \"two\", &ffffff46, &12345678,, &33\n"}},
     {{"settypes", "SYS \"OS_File\", 1, \"one\", &ffffff46, &12345678,, &33\n"}}},
    {"an unrelated file named like the log is kept",
     {"-x", "a.arc"},
     arc_entry(riscos_file("two", "2")) + arc_end(),
     "two                            unstored\n",
     "",
     0,
     {{"two", "2"}, {"settypes", "my notes\nSYS \"OS_File\", 1, \"two\", &ffffff46, &12345678,, &33\n"}},
     {{"settypes", "my notes\n"}}},
    // A directory opens, but reads fail: status 3, named for what it is.
    {"archive is a directory: reads fail",
     {"-t", "d"},
     "",
     "",
     "arxtra error: \"d\" is a directory, not an archive\n",
     3,
     {},
     {{"d/x", "x"}}},
    {"archive is a directory, quiet", {"-tq", "d"}, "", "", "", 3, {}, {{"d/x", "x"}}},
    {"archive is a directory, extract: no log", {"-x", "d"}, "", "",
     "arxtra error: \"d\" is a directory, not an archive\n", 3, {}, {{"d/x", "x"}}},

    // The walk: ends and directories.
    {"no end marker", {"-t", "a.arc"}, stored("one", "1") + stored("two", "2"),
     "one                            OK (stored)\n"
     "two                            OK (stored)\n",
     "arxtra warning: archive ends without its end marker\n", 5, {}},
    {"nothing after the top-level end is read", {"-t", "a.arc"},
     stored("one", "1") + arc_end() + "garbage", "one                            OK (stored)\n", "", 0, {}},
    {"only an end marker", {"-t", "a.arc"}, arc_end(), "", "", 0, {}},
    {"end marker with bit 7", {"-t", "a.arc"}, std::string("\x1A\x80", 2) + "garbage", "", "", 0,
     {}},
    {"nested directories",
     {"-x", "a.arc"},
     arc_directory("a") + arc_directory("b") + stored("x", "X") + arc_end() + arc_end() +
         stored("y", "Y") + arc_end() + stored("z", "Z"),
     "a/b/x                          unstored\ny                              unstored\n",
     "",
     0,
     {{"a/b/x", "X"},
      {"y", "Y"}}},
    {"nested directories, test: nothing made",
     {"-tv", "a.arc"},
     arc_directory("a") + arc_directory("b") + stored("x", "X") + arc_end() + arc_end() +
         stored("y", "Y") + arc_end(),
     header_lines + "a/b/x                                1 00-XXX-80 00:00:00  ---- OK (stored)\n"
                    "y                                    1 00-XXX-80 00:00:00  ---- OK (stored)\n"
                    "total of 2 bytes in 2 files\n",
     "",
     0,
     {}},
    {"ArcFS magic where the first marker belongs", {"-t", "a.arc"},
     build_arcfs({{.object_type = 0x82, .name = "file", .data = "data"}}),
     "file                           OK (stored)\n", "", 0, {}},
    {"broken ArcFS magic", {"-t", "a.arc"}, "Archivf\0", "bad archive header\n", "", 2, {}},
    {"ArcFS magic cut short by the end of the file", {"-t", "a.arc"}, "Arc",
     "bad archive header\n", "", 2, {}},
    {"broken magic after an entry", {"-t", "a.arc"}, stored("one", "1") + "Arcx",
     "one                            OK (stored)\nbad archive header\n", "", 2, {}},

    // Header failures.
    {"not an archive", {"-t", "a.arc"}, "hello, world", "bad archive header\n", "", 2, {}},
    {"not an archive, quiet", {"-tq", "a.arc"}, "hello, world", "", "", 2, {}},
    {"not an archive, list", {"-l", "a.arc"}, "hello, world", "bad archive header\n", "", 2, {}},
    {"retry finds no marker", {"-tR", "a.arc"}, "hello, world",
     "bad archive header... retrying\n", "arxtra: 1 damaged stretch skipped (12 bytes)\n",
     2, {}},
    {"retry finds the next entry", {"-tR", "a.arc"}, "junk" + stored("one", "1") + arc_end(),
     "bad archive header... retrying\none                            OK (stored)\n",
     "arxtra: 1 damaged stretch skipped (4 bytes)\n", 5, {}},
    {"retry, quiet", {"-xqR", "a.arc"}, "junk" + stored("one", "1") + arc_end(),
     "... retrying\n", "", 5,
     {{"one", "1"}}},
    {"no retry in list mode", {"-lR", "a.arc"}, "junk" + stored("one", "1") + arc_end(),
     "bad archive header\n", "", 2, {}},
    {"scan: a marker after a marker is consumed with it", {"-tR", "a.arc"},
     "j\x1A" + stored("one", "1") + stored("two", "2") + arc_end(),
     "bad archive header... retrying\ntwo                            OK (stored)\n",
     "arxtra: 1 damaged stretch skipped (32 bytes)\n", 5, {}},
    {"scan: a marker before an unknown method byte is passed over", {"-tR", "a.arc"},
     "j\x1A\x0B" + stored("one", "1") + arc_end(),
     "bad archive header... retrying\none                            OK (stored)\n",
     "arxtra: 1 damaged stretch skipped (3 bytes)\n", 5, {}},
    {"scan: squeezed and old crunched headers are taken", {"-tR", "a.arc"},
     "j" + arc_entry(coded_entry(4, "m4", squeeze("four"), "four")) +
         "j" + arc_entry(coded_entry(5, "m5", crunch_old("five", 5), "five")) +
         "j" + arc_entry(coded_entry(6, "m6", crunch_old("six", 6), "six")) +
         "j" + arc_entry(coded_entry(7, "m7", crunch_old("seven", 7), "seven")) + arc_end(),
     "bad archive header... retrying\nm4                             OK (squeezed)\n"
     "bad archive header... retrying\nm5                             OK (crunched)\n"
     "bad archive header... retrying\nm6                             OK (crunched)\n"
     "bad archive header... retrying\nm7                             OK (crunched)\n",
     "arxtra: 4 damaged stretches skipped (4 bytes)\n", 5, {}},
    {"scan: method bytes with bit 7 count", {"-tR", "a.arc"},
     "j" + arc_entry(riscos_file("one", "1")) + arc_end(),
     "bad archive header... retrying\none                            OK (stored)\n",
     "arxtra: 1 damaged stretch skipped (1 byte)\n", 5, {}},
    {"scan never takes an end marker", {"-tR", "a.arc"}, std::string("junk\x1A\x00", 6),
     "bad archive header... retrying\n", "arxtra: 1 damaged stretch skipped (6 bytes)\n", 2,
     {}},
    {"scan: a marker as the last byte", {"-tR", "a.arc"}, "junk\x1A",
     "bad archive header... retrying\n", "arxtra: 1 damaged stretch skipped (5 bytes)\n", 2,
     {}},
    // Data that run past the end of the file: the entry is cut short, in
    // every mode. After big's header 3 bytes are left (its 1 and the end
    // marker).
    {"complen beyond the end", {"-t", "a.arc"}, complen("big", "1", 1000) + arc_end(),
     "big                            cut short: 997 bytes missing\n",
     "arxtra: 1 of 1 entry failed (1 cut short)\n", 5, {}},
    {"complen beyond the end, not selected", {"-t", "a.arc", "other"},
     complen("big", "1", 1000) + arc_end(), "", "arxtra: no entry matches \"other\"\n", 5, {}},
    {"complen beyond the end, list", {"-l", "a.arc"}, complen("big", "1", 1000) + arc_end(),
     "big                            cut short: 997 bytes missing\n",
     "arxtra: 1 of 1 entry failed (1 cut short)\n", 5, {}},
    // The size check counts headers too: after two's 29-byte header, 6
    // bytes are left (its data and the end marker), although 35 are left
    // after one's data.
    {"complen beyond what the headers leave", {"-t", "a.arc"},
     stored("one", "aaaa") + complen("two", "bbbb", 7) + arc_end(),
     "one                            OK (stored)\n"
     "two                            cut short: 1 byte missing\n",
     "arxtra: 1 of 2 entries failed (1 cut short)\n", 5, {}},
    // Exactly what is left passes; the data then take the end marker with
    // them, so the archive ends without one.
    {"complen exactly what the headers leave", {"-t", "a.arc"},
     stored("one", "aaaa") + complen("two", "bbbb", 6) + arc_end(),
     "one                            OK (stored)\n"
     "two                            OK (stored)\n",
     "arxtra warning: archive ends without its end marker\n", 5, {}},
    // With -R a header found in the data makes a bad header of it (a
    // damaged stretch from big's header to two's).
    {"complen beyond the end, retry", {"-tR", "a.arc"},
     complen("big", "1", 1000) + stored("two", "2") + arc_end(),
     "bad archive header... retrying\ntwo                            OK (stored)\n",
     "arxtra: 1 damaged stretch skipped (30 bytes)\n", 5, {}},
    {"complen beyond the end, retry finds nothing", {"-tR", "a.arc"},
     complen("big", "1", 1000) + arc_end(),
     "big                            cut short: 997 bytes missing\n",
     "arxtra: 1 of 1 entry failed (1 cut short)\n", 5, {}},
    {"the totals close every run that walked", {"-tv", "a.arc"},
     stored("one", "1") + "junk",
     header_lines + "one                                  1 00-XXX-80 00:00:00  ---- OK (stored)\n"
                    "bad archive header\ntotal of 1 bytes in 1 files\n",
     "", 2, {}},
    {"no totals when the archive cannot be opened", {"-tv", "nope"}, "", "",
     "arxtra error: cannot open archive \"nope\": No such file or directory\n", 1, {}},
    {"no totals when the archive is empty", {"-tv", "a.arc"}, "", "",
     "arxtra error: archive \"a.arc\" is empty\n", 1, {}},
    {"header cut short", {"-t", "a.arc"}, stored("one", "1").substr(0, 10),
     "bad archive header\n", "", 2, {}},
    {"header cut short, retry", {"-tR", "a.arc"}, stored("one", "1").substr(0, 10),
     "bad archive header... retrying\n", "arxtra: 1 damaged stretch skipped (10 bytes)\n", 2,
     {}},
    {"marker as the last byte", {"-t", "a.arc"}, stored("one", "1") + "\x1A",
     "one                            OK (stored)\nbad archive header\n", "", 2, {}},
    // A header that the end of the file cuts short is not trusted, even
    // where the fields it does hold look sound.
    {"directory header cut short in its RISC OS words", {"-x", "a.arc"},
     arc_directory("docs").substr(0, 35), "bad archive header\n", "", 2,
     {}},
    {"file header cut short after its lengths", {"-t", "a.arc"},
     stored("one", "1") + arc_entry(riscos_file("two", "abc")).substr(0, 38),
     "one                            OK (stored)\nbad archive header\n", "", 2, {}},

    // Unsupported methods.
    {"unsupported methods", {"-t", "a.arc"}, unknown_methods,
     "first                          OK (stored)\n"
     "m11                            unsupported archive type 11\n"
     "m12                            unsupported archive type 12\n"
     "m20                            unsupported archive type 20\n"
     "m10                            unsupported archive type 10\n"
     "m126                           unsupported archive type 126\n"
     "last                           OK (stored)\n",
     "arxtra: 5 of 7 entries failed (5 unsupported methods)\n", 5, {}},
    {"unsupported method with bit 7", {"-t", "a.arc"},
     arc_entry({.comptype = 0x8B, .name = "rare", .data = "xyz"}) + stored("two", "2") +
         arc_end(),
     "rare                           unsupported archive type 11\n"
     "two                            OK (stored)\n", "arxtra: 1 of 2 entries failed (1 unsupported method)\n", 5, {}},
    {"unsupported method, extract: no file is made", {"-x", "a.arc"},
     with_method(11, "rare", "xyz") + stored("two", "2") + arc_end(),
     "rare                           unsupported archive type 11\n"
     "two                            unstored\n", "arxtra: 1 of 2 entries failed (1 unsupported method)\n", 5,
     {{"two", "2"}}},
    {"unsupported method, quiet", {"-tq", "a.arc"},
     with_method(11, "rare", "xyz") + stored("two", "2") + arc_end(),
     "unsupported archive type 11\n", "", 5, {}},
    {"unsupported method: its data are skipped", {"-t", "a.arc"}, hiding,
     "eleven                         unsupported archive type 11\n"
     "after                          OK (stored)\n", "arxtra: 1 of 2 entries failed (1 unsupported method)\n", 5, {}},
    // The scan itself never stops at an unknown method: "one" comes first.
    {"after a resynchronisation an unsupported method scans again", {"-tR", "a.arc"},
     "junk" + stored("one", "1") + hiding,
     "bad archive header... retrying\n"
     "one                            OK (stored)\n"
     "eleven                         unsupported archive type 11\n"
     "inner                          OK (stored)\nafter                          OK (stored)\n",
     "arxtra: 1 of 4 entries failed (1 unsupported method)\n"
     "arxtra: 2 damaged stretches skipped (33 bytes)\n", 5, {}},

    // Quiet.
    {"quiet extract", {"-xq", "a.arc"}, tree, "", "", 0,
     {{"docs/readme", "hello\n"}, {"top", "top"}, {"settypes", tree_log}}},
    {"quiet verbose: only the totals", {"-lqv", "a.arc"}, tree, "total of 9 bytes in 2 files\n",
     "", 0, {}},
    {"quiet, bad header: nothing", {"-xq", "a.arc"}, stored("one", "1") + "xyz", "", "", 2,
     {{"one", "1"}}},

    // Directory entries in extract mode.
    {"directory path exists as a file", {"-x", "a.arc"}, tree,
     "docs exists as a file... aborting\n", "", 4, {}, {{"docs", "x"}}},
    {"directory path exists as a file, quiet", {"-xq", "a.arc"}, tree, "", "", 4,
     {}, {{"docs", "x"}}},
    // An entry that cannot be expanded leaves no file where there was none,
    // and never empties a file that was there, forced or answered.
    {"unsupported method over an existing file", {"-xf", "a.arc"},
     with_method(12, "keep", "zz") + with_method(12, "new", "zz") + arc_end(),
     "keep                           unsupported archive type 12\n"
     "new                            unsupported archive type 12\n", "arxtra: 2 of 2 entries failed (2 unsupported methods)\n", 5,
     {}, {{"keep", "good copy"}}},
    {"unsupported method over an existing file, answered yes", {"-x", "a.arc"},
     with_method(12, "keep", "zz") + arc_end(),
     "keep                           \n\"keep\" exists, overwrite ? (Yes/No/All/Rename): "
     "unsupported archive type 12\n", "arxtra: 1 of 1 entry failed (1 unsupported method)\n", 5,
     {}, {{"keep", "good copy"}}, nullptr, "y\n"},
    {"a log named like the archive is not opened", {"-x", "-L", "a.arc", "a.arc"},
     stored("one", "1") + arc_end(), "one                            unstored\n",
     "arxtra warning: unable to open logfile \"a.arc\"\n", 5, {{"one", "1"}}},
    // Entries named like the archive or the log never overwrite them.
    {"entries named like the archive and the log, forced", {"-xf", "a.arc"},
     stored("a.arc", "evil") + stored("settypes", "evil") + stored("ok", "fine") + arc_end(),
     "a.arc                          is the archive or its log... skipping\n"
     "settypes                       is the archive or its log... skipping\n"
     "ok                             unstored\n", "arxtra: 2 of 3 entries failed (2 are the archive or its log)\n", 5,
     {{"ok", "fine"}}},
    {"entries named like the archive and the log, not asked", {"-x", "a.arc"},
     stored("a.arc", "evil") + stored("settypes", "evil") + arc_end(),
     "a.arc                          is the archive or its log... skipping\n"
     "settypes                       is the archive or its log... skipping\n", "arxtra: 2 of 2 entries failed (2 are the archive or its log)\n", 5,
     {}, {}, nullptr, "y\ny\n"},
    {"a link where a directory goes: passed over with all inside", {"-x", "a.arc"}, tree,
     "docs                           is a link or special file, not a directory... skipping\n"
     "top                            unstored\n", "", 5,
     {{"top", "top"}, {"settypes", "SYS \"OS_File\", 1, \"top\", &ffffeb46, &12345678,, &33\n"}},
     {},
     [](const std::string& d) { symlink_to(d, "nowhere/docs", "docs"); }},
    {"a link where a directory goes, quiet", {"-xq", "a.arc"}, tree, "", "", 5,
     {{"top", "top"}, {"settypes", "SYS \"OS_File\", 1, \"top\", &ffffeb46, &12345678,, &33\n"}},
     {},
     [](const std::string& d) { symlink_to(d, "nowhere/docs", "docs"); }},
    {"directory exists already", {"-x", "a.arc"}, tree, "docs/readme                    unstored\n"
                                                        "top                            unstored\n",
     "", 0, {{"docs/readme", "hello\n"}, {"top", "top"}, {"settypes", tree_log}}, {},
     [](const std::string& d) { mkdirs(d, "docs"); }},
    {"directories are not made in test mode", {"-t", "a.arc"},
     arc_directory("d") + arc_end() + arc_end(), "",
     "", 0, {}},

    // File entries in extract mode.
    {"file path is a directory", {"-x", "a.arc"}, pq,
     "p                              exists as a directory... skipping\n"
     "q                              unstored\n", "arxtra: 1 of 2 entries failed (1 directory in the way)\n", 5,
     {{"q", "Q-new"}}, {},
     [](const std::string& d) { mkdirs(d, "p"); }},
    {"a link where a file goes is an existing name", {"-x", "a.arc"}, pq,
     "p                              \n"
     "\"p\" exists, overwrite ? (Yes/No/All/Rename): "
     "q                              unstored\n", "", 0,
     {{"q", "Q-new"}}, {},
     [](const std::string& d) { symlink_to(d, "nowhere/p", "p"); }, "n\n"},
    {"file cannot be created: a new name in a directory that is not there", {"-x", "a.arc"},
     pq, "p                              \n"
         "\"p\" exists, overwrite ? (Yes/No/All/Rename): enter new filename: "
         "*** new file must extract into this directory ***\n"
         "unable to create\n"
         "q                              unstored\n",
     "arxtra: 1 of 2 entries failed (1 could not be created or written)\n", 5,
     {{"q", "Q-new"}},
     {{"p", "P-old"}}, nullptr, "r\nnowhere/p\n"},
    {"write error: the file that was there stays", {"-xf", "a.arc"}, pq,
     "p                              error writing file: No space left on device\n"
     "q                              error writing file: No space left on device\n",
     "arxtra: 2 of 2 entries failed (2 could not be created or written)\n", 5,
     {}, {{"p", "P-old"}}, nullptr, "", full_disk_env(2)},
    {"CRC mismatch: the file stays, unlogged", {"-x", "a.arc"},
     bad_crc("p", "P-bad") + stored("q", "Q-new") + arc_end(),
     "p                              failed CRC check\n"
     "q                              unstored\n", "arxtra: 1 of 2 entries failed (1 failed CRC check)\n", 5,
     {{"p", "P-bad"}, {"q", "Q-new"}}},
    {"file path is a directory, quiet", {"-xq", "a.arc"}, pq, "", "", 5,
     {{"q", "Q-new"}}, {},
     [](const std::string& d) { mkdirs(d, "p"); }},
    {"file cannot be created, quiet", {"-xq", "a.arc"}, pq,
     "\n\"p\" exists, overwrite ? (Yes/No/All/Rename): enter new filename: "
     "*** new file must extract into this directory ***\n", "", 5,
     {{"q", "Q-new"}},
     {{"p", "P-old"}}, nullptr, "r\nnowhere/p\n"},
    {"write error, quiet", {"-xqf", "a.arc"}, pq, "", "", 5,
     {}, {{"p", "P-old"}}, nullptr, "", full_disk_env(2)},
    {"CRC mismatch, quiet", {"-tq", "a.arc"}, bad_crc("p", "P-bad") + arc_end(), "", "", 5, {}},
    {"CRC mismatch, test", {"-t", "a.arc"}, bad_crc("p", "P-bad") + arc_end(),
     "p                              failed CRC check\n", "arxtra: 1 of 1 entry failed (1 failed CRC check)\n", 5, {}},
    {"overwrite: no", {"-x", "a.arc"}, pq,
     "p                              \n"
     "\"p\" exists, overwrite ? (Yes/No/All/Rename): q                              unstored\n", "", 0,
     {{"q", "Q-new"}},
     {{"p", "P-old"}}, nullptr, "n\n"},
    {"overwrite: all asks once", {"-x", "a.arc"}, pq,
     "p                              \n"
     "\"p\" exists, overwrite ? (Yes/No/All/Rename): unstored\n"
     "q                              unstored\n", "", 0,
     {{"p", "P-new"}, {"q", "Q-new"}},
     {{"p", "P-old"}, {"q", "Q-old"}}, nullptr, "a\n"},
    {"overwrite: rename to a name that exists asks again", {"-x", "a.arc"},
     stored("p", "P-new") + arc_end(),
     "p                              \n"
     "\"p\" exists, overwrite ? (Yes/No/All/Rename): enter new filename: \n"
     "\"" + long_name +
         "\" exists, overwrite ? (Yes/No/All/Rename): unstored\n",
     "", 0,
     {{long_name, "P-new"}},
     {{"p", "P-old"}, {long_name, "S-old"}}, nullptr, answer79('r') + long_name + "\n" + "y\n"},
    {"the overwrite question is asked also when quiet", {"-xq", "a.arc"}, pq,
     "\n\"p\" exists, overwrite ? (Yes/No/All/Rename): ", "", 0,
     {{"p", "P-new"}, {"q", "Q-new"}},
     {{"p", "P-old"}}, nullptr, "y\n"},
    {"force", {"-xf", "a.arc"}, pq, "p                              unstored\n"
                                    "q                              unstored\n", "", 0,
     {{"p", "P-new"}, {"q", "Q-new"}},
     {{"p", "P-old"}, {"q", "Q-old"}}},

    // Selection, names and the log.
    {"selection: only the named file is printed and counted", {"-tv", "a.arc", "top"}, tree,
     header_lines + "top                                  3 01-Jan-94 12:00:00  &feb OK (stored)\n"
                    "total of 3 bytes in 1 files\n",
     "", 0, {}},
    {"file-type suffix: not in the listing text, in the file and the log", {"-xT", "a.arc"}, tree,
     "docs/readme                    unstored\ntop                            unstored\n", "", 0,
     {{"docs/readme.fff", "hello\n"}, {"top.feb", "top"}, {"settypes",
       "SYS \"OS_File\", 1, \"docs.readme/fff\", &ffffff46, &12345678,, &33\n"
       "SYS \"OS_File\", 1, \"top/feb\", &ffffeb46, &12345678,, &33\n"}}},
    {"a double quote in a name is doubled in the log", {"-x", "a.arc"},
     arc_entry(riscos_file("a\"b", "q")) + arc_end(), "a\"b                            unstored\n", "", 0,
     {{"a\"b", "q"}, {"settypes", "SYS \"OS_File\", 1, \"a\"\"b\", &ffffff46, &12345678,, &33\n"}}},
    {"-C lowercases names", {"-xC", "a.arc"}, arc_entry(riscos_file("ReadMe", "r")) + arc_end(),
     "readme                         unstored\n", "", 0,
     {{"readme", "r"}, {"settypes", "SYS \"OS_File\", 1, \"readme\", &ffffff46, &12345678,, &33\n"}}},
    {"log: attributes keep their low 16 bits", {"-x", "a.arc"},
     arc_entry({.comptype = 0x82, .name = "w", .data = "w", .load = 0x8000, .exec = 0xABCDEF01,
                .attr = 0x12345678}) + arc_end(),
     "w                              unstored\n", "", 0,
     {{"w", "w"}, {"settypes", "SYS \"OS_File\", 1, \"w\", &8000, &abcdef01,, &5678\n"}}},
};
// clang-format on

TEST(Driver, Runs) {
  // Rows that cannot run on this system are left with continue instead of GTEST_SKIP, which would
  // end the whole test. The checks below are EXPECTs for the same reason: one failing row does not
  // keep the later ones from running.
  for (const DriverCase& c : driver_cases) {
    // All rows share the same check lines, so a failure can be tied to its row only through this
    // text.
    SCOPED_TRACE(c.what);
    // The presence of a setup function is the whole condition, so rows whose setup merely makes a
    // directory are passed over together with the ones that make links. The helper returns true
    // when the row has to be left out.
    if (c.setup && skip_row_unless_linux("symbolic links")) {
      continue;
    }
    if (!c.env.empty() && skip_row_unless_linux("LD_PRELOAD fault injection")) {
      continue;
    }
    // These rows are recognised by the wording of what, three of them at present. A new row of
    // this kind needs the same phrase in its name, and renaming one of the existing rows would
    // make it run where a directory reports no size.
    if (std::string(c.what).find("archive is a directory") !=
            std::string::npos &&
        skip_row_unless_linux("a directory with a size (Windows gives none)")) {
      continue;
    }
    // Also matched by the row's name. The row extracts a file called a"b, a name the host must be
    // able to create before the doubling of the quote in the log can be observed.
    if (std::string(c.what).find("double quote") != std::string::npos &&
        skip_row_unless_linux("a '\"' in a name, which Windows refuses")) {
      continue;
    }
    // A row that shows the question runs at a terminal, where it goes to
    // standard output with the lines.
    const bool asks = c.out.find("exists, overwrite ?") != std::string::npos;
    // Derived from the expected text, so a row that should ask but leaves the question out of its
    // out field runs without a terminal. The answers fed to the program are not echoed: the
    // expected output goes straight from the question to what the program prints next.
    if (asks && skip_row_unless_linux("a pseudo-terminal")) {
      continue;
    }
    std::map<std::string, std::string> files = c.before;
    // Set after the copy from before, so the archive field has the last word on a.arc. The file is
    // there even in rows that open another name, and it takes part in the comparison at the end.
    files["a.arc"] = c.archive;
    // The program runs as a separate process on the files laid down above. The result holds its
    // status, both output streams and the files found afterwards.
    const CliResult r = run_cli(
        c.args,
        {.stdin_bytes = c.stdin_bytes, .files = files, .setup = c.setup,
         .env = c.env, .stdout_terminal = asks});
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err);
    // Starting from everything that was laid down means a row needs to list only differences. An
    // archive damaged by the run, or an old file emptied by a failed extraction, therefore fails
    // even in a row whose made is empty.
    std::map<std::string, std::string> want = files;
    // An entry in made either adds a file or replaces the bytes of one from before. In the row
    // that answers all, p and q start as P-old and Q-old and are wanted as P-new and Q-new; in the
    // row that answers no, only q is listed and p stays P-old.
    for (const auto& [path, bytes] : c.made) {
      want[path] = bytes;
    }
    std::map<std::string, std::string> got;
    // Only the bytes are carried over. Times are left out because they are the subject of
    // StampsExtractedFiles.
    for (const auto& [path, info] : r.files) {
      got[path] = info.bytes;
    }
    // Equality of the whole maps works both ways: a wanted file that is missing fails, and so does
    // one too many, such as a log that should not have been left behind.
    EXPECT_EQ(got, want);
    EXPECT_TRUE(r.outside.empty());
  }
}

// Extracted files carry the entry's date when the load address is
// date-stamped or the entry has no RISC OS information (its MS-DOS date);
// -s, a failed CRC check and an MS-DOS date word of 0 leave the time of
// writing.
TEST(Driver, StampsExtractedFiles) {
  // Same kind of entry as typed, with a date-stamped load address, but with a wrong CRC. What
  // keeps it from being stamped can then only be the failed check.
  ArcEntry broken = riscos_file("broken", "b");
  broken.crc = 0x0201;
  // An entry without RISC OS information, so its date must come from the MS-DOS words. 0x1C21
  // holds year 14 counted from 1980, month 1 and day 1, hence 1 January 1994; 0x6000 holds hour 12
  // with no minutes or seconds.
  ArcEntry plain{.comptype = 2, .name = "plain", .data = "p",
                 .date = 0x1C21, .time = 0x6000};
  const std::string archive = arc_entry(riscos_file("typed", "t")) +
                              arc_entry(plain) + arc_entry(broken) +
                              arc_end();
  // A lower bound for files that keep the time of writing. The minute of slack absorbs small
  // differences between this clock and the file system's, and the bound is still decades later
  // than the entries' own date.
  const time_t before = std::time(nullptr) - 60;
  // The comparison is exact, so the program has to run with UTC as its time zone: MS-DOS times
  // carry no zone, and a local one would shift the result by its offset.
  const time_t entry_time = 757425600;  // 1994-01-01 12:00:00 UTC
  {
    const CliResult r =
        run_cli({"-x", "a.arc"}, {.files = {{"a.arc", archive}}});
    // The bad CRC of broken makes 5 the right status even though the other two entries succeed.
    // Standard output is added to the message to show which line went wrong.
    ASSERT_EQ(r.status, 5) << r.out;
    EXPECT_EQ(r.out,
              "typed                          unstored\n"
              "plain                          unstored\n"
              "broken                         failed CRC check\n");
    // Stops the test here if nothing was extracted, before the lookups with at(), which throw for
    // a missing key.
    ASSERT_TRUE(r.has_file("typed"));
    EXPECT_EQ(r.files.at("typed").mtime, entry_time);
    // The access time must be set along with the modification time, not left at the moment of
    // extraction.
    EXPECT_EQ(r.files.at("typed").atime, entry_time);
    EXPECT_EQ(r.files.at("plain").mtime, entry_time);
    // The file is kept in spite of the failed check, so there is a time to look at, and it must be
    // a recent one.
    EXPECT_GE(r.files.at("broken").mtime, before);
  }
  {
    // The same archive with -s. Both files that were stamped above must now have a recent time,
    // whichever source their date would have come from.
    const CliResult r =
        run_cli({"-xs", "a.arc"}, {.files = {{"a.arc", archive}}});
    ASSERT_EQ(r.status, 5);
    EXPECT_GE(r.files.at("typed").mtime, before);
    EXPECT_GE(r.files.at("plain").mtime, before);
  }
}

// An entry whose path would be longer than the host takes is not written;
// the message ends its line (whose path is cut after 4,095 bytes) and the
// walk goes on. 292 directories of 13 characters make a directory path of
// 4087 bytes.
TEST(Driver, PathTooLongIsSkipped) {
  // Skips the whole test, unlike the per-row helper used in Runs.
  SKIP_UNLESS_LINUX("paths near 4095 bytes, which Wine cannot hand to Linux once its prefix is added");
  std::string archive;
  std::string dir;
  // Builds the nested directory entries and, in step with them, the path they add up to. A
  // separator goes in front of each name but the first: 292 names of 13 bytes and 291 slashes are
  // 3796 + 291 = 4087 bytes.
  for (int i = 0; i < 292; ++i) {
    archive += arc_directory("abcdefghijklm");
    if (i > 0) {
      dir += '/';
    }
    dir += "abcdefghijklm";
  }
  // The expected message depends on this exact length, so a change to the count or the name above
  // is caught here and not in a confusing mismatch of 4 KB strings.
  ASSERT_EQ(dir.size(), 4087u);
  // The first name brings the path to 4087 + 1 + 13 = 4101 bytes, over the limit of 4095. The
  // second comes to 4089 and fits, which shows that the directory itself is usable and that only
  // the one entry is passed over.
  archive += stored("nopqrstuvwxyz", "long") + stored("x", "short");
  // Each directory is closed by an end marker of its own. With one too few, the entry after would
  // still land inside a directory; with one too many, the walk would stop before reaching it.
  for (int i = 0; i < 292; ++i) {
    archive += arc_end();
  }
  // An entry at the top level, written only if the walk has come all the way back out of the nest
  // after skipping one of its files.
  archive += stored("after", "a") + arc_end();
  const CliResult r = run_cli({"-x", "a.arc"}, {.files = {{"a.arc", archive}}});
  EXPECT_EQ(r.status, 5);
  // The printed path stops at 4095 bytes: the directory's 4087, the slash and the seven letters
  // nopqrst. Both long lines have a single space or the dots after the path because padding to 30
  // columns adds nothing to a name already longer than that.
  EXPECT_EQ(r.out,
            dir + "/nopqrst... path too long for this system... skipping\n" +
                dir +
                "/x unstored\n"
                "after                          unstored\n");
  EXPECT_EQ(r.file(dir + "/x"), "short");
  EXPECT_EQ(r.file("after"), "a");
  // Checks that the cut applies to the message alone and that no file appears under the full name.
  EXPECT_FALSE(r.has_file(dir + "/nopqrstuvwxyz"));
}

// Read errors part way through the archive, made by a preloaded read(2)
// that fails from a given offset on (the first refill, 256 KiB in).
std::vector<std::string> read_fault_env(uint64_t offset) {
  // May be null when the variable is not set, and building a std::string from a null pointer is
  // undefined, hence the test before it is used below.
  const char* asan = std::getenv("ASAN_OPTIONS");
  // The caller's sanitizer options are kept and one is appended after a colon. AddressSanitizer
  // normally insists on being the first library loaded, and a preloaded library comes before it;
  // without the extra option an instrumented program would stop at startup, before reading
  // anything.
  return {std::string("LD_PRELOAD=") + ARXTRA_READ_FAULT_LIB,
          "ARXTRA_FAIL_READ_AT=" + std::to_string(offset),
          std::string("ASAN_OPTIONS=") + (asan ? asan : "") +
              ":verify_asan_link_order=0"};
}

TEST(Driver, ReadErrorsInsideTheArchive) {
  SKIP_UNLESS_LINUX("LD_PRELOAD fault injection");
  // Both archives below are laid out around this offset, 262144: one has entry data running across
  // it, the other has a header starting just before it.
  constexpr uint64_t fail_at = 256 * 1024;
  // A stored entry whose data run past the failing offset.
  std::string big_data(300 * 1024, '\0');
  // A repeating alphabet over 300 KiB. With the entry beginning at offset 0, about 44 KiB of its
  // data lie beyond the failing offset, so the decoder has already produced output when the error
  // strikes.
  for (size_t i = 0; i < big_data.size(); ++i) {
    big_data[i] = static_cast<char>('a' + i % 26);
  }
  const std::string in_data =
      stored("big", big_data) + stored("next", "n") + arc_end();
  // A marker as the last byte before the failing offset: the header after
  // it cannot be read.
  const std::string in_header =
      stored("pad", std::string(fail_at - 1 - 29, 'p')) + stored("next", "n") +
      arc_end();
  // Guards the arithmetic above. The header of pad takes 29 bytes and its data 262144 - 1 - 29 =
  // 262114, so the entry ends at 262143, which is the index of the marker that opens next. A
  // change in header size would move it and the header cases would test something else.
  ASSERT_EQ(in_header[fail_at - 1], '\x1A');
  struct {
    const char* what;
    std::vector<std::string> args;
    std::string archive;
    std::string out;
    std::string err;
    // Empty in each case: a run that hits a read error must add nothing, neither a log nor a
    // leftover partial file. The fate of big is checked apart from this.
    std::map<std::string, std::string> made;
    std::map<std::string, std::string> before = {};
  } const cases[] = {
      // Inside a decoder: the error goes to standard error, the entry's
      // line gets no end, and the partly written file is removed.
      {"entry data, test",
       {"-t", "a.arc"},
       in_data,
       "big                            ",
       "arxtra error: error reading archive: Input/output error\n"
       "arxtra: 1 of 1 entry failed (1 read error)\n",
       {}},
      {"entry data, extract",
       {"-x", "a.arc"},
       in_data,
       "big                            ",
       "arxtra error: error reading archive: Input/output error\n"
       "arxtra: 1 of 1 entry failed (1 read error)\n",
       {}},
      {"entry data, extract over a file",
       {"-xf", "a.arc"},
       in_data,
       "big                            ",
       "arxtra error: error reading archive: Input/output error\n"
       "arxtra: 1 of 1 entry failed (1 read error)\n",
       {},
       {{"big", "the old big"}}},
      {"entry data, quiet",
       {"-xq", "a.arc"},
       in_data,
       "",
       "",
       {}},
      // Inside a header: the message goes to standard output.
      {"header",
       {"-t", "a.arc"},
       in_header,
       "pad                            OK (stored)\nerror reading archive: Input/output error\n",
       "",
       {}},
      {"header, quiet", {"-tq", "a.arc"}, in_header, "", "", {}},
      {"header, list",
       {"-l", "a.arc"},
       in_header,
       "pad                           \nerror reading archive: Input/output error\n",
       "",
       {}},
  };
  // The cases differ in mode and in where the error falls, but the status and the rule about
  // leftovers are the same for all of them.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::map<std::string, std::string> files = c.before;
    files["a.arc"] = c.archive;
    // The fault applies to the started program only, through its environment; this process reads
    // files normally.
    const CliResult r = run_cli(
        c.args, {.files = files, .env = read_fault_env(fail_at)});
    // The same status whether the read fails in entry data or in a header, and with -q too, where
    // no text at all tells of the failure.
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err);
    std::map<std::string, std::string> got;
    for (const auto& [path, info] : r.files) {
      // a.arc is an input and big has a rule of its own below, so both are kept out of the
      // comparison with made. Whatever else turns up is unexpected and makes it fail.
      if (path != "a.arc" && path != "big") {
        got[path] = info.bytes;
      }
    }
    EXPECT_EQ(got, c.made);
    // "big" is what stood there, or nothing: never part of the entry.
    const auto old = c.before.find("big");
    // Existence has to match the state before the run in both directions. The entry must not
    // appear where there was nothing, and with -xf the old file must survive although overwriting
    // was allowed.
    EXPECT_EQ(r.has_file("big"), old != c.before.end());
    if (old != c.before.end()) {
      // Reached only when the case laid down a big, since the end iterator must not be
      // dereferenced. The old contents must be intact, so output from the failed attempt may not
      // have gone into the file itself.
      EXPECT_EQ(r.file("big"), old->second);
    }
  }
}

// --- Archives larger than what is read ---------------------------------

// A sparse archive: a stored entry `huge` of `huge_size` bytes (zeros,
// never written to disk), then a stored entry `tail`, then the end.
void write_sparse_archive(const std::string& path, uint32_t huge_size) {
  // Written directly with system calls because the archive is too large to build as a string. The
  // ASSERTs return from this function only; a caller goes on to its own checks after a failure.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0);
  // Just the header: the lengths are given separately and no data are passed, so the builder has
  // nothing large to hold. A CRC of 0 is right for the zeros that follow, since the CRC-16 used by
  // ARC starts at 0 and zero bytes leave it there.
  const std::string head = arc_entry({.comptype = 2,
                                      .name = "huge",
                                      .complen = huge_size,
                                      .origlen = huge_size,
                                      .crc = 0});
  const std::string rest = stored("tail", "end") + arc_end();
  // pwrite returns a signed count, -1 on failure, so the expected size is cast to the same type. A
  // short write counts as a failure too.
  ASSERT_EQ(::pwrite(fd, head.data(), head.size(), 0),
            static_cast<ssize_t>(head.size()));
  // The sum must be made in off_t, as it can pass 32 bits. For a size of 0xFFFFFFF0 the second
  // part starts at 29 + 4294967280 = 4294967309, which is beyond 4294967296.
  const off_t at = static_cast<off_t>(head.size()) + huge_size;
  // Writing past the current end leaves a hole that reads as zeros. On a file system with sparse
  // files it takes up next to no space.
  ASSERT_EQ(::pwrite(fd, rest.data(), rest.size(), at),
            static_cast<ssize_t>(rest.size()));
  ::close(fd);
}

// Bytes this process has read through read(2) so far.
uint64_t bytes_read_so_far() {
  // On Linux this lists counters as name and value pairs. Where the file does not exist the stream
  // fails at once, the loop does not run and the function gives 0.
  std::ifstream io("/proc/self/io");
  std::string key;
  uint64_t value = 0;
  while (io >> key >> value) {
    // rchar counts bytes handed over by read calls, also those served from the page cache, so data
    // that cost no disk access still show. Reading this very file adds a little to the counter for
    // the next call.
    if (key == "rchar:") {
      return value;
    }
  }
  // Stands for an unavailable counter, and the caller skips its test on it.
  return 0;
}

// Runs the driver in this process, in a fresh directory.
class InProcessRun : public ::testing::Test {
 protected:
  // Makes a directory of its own for the test and moves the whole process into it, because run
  // opens a.arc by a relative name and extraction writes to the current directory.
  void SetUp() override {
    const char* tmp = std::getenv("TMPDIR");
    std::string t = std::string(tmp ? tmp : "/tmp") + "/arxtra-driver-XXXXXX";
    // mkdtemp replaces the six X characters in place, so it needs a writable, null-terminated
    // buffer and not the string's c_str().
    std::vector<char> buf(t.begin(), t.end());
    buf.push_back('\0');
    ASSERT_NE(::mkdtemp(buf.data()), nullptr);
    dir_ = buf.data();
    // Remembered before the chdir below; the working directory belongs to the process, and the
    // tests that run later must find it as it was.
    char cwd[4096];
    ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
    old_cwd_ = cwd;
    ASSERT_EQ(::chdir(dir_.c_str()), 0);
  }
  // Removes the files these tests can leave by name, ignoring those that do not exist. rmdir works
  // only on an empty directory, so a test that creates any other file has to add it to this list
  // or the directory stays behind.
  void TearDown() override {
    ::unlink((dir_ + "/a.arc").c_str());
    ::unlink((dir_ + "/settypes").c_str());
    ::unlink((dir_ + "/tail").c_str());
    // Goes back before the directory is removed, so that the process is not left standing in one
    // that no longer exists.
    EXPECT_EQ(::chdir(old_cwd_.c_str()), 0);
    ::rmdir(dir_.c_str());
  }
  // The command line's run on a.arc with the given action letter and
  // selection; returns its status, with standard output in *out.
  int run(char action, std::vector<std::string> selection, std::string* out,
          bool verbose = false) {
    // Filled in by hand in place of parsed arguments, so fields not named here keep their
    // defaults.
    CommandLine cl;
    RunOptions& o = cl.options;
    // Set for each action: listing and testing are switched on beside it and take precedence. The
    // letter x, or any other than l and t, therefore means extraction.
    o.extract = 1;
    o.verbose = verbose ? 1 : 0;
    o.list = action == 'l';
    o.test = action == 't';
    cl.archive_name = "a.arc";
    cl.file_list = std::move(selection);
    // A new decoder for each run, so nothing is carried over from one call to the next within a
    // test.
    Decoder decoder;
    // -1 is none of the statuses the program returns, so callers expecting 0 see the failure. The
    // return comes before the capture starts; leaving with a capture open would break the next
    // one.
    if (!allocate_decoder(decoder)) {
      return -1;
    }
    // GoogleTest redirects the process's standard output until the captured text is fetched.
    // Standard error is not caught, so warnings would go to the test's own output.
    testing::internal::CaptureStdout();
    const int result = run_archive(cl, decoder);
    *out = testing::internal::GetCapturedStdout();
    return result;
  }

  std::string dir_;
  // Where TearDown returns to.
  std::string old_cwd_;
};

// Listed entries and entries that are not selected are passed over by a
// seek: the 2 GiB of `huge` are never read, whatever the mode.
TEST_F(InProcessRun, PassedOverEntriesAreNotRead) {
  if (bytes_read_so_far() == 0) {
    GTEST_SKIP() << "no /proc/self/io";
  }
  // 0x80000000 is 2147483648, one more than a signed 32-bit integer can hold, so skipping the
  // entry also shows that its length is not treated as a signed 32-bit value.
  write_sparse_archive("a.arc", 0x80000000u);
  // 4 MiB against the 2 GiB of huge. It leaves room for read buffers and for what the test
  // framework reads back itself, while reading even one percent of the entry would go over it.
  const uint64_t budget = 4u << 20;  // a few buffers at most
  // The three ways to pass over huge: listing it, and leaving it out of the selection when testing
  // and when extracting. The cases share one directory, and only the last writes tail, so the
  // overwrite question does not come up.
  struct {
    char action;
    std::vector<std::string> selection;
    std::string out;
  } const cases[] = {
      {'l',
       {},
       "huge                          \ntail                          \n"},
      {'t', {"tail"}, "tail                           OK (stored)\n"},
      {'x', {"tail"}, "tail                           unstored\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.action);
    // The counter covers the process's whole life, so only the difference between two readings
    // says anything about this run.
    const uint64_t start = bytes_read_so_far();
    std::string out;
    // A status of 0 also means that tail and the end marker were found, so the seek landed exactly
    // behind the data.
    EXPECT_EQ(run(c.action, c.selection, &out), 0);
    EXPECT_EQ(out, c.out);
    EXPECT_LT(bytes_read_so_far() - start, budget);
  }
}

// The archive size and what is left of it are not cut to 32 bits: an
// archive over 4 GiB whose first entry alone is nearly 4 GiB long.
TEST_F(InProcessRun, ArchiveOver4GiB) {
  // The file is 29 + 4294967280 + 29 + 3 + 2 = 4294967343 bytes long. Cut to 32 bits that would be
  // 47, and huge would then be taken for an entry that runs past the end of the archive.
  write_sparse_archive("a.arc", 0xFFFFFFF0u);
  std::string out;
  // The size of huge has ten digits where the column has room for eight, so its line is pushed to
  // the right; a signed 32-bit value would print as -16. The total adds the 3 bytes of tail.
  EXPECT_EQ(run('l', {}, &out, /*verbose=*/true), 0);
  EXPECT_EQ(
      out,
      "filename                          size load/date exec/time type status\n"
      "--------                          ---- --------- --------- ---- ------\n"
      "huge                          4294967280 00-XXX-80 00:00:00  ----\n"
      "tail                                 3 00-XXX-80 00:00:00  ----\n"
      "total of 4294967283 bytes in 2 files\n");
  // Repeats the walk in test mode, where tail must really be read. Its header starts at offset
  // 4294967309, so a seek that kept only 32 bits would land at 13, inside the header of huge.
  EXPECT_EQ(run('t', {"tail"}, &out), 0);
  EXPECT_EQ(out, "tail                           OK (stored)\n");
}

}  // namespace
