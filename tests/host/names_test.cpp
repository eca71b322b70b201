// Archive-name fallback, selection by name, the directory path inside the
// archive, safe names, the RISC OS form of a path and the names files are
// written under (-T, --hostfs).
#include "host/names.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/name_rules.h"


namespace {

TEST(BaseName, SplitsAtEitherSeparator) {
  const char* const paths[] = {"a\\b\\c", "\\x",   "x", "a/b",
                               "a\\b/c",  "dir\\", ""};
  const size_t want_offsets[] = {4, 1, 0, 2, 4, 4, 0};
  for (size_t i = 0; i < std::size(paths); ++i) {
    SCOPED_TRACE(paths[i]);
    // The result points into the path itself.
    EXPECT_EQ(base_name(paths[i]), paths[i] + want_offsets[i]);
  }
  EXPECT_EQ(base_name(nullptr), nullptr);
}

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

TEST(ArcNameFallback, LongNameIsReturnedAsItIs) {
  EXPECT_EQ(arc_name_fallback("short"), "short.arc");
  EXPECT_EQ(arc_name_fallback("muchtoolongname"), "muchtoolongname");
  EXPECT_EQ(arc_name_fallback("next"), "next.arc");
}

struct SelectCase {
  const char* path;
  bool want;
};

TEST(Selection, WorkedExample) {
  const Selection sel{{"Docs/ReadMe", "Tools"}};
  const SelectCase cases[] = {
      {"docs", true},         // directory along an argument's path
      {"docs/readme", true},  // case of letters ignored
      {"DOCS/README", true},
      {"docs/read", true},      // a shorter path is a prefix of the argument
      {"docs/readme2", false},  // the argument has only 11 characters
      {"docs2", false},         // '2' against '/'
      {"tools", true},
      {"tools/x", true},   // naming a directory selects what is inside
      {"tools/x/y", true},
      {"toolsx", false},
      {"", true},          // a path of length 0 is selected by any name
      {"docs_readme", false},
      {"doc", true},
  };
  for (const SelectCase& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(entry_selected(sel, c.path), c.want);
  }
}

TEST(Selection, NoArgumentsSelectEverything) {
  const Selection sel;
  for (const char* path : {"", "a", "a/b/c", "Docs/ReadMe.txt"}) {
    SCOPED_TRACE(path);
    EXPECT_TRUE(entry_selected(sel, path));
  }
}

TEST(Selection, OnlyAsciiLettersFoldCase) {
  const Selection sel{{"A[\xC4@", "x_y"}};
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
    EXPECT_EQ(entry_selected(sel, c.path), c.want);
  }
}

TEST(Selection, AnyOfSeveralArguments) {
  const Selection sel{{"zz", "b/c", "-x"}};
  EXPECT_TRUE(entry_selected(sel, "b"));
  EXPECT_TRUE(entry_selected(sel, "B/C"));
  EXPECT_TRUE(entry_selected(sel, "-x"));
  EXPECT_TRUE(entry_selected(sel, "b/c/d"));
  EXPECT_FALSE(entry_selected(sel, "b/cd"));
  EXPECT_FALSE(entry_selected(sel, "zzz"));
}

struct PatternCase {
  const char* pattern;
  const char* path;
  bool want;
};

// clang-format off
const PatternCase pattern_cases[] = {
    // '*' takes any run, '/' included; the whole path must match.
    {"*", "", true},
    {"*", "a/b/c", true},
    {"*.txt", "Docs/Read.Me.txt", true},
    {"*.txt", "Docs/ReadMe.txt2", false},
    {"Docs/*", "Docs", false},
    {"Docs/*", "Docs/a/b", true},
    {"*/m*", "Docs/Menus/Main", true},
    {"a*b*c", "aXbYbZc", true},
    {"a*b*c", "aXbYc!", false},
    {"**x", "x", true},
    // '?' is one character, '/' included.
    {"?", "", false},
    {"a?c", "a/c", true},
    {"a?c", "ac", false},
    // Sets, ranges and their complements.
    {"[abc]x", "bx", true},
    {"[a-c]x", "Cx", true},
    {"[a-c]x", "dx", false},
    {"[!a-c]x", "dx", true},
    {"[^a-c]x", "ax", false},
    {"[]]", "]", true},
    {"[a-]", "-", true},
    {"x[", "x[", true},  // no ']': the '[' is itself
    {"x[", "xa", false},
    // Letter case of A to Z only is ignored.
    {"*.TXT", "read.txt", true},
    {"\xC4*", "\xE4", false},
};
// clang-format on

