/*
 * Splits the wide command line and converts each argument to UTF-8, falling back to the narrow
 * argv when the split fails.
 */
#include <windows.h>
// After windows.h.
#include <shellapi.h>

#include <cwchar>

#include "platform/arguments.h"
#include "platform/windows_path.h"

std::vector<std::string> program_arguments(int argc, char** argv) {
  int n = 0;
  // The result is a single block, released with LocalFree once its strings are copied.
  wchar_t** wargv = ::CommandLineToArgvW(::GetCommandLineW(), &n);
  if (wargv == nullptr) {
    return std::vector<std::string>(argv, argv + argc);
  }
  std::vector<std::string> args;
  for (int i = 0; i < n; ++i) {
    args.push_back(utf8_from_wide(wargv[i], std::wcslen(wargv[i])));
  }
  ::LocalFree(wargv);
  return args;
}
