// Paths at the Windows system calls: the program's paths are UTF-8 with '/'
// or '\' between components; the wide (UTF-16) calls get '\' only, and a
// path too long for the classic 260-character limit gets the
// extended-length form (\\?\ and the absolute path), which turns off the
// limit. Windows builds only.
#pragma once
#include <string>

// UTF-8 to UTF-16 and back. A text that is not UTF-8 is taken as Latin-1
// (the RISC OS character set), so that every name stays a name of its own.
std::wstring wide_from_utf8(const std::string& s);
std::string utf8_from_wide(const wchar_t* w, size_t n);

// `path` ready for a wide file call: '\' separators, and the
// extended-length form when it is long.
std::wstring system_path(const std::string& path);