// The piecewise matcher gives the same answers, however the path is cut
// into the pieces it reads.
TEST(Selection, Patterns) {
  for (const PatternCase& c : pattern_cases) {
    SCOPED_TRACE(std::string(c.pattern) + " ~ " + c.path);
    EXPECT_EQ(pattern_matches(c.pattern, c.path), c.want);
    const PathPattern p(c.pattern);
    const std::string path = c.path;
    for (size_t cut = 0; cut <= path.size(); ++cut) {
      PathPattern::State s = p.start();
      p.feed(s, std::string_view(path).substr(0, cut));
      p.feed(s, std::string_view(path).substr(cut));
      EXPECT_EQ(p.accepts(s), c.want) << "cut at " << cut;
    }
  }
  // Random patterns and paths from a small alphabet, fed in two pieces.
  uint32_t seed = 12345;
  const auto next = [&seed](uint32_t n) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) % n;
  };
  const char pattern_letters[] = "ab/*?[]!-A";
  const char path_letters[] = "ab/B-]";
  for (int round = 0; round < 3000; ++round) {
    std::string pattern;
    std::string path;
    for (uint32_t i = next(8); i > 0; --i) {
      pattern += pattern_letters[next(sizeof pattern_letters - 1)];
    }
    for (uint32_t i = next(10); i > 0; --i) {
      path += path_letters[next(sizeof path_letters - 1)];
    }
    const PathPattern pp(pattern);
    PathPattern::State st = pp.start();
    const size_t cut = next(static_cast<uint32_t>(path.size() + 1));
    pp.feed(st, std::string_view(path).substr(0, cut));
    pp.feed(st, std::string_view(path).substr(cut));
    EXPECT_EQ(pp.accepts(st), pattern_matches(pattern, path))
        << pattern << " ~ " << path;
  }
  // Many places at once, past one word of the state.
  const std::string long_pattern = std::string(70, '?') + "*" + std::string(70, 'a');
  const PathPattern p(long_pattern);
  for (size_t n : {139u, 140u, 141u, 200u}) {
    PathPattern::State s = p.start();
    p.feed(s, std::string(n, 'a'));
    EXPECT_EQ(p.accepts(s), pattern_matches(long_pattern, std::string(n, 'a'))) << n;
  }
}

// A name selects its own entry, what lies inside it, and what matches it
// as a pattern; leading to a selected path is not selecting it.
TEST(Selection, NameSelects) {
  const struct {
    const char* name;
    const char* path;
    bool want;
  } cases[] = {
      {"Docs", "docs", true},          {"Docs", "Docs/a/b", true},
      {"Docs/", "Docs/a", true},       {"Docs/", "Docs", true},
      {"Docs", "Docs2/a", false},      {"Docs/a", "Docs", false},
      {"D*s", "Docs", true},           {"D*s", "Docs/a", false},
      {"-v", "-v", true},              {"", "a", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " / " + c.path);
    EXPECT_EQ(name_selects(c.name, c.path), c.want);
  }
}

// Reads the current path; "(absent)" at the top level.
std::string shown(const std::string* p) {
  return p == nullptr ? "(absent)" : *p;
}

