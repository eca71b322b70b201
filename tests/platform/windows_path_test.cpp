// Paths as the Windows build hands them to the system: separators, the
// extended-length form of long paths, UTF-16 and the Latin-1 fallback.
// Windows builds only.
#ifdef _WIN32
#include "platform/windows_path.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <string>

namespace {

std::wstring current_directory() {
  wchar_t buf[32768];
  const DWORD n = ::GetCurrentDirectoryW(32768, buf);
  std::wstring cwd(buf, n);
  if (cwd.back() != L'\\') {
    cwd += L'\\';
  }
  return cwd;
}

TEST(WindowsPath, ShortPathsKeepTheirFormWithBackslashes) {
  EXPECT_EQ(system_path("a/b/c.txt"), L"a\\b\\c.txt");
  EXPECT_EQ(system_path("a\\b"), L"a\\b");
  EXPECT_EQ(system_path("C:/x/y"), L"C:\\x\\y");
  EXPECT_EQ(system_path("\\\\?\\C:\\x"), L"\\\\?\\C:\\x");
}

TEST(WindowsPath, LongRelativePathsJoinTheCurrentDirectory) {
  std::string rel;
  while (rel.size() < 300) {
    rel += "abcdefghijklm/";
  }
  rel += "end";
  std::wstring want = current_directory();
  for (char c : rel) {
    want += c == '/' ? L'\\' : static_cast<wchar_t>(c);
  }
  EXPECT_EQ(system_path(rel), L"\\\\?\\" + want);
  // A trailing dot or space stays: the extended form takes names as given.
  EXPECT_EQ(system_path(rel + ".").back(), L'.');
}

TEST(WindowsPath, LongPathsWithDotComponentsAreResolved) {
  std::string rel = "x/../";
  while (rel.size() < 300) {
    rel += "abcdefghijklm/";
  }
  const std::wstring got = system_path(rel + "end");
  EXPECT_EQ(got.rfind(L"\\\\?\\", 0), 0u);
  EXPECT_EQ(got.find(L"\\..\\"), std::wstring::npos);
  EXPECT_EQ(got.find(L"\\x\\"), std::wstring::npos);
}

TEST(WindowsPath, Utf8AndLatin1) {
  EXPECT_EQ(wide_from_utf8("caf\xc3\xa9"), L"caf\u00e9");
  EXPECT_EQ(wide_from_utf8("\xe2\x82\xac"), L"\u20ac");
  // Not UTF-8: each byte is its Latin-1 character.
  EXPECT_EQ(wide_from_utf8("caf\xe9"), L"caf\u00e9");
  EXPECT_EQ(wide_from_utf8("\xc3"), L"\u00c3");
  const std::wstring w = L"caf\u00e9 \u20ac";
  EXPECT_EQ(utf8_from_wide(w.data(), w.size()), "caf\xc3\xa9 \xe2\x82\xac");
}

}  // namespace
#endif  // _WIN32
