// Damaged copies of real and built archives through every mode: a header
// byte zeroed, the file cut inside an entry's data, between two entries,
// inside a directory, and the end marker missing. Each case gives the
// status, the summary on standard error, a line the output must hold (or
// lack) and the files left.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "support/archive_builder.h"
#include "support/cli_runner.h"

namespace {

std::string real_corpus() {
  for (const char* dir : {ARXTRA_SOURCE_DIR "/../shared/corpus/real",
                          "/work/shared/corpus/real"}) {
    if (file_exists(std::string(dir) + "/SOURCES.md")) {
      return dir;
    }
  }
  return {};
}

// The corpus is read in place; without it the real cases are skipped,
// except in CI, where they fail.
#define REQUIRE_CORPUS(root)                                         \
  do {                                                               \
    if ((root).empty()) {                                            \
      const char* ci = std::getenv("CI");                            \
      if (ci != nullptr && std::string(ci) == "true") {              \
        FAIL() << "the RISC OS corpus is missing";                   \
      }                                                              \
      GTEST_SKIP() << "no RISC OS corpus";                           \
    }                                                                \
  } while (0)

struct DamageCase {
  const char* what;
  std::vector<std::string> args;  // the archive is a.arc
  int status;
  std::string err;                // standard error, exactly
  std::vector<std::string> has;   // lines the output holds
  std::vector<std::string> lacks; // lines it must not hold
  std::vector<std::string> files;     // files left
  std::vector<std::string> no_files;  // files that must not be there
};

void check(const std::string& archive, const DamageCase& c) {
  SCOPED_TRACE(c.what);
  const CliResult r = run_cli(c.args, {.files = {{"a.arc", archive}}});
  EXPECT_EQ(r.status, c.status);
  EXPECT_EQ(r.err, c.err);
  const std::vector<std::string> lines = lines_of(r.out);
  auto holds = [&](const std::string& want) {
    for (const std::string& l : lines) {
      if (l == want || l.find(want) != std::string::npos) {
        return true;
      }
    }
    return false;
  };
  for (const std::string& want : c.has) {
    EXPECT_TRUE(holds(want)) << want << "\n" << r.out;
  }
  for (const std::string& not_want : c.lacks) {
    EXPECT_FALSE(holds(not_want)) << not_want << "\n" << r.out;
  }
  for (const std::string& f : c.files) {
    EXPECT_TRUE(r.has_file(f)) << f;
  }
  for (const std::string& f : c.no_files) {
    EXPECT_FALSE(r.has_file(f)) << f;
  }
}

std::string with_byte(std::string s, size_t at, char b) {
  s[at] = b;
  return s;
}

// director26: !Director holds Menus, which holds Files (its last file
// TreePick at 79219, its end marker at 80929) and then Internal (80931);
// the archive's last entry is !ReadMe at the top level, 158,100 bytes in
// all with the end marker.
TEST(DamagedArchives, RealArchive) {
  const std::string root = real_corpus();
  REQUIRE_CORPUS(root);
  const std::string whole =
      read_file(root + "/ncw-www/director26.arc.bin");
  ASSERT_EQ(whole.size(), 158100u);
  const std::string zeroed = with_byte(whole, 79219, '\0');
  const std::string internal = "!Director/Menus/Internal/Enumerate";
  const std::string misplaced = "!Director/Menus/Files/Internal/Enumerate";
  for (const DamageCase& c : std::vector<DamageCase>{
           {"header byte zeroed, test", {"-t", "a.arc"}, 2, "",
            {"bad archive header"}, {internal}, {}, {}},
           {"header byte zeroed, list", {"-l", "a.arc"}, 2, "",
            {"bad archive header"}, {}, {}, {}},
           // The scan passes the end marker of Files: the stated length of
           // Files closes it, so Internal is where it belongs.
           {"header byte zeroed, test, retry", {"-t", "-R", "a.arc"}, 5,
            "arxtra: 1 damaged stretch skipped (1712 bytes)\n",
            {"bad archive header... retrying", internal + " OK"},
            {misplaced, "TreePick"}, {}, {}},
           {"header byte zeroed, extract, retry", {"-x", "-R", "a.arc"}, 5,
            "arxtra: 1 damaged stretch skipped (1712 bytes)\n",
            {internal}, {},
            {internal, "!Director/Menus/Files/ScrapPurge", "!ReadMe"},
            {misplaced, "!Director/Menus/Files/TreePick"}},
           {"header byte zeroed, JSON, retry", {"-t", "-R", "--json", "a.arc"},
            5, "",
            {"\"damaged_stretches\": 1,", "\"bytes_skipped\": 1712,",
             "\"status\": 5"},
            {"Files/Internal"}, {}, {}},
       }) {
    check(zeroed, c);
  }

  // Cut 10 bytes short: the end marker and 8 bytes of !ReadMe's data.
  const std::string cut10 = whole.substr(0, whole.size() - 10);
  const std::string cut_line = "cut short: 8 bytes missing";
  for (const DamageCase& c : std::vector<DamageCase>{
           {"cut inside data, list", {"-lv", "a.arc"}, 5,
            "arxtra: 1 of 78 entries failed (1 cut short)\n",
            {"!ReadMe ", cut_line}, {}, {}, {}},
           {"cut inside data, test", {"-t", "a.arc"}, 5,
            "arxtra: 1 of 78 entries failed (1 cut short)\n",
            {"!ReadMe                        " + cut_line}, {}, {}, {}},
           {"cut inside data, extract", {"-x", "a.arc"}, 5,
            "arxtra: 1 of 78 entries failed (1 cut short)\n",
            {"!ReadMe                        " + cut_line}, {},
            {"!ReadMe.partial", "!Director/!Run"}, {"!ReadMe"}},
           {"cut inside data, retry", {"-t", "-R", "a.arc"}, 5,
            "arxtra: 1 of 78 entries failed (1 cut short)\n",
            {"!ReadMe                        " + cut_line}, {}, {}, {}},
           {"cut inside data, JSON", {"-l", "--json", "a.arc"}, 5, "",
            {"\"result\": \"cut short\", \"bytes_missing\": 8}",
             "\"status\": 5"}, {}, {}, {}},
       }) {
    check(cut10, c);
  }

  // Cut where Menus begins: !Director is still open.
  const std::string between = whole.substr(0, 64301);
  const std::string open_warning =
      "arxtra warning: archive ends without its end marker, 1 directory "
      "still open\n";
  for (const DamageCase& c : std::vector<DamageCase>{
           {"cut between entries, list", {"-l", "a.arc"}, 5, open_warning,
            {"!Director/Memory"}, {"Menus"}, {}, {}},
           {"cut between entries, test", {"-t", "a.arc"}, 5, open_warning,
            {"!Director/Memory"}, {}, {}, {}},
           {"cut between entries, extract", {"-x", "a.arc"}, 5, open_warning,
            {}, {}, {"!Director/Memory"}, {}},
           {"cut between entries, JSON", {"-t", "--json", "a.arc"}, 5, "",
            {"\"problems\": [\"archive ends without its end marker, 1 "
             "directory still open\"]"}, {}, {}, {}},
       }) {
    check(between, c);
  }

  // Cut inside Director's data, three levels from the end of !Director.
  const std::string inside_dir = whole.substr(0, 50000);
  for (const DamageCase& c : std::vector<DamageCase>{
           {"cut inside a directory, test", {"-t", "a.arc"}, 5,
            "arxtra: 1 of 6 entries failed (1 cut short)\n",
            {"!Director/Director             cut short: 14260 bytes missing"},
            {}, {}, {}},
           {"cut inside a directory, extract", {"-x", "a.arc"}, 5,
            "arxtra: 1 of 6 entries failed (1 cut short)\n", {}, {},
            {"!Director/Director.partial", "!Director/!Run"},
            {"!Director/Director"}},
       }) {
    check(inside_dir, c);
  }

  // Only the end marker missing.
  const std::string no_end = whole.substr(0, whole.size() - 2);
  for (const DamageCase& c : std::vector<DamageCase>{
           {"end marker missing, test", {"-t", "a.arc"}, 5,
            "arxtra warning: archive ends without its end marker\n",
            {"!ReadMe                        OK"}, {}, {}, {}},
           {"end marker missing, extract", {"-x", "a.arc"}, 5,
            "arxtra warning: archive ends without its end marker\n", {}, {},
            {"!ReadMe", "settypes"}, {}},
           {"end marker missing, quiet", {"-tq", "a.arc"}, 5, "", {}, {}, {},
            {}},
       }) {
    check(no_end, c);
  }
}

std::string entry(const std::string& name, const std::string& data) {
  return arc_entry({.comptype = 2, .name = name, .data = data});
}

// A RISC OS directory entry whose stated length covers `inside`.
std::string directory(const std::string& name, const std::string& inside) {
  return arc_entry({.comptype = 0x82,
                    .name = name,
                    .data = inside,
                    .load = 0xFFFDDC00,
                    .exec = 0,
                    .attr = 0x33});
}

// Built: d holds one and two, then three follows at the top level.
TEST(DamagedArchives, BuiltArchive) {
  const std::string one = entry("one", "first");
  const std::string two = entry("two", "second");
  const std::string whole =
      directory("d", one + two + arc_end()) + entry("three", "third") +
      arc_end();
  const size_t d_header = whole.size() - one.size() - two.size() - 2 -
                          entry("three", "third").size() - 2;
  const size_t two_at = d_header + one.size();
  const size_t three_at = two_at + two.size() + 2;
  struct Cut {
    const char* what;
    std::string archive;
    std::vector<DamageCase> cases;
  };
  for (const Cut& cut : std::vector<Cut>{
           // two's marker zeroed: the scan finds three (past d's end marker,
           // which it never takes) and d's stated length closes d first.
           {"zeroed", with_byte(whole, two_at, '\0'),
            {{"zeroed, retry", {"-x", "-R", "a.arc"}, 5,
              "arxtra: 1 damaged stretch skipped (" +
                  std::to_string(three_at - two_at) + " bytes)\n",
              {"three"}, {"d/three"}, {"d/one", "three"}, {"d/three", "d/two"}},
             {"zeroed", {"-x", "a.arc"}, 2, "", {"bad archive header"}, {},
              {"d/one"}, {"three"}}}},
           // The end of the file inside two's header.
           {"header cut", whole.substr(0, two_at + 10),
            {{"header cut, test", {"-t", "a.arc"}, 2, "",
              {"bad archive header"}, {}, {}, {}},
             {"header cut, list", {"-l", "a.arc"}, 2, "",
              {"bad archive header"}, {}, {}, {}}}},
           // Inside two's data: 4 of its 6 bytes and everything after are
           // missing.
           {"data cut", whole.substr(0, two_at + two.size() - 4),
            {{"data cut, pipe", {"-p", "a.arc"}, 5,
              "d/one                          unstored\n"
              "d/two                          cut short: 4 bytes missing\n"
              "arxtra: 1 of 2 entries failed (1 cut short)\n",
              {"firstse"}, {}, {}, {}},
             {"data cut, extract", {"-x", "a.arc"}, 5,
              "arxtra: 1 of 2 entries failed (1 cut short)\n",
              {"d/two                          cut short: 4 bytes missing"}, {},
              {"d/two.partial"}, {"d/two"}}}},
       }) {
    SCOPED_TRACE(cut.what);
    for (const DamageCase& c : cut.cases) {
      check(cut.archive, c);
    }
  }
}

// The part kept of an entry cut short is what the archive holds of it.
TEST(DamagedArchives, PartialHoldsWhatIsThere) {
  const std::string archive =
      entry("one", "0123456789").substr(0, 29 + 6);
  const CliResult r = run_cli({"-x", "a.arc"}, {.files = {{"a.arc", archive}}});
  EXPECT_EQ(r.status, 5);
  EXPECT_EQ(r.file("one.partial"), "012345");
  EXPECT_FALSE(r.has_file("one"));
  // A second run asks about the part it would replace, not about `one`.
  const CliResult again = run_cli(
      {"-x", "a.arc"},
      {.stdin_bytes = "n\n",
       .files = {{"a.arc", archive}, {"one", "mine"}, {"one.partial", "old"}}});
  EXPECT_NE(again.err.find("\"one.partial\" exists"), std::string::npos)
      << again.err;
  EXPECT_EQ(again.file("one"), "mine");
  EXPECT_EQ(again.file("one.partial"), "old");
}

}  // namespace