TEST(DirPath, PushesAndPopsPairUp) {
  DirPath d;
  EXPECT_EQ(shown(dir_current(d)), "(absent)");
  EXPECT_EQ(shown(dir_push(d, "a")), "a");
  EXPECT_EQ(shown(dir_push(d, "b")), "a/b");
  EXPECT_EQ(shown(dir_push(d, "c")), "a/b/c");
  EXPECT_EQ(shown(dir_current(d)), "a/b/c");
  EXPECT_EQ(shown(dir_pop(d)), "a/b");
  EXPECT_EQ(shown(dir_pop(d)), "a");
  EXPECT_EQ(shown(dir_pop(d)), "(absent)");
  EXPECT_EQ(shown(dir_pop(d)), "(absent)");
  EXPECT_EQ(shown(dir_current(d)), "(absent)");
  EXPECT_EQ(shown(dir_push(d, "d")), "d");
}

TEST(DirPath, HostileNamesStayOneComponentEach) {
  DirPath d;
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
    EXPECT_EQ(shown(dir_push(d, hostile[i])), joined[i]);
  }
  for (size_t i = std::size(hostile) - 1; i > 0; --i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(shown(dir_pop(d)), joined[i - 1]);
  }
  EXPECT_EQ(shown(dir_pop(d)), "(absent)");
}

TEST(DirPath, DeepNestingHasNoLimitOfItsOwn) {
  DirPath d;
  std::string want;
  for (int i = 0; i < 2000; ++i) {
    want += want.empty() ? "abcdefghijklm" : "/abcdefghijklm";
    ASSERT_EQ(dir_push(d, "abcdefghijklm")->size(), want.size());
  }
  EXPECT_EQ(*dir_current(d), want);
  for (int i = 0; i < 1999; ++i) {
    ASSERT_NE(dir_pop(d), nullptr);
  }
  EXPECT_EQ(shown(dir_current(d)), "abcdefghijklm");
  EXPECT_EQ(dir_pop(d), nullptr);
}

