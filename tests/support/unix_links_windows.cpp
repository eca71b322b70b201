// Links for the tests of a Windows build, which runs under Wine: Wine keeps
// a file system's links as Unix links, which its Windows programs see
// through as if they were what they point at. The test makes them with
// the system's own ln, which Wine starts like any program.
#include <windows.h>

#include <cerrno>
#include <string>

#include "support/posix_on_windows.h"

namespace {

using UnixName = char*(CDECL*)(LPCWSTR);

bool links_made = false;  // by this test program, so far

UnixName unix_name_call() {
  const HMODULE kernel = ::GetModuleHandleW(L"kernel32.dll");
  return kernel == nullptr
             ? nullptr
             : reinterpret_cast<UnixName>(reinterpret_cast<void*>(
                   ::GetProcAddress(kernel, "wine_get_unix_file_name")));
}

std::wstring wide(const std::string& s) {
  const int n = ::MultiByteToWideChar(CP_UTF8, 0, s.c_str(), -1, nullptr, 0);
  std::wstring w(static_cast<size_t>(n), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, s.c_str(), -1, w.data(), n);
  w.resize(static_cast<size_t>(n > 0 ? n - 1 : 0));
  return w;
}

// The Unix form of a Windows path; "" when there is none.
std::string unix_path(const std::string& path) {
  const UnixName call = unix_name_call();
  if (call == nullptr) {
    return std::string();
  }
  char* p = call(wide(path).c_str());
  if (p == nullptr) {
    return std::string();
  }
  std::string out = p;
  ::HeapFree(::GetProcessHeap(), 0, p);
  return out;
}

bool absolute(const std::string& p) {
  return (p.size() > 1 && p[1] == ':') || (!p.empty() && (p[0] == '/' || p[0] == '\\'));
}

std::string quoted(const std::string& s) { return "'" + s + "'"; }

// Runs a shell command line as a Unix program, which Wine starts like any
// other; true when it ended with status 0. Wine gives such a process no
// handle to wait on or status to read, so the shell leaves its status in
// the file `status_path` (a Windows path beside what it works on), which
// is waited for (up to 10 s) and removed.
bool run_unix_shell(const std::string& command, const std::string& status_path) {
  const std::string status_unix = unix_path(status_path);
  if (status_unix.empty()) {
    return false;
  }
  std::wstring cmd = wide("/bin/sh -c \"" + command + "; echo $? > " +
                          quoted(status_unix) + "\"");
  STARTUPINFOW si = {};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi;
  if (!::CreateProcessW(nullptr, cmd.data(), nullptr, nullptr, FALSE, 0,
                        nullptr, nullptr, &si, &pi)) {
    return false;
  }
  ::CloseHandle(pi.hProcess);
  ::CloseHandle(pi.hThread);
  const std::wstring wstatus = wide(status_path);
  for (int i = 0; i < 1000; ++i) {
    const HANDLE h = ::CreateFileW(wstatus.c_str(), GENERIC_READ, 0, nullptr,
                                   OPEN_EXISTING, 0, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
      char buf[8] = {};
      DWORD got = 0;
      const bool read = ::ReadFile(h, buf, sizeof buf - 1, &got, nullptr);
      ::CloseHandle(h);
      if (read && got > 0 && buf[got - 1] == '\n') {
        ::DeleteFileW(wstatus.c_str());
        return buf[0] == '0' && got == 2;
      }
    }
    ::Sleep(10);
  }
  return false;
}

}  // namespace

int wine_unix_link(const char* target, const char* path, bool symbolic) {
  std::string to = target;
  if (absolute(to) || !symbolic) {
    to = unix_path(to);
  } else {
    for (char& c : to) {
      c = c == '\\' ? '/' : c;
    }
  }
  const std::string at = unix_path(path);
  if (to.empty() || at.empty() ||
      !run_unix_shell("ln " + std::string(symbolic ? "-s " : "") + "-- " +
                          quoted(to) + " " + quoted(at),
                      std::string(path) + ".ln-status")) {
    errno = EPERM;
    return -1;
  }
  links_made = true;
  return 0;
}

// Windows calls would go through the links in the tree (and Wine removes
// what a file link points at): the tree goes as Unix removes it.
// Only once a link has been made: other trees go the Windows way.
bool wine_remove_tree(const char* path) {
  if (!links_made) {
    return false;
  }
  const std::string at = unix_path(path);
  return !at.empty() &&
         run_unix_shell("rm -rf -- " + quoted(at), std::string(path) + ".rm-status");
}

bool links_can_be_made() { return unix_name_call() != nullptr; }
