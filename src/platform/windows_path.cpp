#include "platform/windows_path.h"

#include <windows.h>

namespace {

// Below this many UTF-16 units a path goes to the system as it is (a
// relative path stays relative); the classic limit is 260 with the drive
// and the terminating NUL, and a directory must leave room for an 8.3 name.
constexpr size_t classic_path_room = 240;

// True when a component is "." or "..": only the full-path call resolves
// them, and the extended-length form would take them as names.
bool has_dot_component(const std::wstring& w) {
  const std::wstring padded = L"\\" + w + L"\\";
  return padded.find(L"\\.\\") != std::wstring::npos ||
         padded.find(L"\\..\\") != std::wstring::npos;
}

}  // namespace

std::wstring wide_from_utf8(const std::string& s) {
  if (s.empty()) {
    return std::wstring();
  }
  const int size = static_cast<int>(s.size());
  const int n = ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, s.data(),
                                      size, nullptr, 0);
  if (n == 0) {
    // Not UTF-8: a RISC OS name in its own character set, Latin-1, whose
    // bytes are the first 256 code points.
    std::wstring w;
    for (char c : s) {
      w += static_cast<wchar_t>(static_cast<unsigned char>(c));
    }
    return w;
  }
  std::wstring w(static_cast<size_t>(n), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, s.data(), size, w.data(), n);
  return w;
}

std::string utf8_from_wide(const wchar_t* w, size_t n) {
  if (n == 0) {
    return std::string();
  }
  const int size = ::WideCharToMultiByte(CP_UTF8, 0, w, static_cast<int>(n),
                                         nullptr, 0, nullptr, nullptr);
  std::string s(static_cast<size_t>(size), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, w, static_cast<int>(n), s.data(), size,
                        nullptr, nullptr);
  return s;
}

std::wstring system_path(const std::string& path) {
  std::wstring w = wide_from_utf8(path);
  for (wchar_t& c : w) {
    if (c == L'/') {
      c = L'\\';
    }
  }
  if (w.size() < classic_path_room || w.rfind(L"\\\\", 0) == 0) {
    return w;
  }
  const bool relative =
      !(w.size() >= 2 && w[1] == L':') && !(w.front() == L'\\');
  if (relative && !has_dot_component(w)) {
    // Joined to the current directory as it is: the extended-length form
    // takes each component literally, and the names made here are already
    // safe ones.
    const DWORD n = ::GetCurrentDirectoryW(0, nullptr);
    std::wstring cwd(n, L'\0');
    cwd.resize(::GetCurrentDirectoryW(n, cwd.data()));
    if (!cwd.empty() && cwd.back() != L'\\') {
      cwd += L'\\';
    }
    w = cwd + w;
  } else {
    const DWORD n = ::GetFullPathNameW(w.c_str(), 0, nullptr, nullptr);
    if (n == 0) {
      return w;
    }
    std::wstring full(n, L'\0');
    full.resize(::GetFullPathNameW(w.c_str(), n, full.data(), nullptr));
    w = full;
  }
  if (w.rfind(L"\\\\", 0) == 0) {
    return L"\\\\?\\UNC\\" + w.substr(2);
  }
  return L"\\\\?\\" + w;
}