TEST(DirPath, JoinEntryPath) {
  DirPath d;
  EXPECT_EQ(join_entry_path(d, "x"), "x");
  dir_push(d, "docs");
  EXPECT_EQ(join_entry_path(d, "readme"), "docs/readme");
  dir_push(d, "sub");
  EXPECT_EQ(join_entry_path(d, "r"), "docs/sub/r");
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

// Where the host has Windows names their rules apply on top.
TEST(SafeComponent, Cases) {
  for (const SafeCase& c : safe_component_cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(safe_component(c.name),
              host_has_windows_names ? windows_safe_component(c.want) : c.want);
  }
}

const SafeCase windows_name_cases[] = {
    // Characters Windows refuses become '_' in place.
    {"a<b>c", "a_b_c"},
    {"what?", "what_"},
    {"*.*", "_._"},
    {"say \"hi\"", "say _hi_"},
    {"a|b", "a_b"},
    {"a:b", "a_b"},
    {"a\\b", "a_b"},
    {"tab\there", "tab_here"},
    // A trailing dot or space is put right.
    {"x..", "x._"},
    {"q_..", "q_._"},
    {"name ", "name_"},
    {" ", "_"},
    // Device names, any case, with or without an extension, get a '_'.
    {"CON", "CON_"},
    {"con", "con_"},
    {"Nul.txt", "Nul_.txt"},
    {"aux.tar.gz", "aux_.tar.gz"},
    {"COM1", "COM1_"},
    {"lpt9.doc", "lpt9_.doc"},
    {"PRN .x", "PRN_ .x"},
    // The console's own names, and COM and LPT with a superscript digit.
    {"CONIN$", "CONIN$_"},
    {"conout$.txt", "conout$_.txt"},
    {"COM\xc2\xb9", "COM\xc2\xb9_"},
    {"com\xc2\xb2.log", "com\xc2\xb2_.log"},
    {"LPT\xc2\xb3", "LPT\xc2\xb3_"},
    {"lpt\xc2\xb9 .x", "lpt\xc2\xb9_ .x"},
    // Names kept as they are.
    {"COM0", "COM0"},
    {"COM10", "COM10"},
    {"COM\xc2\xb9\xc2\xb9", "COM\xc2\xb9\xc2\xb9"},
    {"COM\xc2\xb4", "COM\xc2\xb4"},
    {"CONIN", "CONIN"},
    {"CONSOLE", "CONSOLE"},
    {"xcon", "xcon"},
    {"LPT", "LPT"},
    {".con", ".con"},
    {"ReadMe.txt", "ReadMe.txt"},
    {"caf\xc3\xa9", "caf\xc3\xa9"},
};

TEST(WindowsNames, Cases) {
  for (const SafeCase& c : windows_name_cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(windows_safe_component(c.name), c.want);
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
    if (host_has_windows_names && std::strchr(c.name, '\\') != nullptr) {
      continue;  // a separator there: the next test
    }
    EXPECT_EQ(safe_relative_path(c.name), c.want);
  }
}

TEST(Selection, BackslashSeparatesOnWindows) {
  Selection s;
  s.names.push_back(selection_name("docs\\ReadMe"));
  EXPECT_EQ(entry_selected(s, "docs/ReadMe"), host_has_windows_names);
  EXPECT_EQ(entry_selected(s, "docs\\ReadMe"), !host_has_windows_names);
  EXPECT_EQ(selection_name("a/b"), "a/b");
}

TEST(SafeRelativePath, BackslashSeparatesOnWindows) {
  if (!host_has_windows_names) {
    GTEST_SKIP() << "'\\' is an ordinary byte in Linux names";
  }
  EXPECT_EQ(safe_relative_path("a\\..\\b"), "a/__/b");
  EXPECT_EQ(safe_relative_path("sub\\con.txt"), "sub/con_.txt");
  EXPECT_EQ(safe_relative_path("d/x \\y."), "d/x_/y_");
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

const SafeCase hostfs_cases[] = {
    {"!Run", "!Run"},
    {"<Obey$Dir>", "$Obey$Dir^"},
    {"Why?/What?", "Why#/What#"},
    {"Read\xA0Me", "Read Me"},
    {"\xA0", " "},
    // Other bytes of the alphabet stay as they are.
    {"Caf\xE9\xA3\x80\x87", "Caf\xE9\xA3\x80\x87"},
    {"Read.Me/#^$ ", "Read.Me/#^$ "},
    {"", ""},
};

TEST(HostNames, HostfsPath) {
  for (const SafeCase& c : hostfs_cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(hostfs_path(c.name), c.want);
  }
}

// A file or directory path under each naming: the listing's path is
// "Caf\xC3\xA9?", the archive's bytes "Caf\xE9?". On Windows, whose names
// are wide, --hostfs reads those bytes in RISC OS's alphabet, and '?' is
// mapped before the Windows rules could take it.
TEST(HostNames, PathsByNaming) {
  EntryHeader h;
  h.comptype = 0x82;
  h.load = 0xFFFFEB46;
  struct {
    HostNaming naming;
    const char* file;
    const char* directory;
  } const cases[] = {
      {HostNaming::plain, "Caf\xC3\xA9?/!Run", "Caf\xC3\xA9?"},
      {HostNaming::file_type, "Caf\xC3\xA9?/!Run.feb", "Caf\xC3\xA9?"},
      {HostNaming::hostfs,
       host_has_windows_names ? "Caf\xC3\xA9#/!Run,feb" : "Caf\xE9#/!Run,feb",
       host_has_windows_names ? "Caf\xC3\xA9#" : "Caf\xE9#"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    EXPECT_EQ(host_file_path("Caf\xC3\xA9?/!Run", "Caf\xE9?/!Run", h, c.naming),
              c.file);
    EXPECT_EQ(host_directory_path("Caf\xC3\xA9?", "Caf\xE9?", c.naming),
              c.directory);
  }
}

}  // namespace
