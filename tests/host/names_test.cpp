// Archive-name fallback, selection by name, the directory path inside the
// archive, safe names and the RISC OS form of a path.
#include "host/names.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "run/options.h"

namespace {

struct FallbackCase {
  const char* name;
  const char* want;
};
const FallbackCase fallback_cases[] = {
    // Base name of at most 8 characters: ".arc" appended, no test for an
    // extension that is already there.
    {"arc1", "arc1.arc"},
    {"abcdefgh", "abcdefgh.arc"},
    {"data.x", "data.x.arc"},
    {"foo.arc", "foo.arc.arc"},
    {"", ".arc"},
    // The base name follows the last '/' or '\'.
    {"sub/abcdefgh", "sub/abcdefgh.arc"},
    {"a/very/long/directory/x", "a/very/long/directory/x.arc"},
    {"sub\\abcdefgh", "sub\\abcdefgh.arc"},
    {"longdirectory/b", "longdirectory/b.arc"},
    // More than 8 characters: the name itself.
    {"abcdefghi", "abcdefghi"},
    {"sub/abcdefghi", "sub/abcdefghi"},
    {"A:LONGNAME", "A:LONGNAME"},
    {"archive.arc", "archive.arc"},
};

TEST(ArcNameFallback, LengthRule) {
  for (const FallbackCase& c : fallback_cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(arc_name_fallback(c.name), c.want);
  }
}

TEST(ArcNameFallback, LongNameLeavesKeptBufferAlone) {
  const std::string& kept = arc_name_fallback("short");
  EXPECT_EQ(kept, "short.arc");
  const std::string long_name = "muchtoolongname";
  const std::string& same = arc_name_fallback(long_name);
  EXPECT_EQ(&same, &long_name);
  EXPECT_EQ(kept, "short.arc");
  EXPECT_EQ(arc_name_fallback("next"), "next.arc");
}

struct SelectCase {
  const char* path;
  bool want;
};

class Selection : public ::testing::Test {
 protected:
  void TearDown() override { set_file_list({}); }
};

TEST_F(Selection, WorkedExample) {
  set_file_list({"Docs/ReadMe", "Tools"});
  const SelectCase cases[] = {
      {"docs", true},         // directory along an argument's path
      {"docs/readme", true},  // case of letters ignored
      {"DOCS/README", true},
      {"docs/read", true},      // a shorter path is a prefix of the argument
      {"docs/readme2", false},  // the argument has only 11 characters
      {"docs2", false},         // '2' against '/'
      {"tools", true},
      {"tools/x", false},  // naming a directory selects it alone
      {"", true},          // a path of length 0 is selected by any name
      {"docs_readme", false},
      {"doc", true},
  };
  for (const SelectCase& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(entry_selected(c.path), c.want);
  }
}

TEST_F(Selection, NoArgumentsSelectEverything) {
  set_file_list({});
  for (const char* path : {"", "a", "a/b/c", "Docs/ReadMe.txt"}) {
    SCOPED_TRACE(path);
    EXPECT_TRUE(entry_selected(path));
  }
}

TEST_F(Selection, OnlyAsciiLettersFoldCase) {
  set_file_list({"A[\xC4@", "x_y"});
  const SelectCase cases[] = {
      {"a[\xC4@", true},
      {"A{\xC4@", false},  // '[' and '{' differ by the case
                           // bit, not letters
      {"A[\xE4@", false},  // bytes above 0x7F compare exactly
      {"A[\xC4`", false},  // '@' and '`' likewise
      {"X_Y", true},
      {"x_Y", true},
      {"x\x7Fy", false},
  };
  for (const SelectCase& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(entry_selected(c.path), c.want);
  }
}

TEST_F(Selection, AnyOfSeveralArguments) {
  set_file_list({"zz", "b/c", "-x"});
  EXPECT_TRUE(entry_selected("b"));
  EXPECT_TRUE(entry_selected("B/C"));
  EXPECT_TRUE(entry_selected("-x"));
  EXPECT_FALSE(entry_selected("b/c/d"));
  EXPECT_FALSE(entry_selected("zzz"));
}

class DirPath : public ::testing::Test {
 protected:
  void SetUp() override { dir_reset(); }
  void TearDown() override { dir_reset(); }
};

// Reads the current path; "(absent)" at the top level.
std::string shown(const std::string* p) {
  return p == nullptr ? "(absent)" : *p;
}

TEST_F(DirPath, PushesAndPopsPairUp) {
  EXPECT_EQ(shown(dir_path()), "(absent)");
  EXPECT_EQ(shown(dir_push("a")), "a");
  EXPECT_EQ(shown(dir_push("b")), "a/b");
  EXPECT_EQ(shown(dir_push("c")), "a/b/c");
  EXPECT_EQ(shown(dir_path()), "a/b/c");
  EXPECT_EQ(shown(dir_pop()), "a/b");
  EXPECT_EQ(shown(dir_pop()), "a");
  EXPECT_EQ(shown(dir_pop()), "(absent)");
  EXPECT_EQ(shown(dir_pop()), "(absent)");
  EXPECT_EQ(shown(dir_path()), "(absent)");
  EXPECT_EQ(shown(dir_push("d")), "d");
}

TEST_F(DirPath, HostileNamesStayOneComponentEach) {
  // Every push is undone by exactly one pop, whatever the name.
  const char* hostile[] = {"", ".", "..", "...", "a:b", ":", "ReadMe.txt"};
  const char* joined[] = {"_",
                          "_/_",
                          "_/_/__",
                          "_/_/__/___",
                          "_/_/__/___/a_b",
                          "_/_/__/___/a_b/_",
                          "_/_/__/___/a_b/_/ReadMe.txt"};
  for (size_t i = 0; i < std::size(hostile); ++i) {
    SCOPED_TRACE(hostile[i]);
    EXPECT_EQ(shown(dir_push(hostile[i])), joined[i]);
  }
  for (size_t i = std::size(hostile) - 1; i > 0; --i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(shown(dir_pop()), joined[i - 1]);
  }
  EXPECT_EQ(shown(dir_pop()), "(absent)");
}

TEST_F(DirPath, DeepNestingHasNoLimitOfItsOwn) {
  std::string want;
  for (int i = 0; i < 2000; ++i) {
    want += want.empty() ? "abcdefghijklm" : "/abcdefghijklm";
    ASSERT_EQ(dir_push("abcdefghijklm")->size(), want.size());
  }
  EXPECT_EQ(*dir_path(), want);
  for (int i = 0; i < 1999; ++i) {
    ASSERT_NE(dir_pop(), nullptr);
  }
  EXPECT_EQ(shown(dir_path()), "abcdefghijklm");
  EXPECT_EQ(dir_pop(), nullptr);
}

TEST_F(DirPath, JoinEntryPath) {
  EXPECT_EQ(join_entry_path("x"), "x");
  dir_push("docs");
  EXPECT_EQ(join_entry_path("readme"), "docs/readme");
  dir_push("sub");
  EXPECT_EQ(join_entry_path("r"), "docs/sub/r");
}

struct SafeCase {
  const char* name;
  const char* want;
};
const SafeCase safe_component_cases[] = {
    // Names that would lead nowhere or out of the current directory.
    {"", "_"},
    {".", "_"},
    {"..", "__"},
    {"....", "____"},
    {":", "_"},
    {"a:b", "a_b"},
    {"A:LONGNAME", "A_LONGNAME"},
    {"::..", "__.."},
    // Names kept as they are.
    {".profile", ".profile"},
    {"..x", "..x"},
    {"x..", "x.."},
    {"ReadMe.txt", "ReadMe.txt"},
    {" ", " "},
    {"~", "~"},
};

TEST(SafeComponent, Cases) {
  for (const SafeCase& c : safe_component_cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(safe_component(c.name), c.want);
  }
}

const SafeCase safe_relative_cases[] = {
    {"new.txt", "new.txt"},   {"sub/x", "sub/x"},    {"../x", "__/x"},
    {"../../x", "__/__/x"},   {"/etc/x", "_/etc/x"}, {"a//b", "a/_/b"},
    {"sub/", "sub/_"},        {"./.", "_/_"},        {"c:/x", "c_/x"},
    {"a\\..\\b", "a\\..\\b"},  // a backslash is an ordinary byte here
};

TEST(SafeRelativePath, EachPartMadeSafe) {
  for (const SafeCase& c : safe_relative_cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(safe_relative_path(c.name), c.want);
  }
}

const SafeCase riscos_cases[] = {
    {"readme", "readme"},
    {"docs/readme", "docs.readme"},
    {"Docs/ReadMe.txt", "Docs.ReadMe/txt"},
    {"docs/readme.fff", "docs.readme/fff"},
    {"a/b/c.d.e", "a.b.c/d/e"},
    {"sub\\x", "sub_x"},
    {"", ""},
};

TEST(RiscosPath, ExchangesSeparators) {
  for (const SafeCase& c : riscos_cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(riscos_path(c.name), c.want);
  }
}

TEST(RiscosPath, KeptBufferReplacedByNextCall) {
  const std::string& first = riscos_path("a/b");
  EXPECT_EQ(first, "a.b");
  const std::string& second = riscos_path("c");
  EXPECT_EQ(&first, &second);
  EXPECT_EQ(second, "c");
}

}  // namespace
