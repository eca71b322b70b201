#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/console_line.h"
#include "platform/windows_path.h"

namespace {

HANDLE input() { return ::GetStdHandle(STD_INPUT_HANDLE); }

bool is_console(HANDLE h) {
  DWORD mode = 0;
  return h != INVALID_HANDLE_VALUE && h != nullptr &&
         ::GetConsoleMode(h, &mode) != 0;
}

}  // namespace

// Input needs no code page: read_input asks the console for UTF-16.
ConsoleSettings prepare_console() {
  ConsoleSettings saved;
  const UINT was = ::GetConsoleOutputCP();
  if (was != 0 && was != CP_UTF8 && ::SetConsoleOutputCP(CP_UTF8)) {
    saved.output_code_page = was;
  }
  // No CR added before LF, no Ctrl-Z taken as the end: the bytes written
  // are the bytes Linux writes.
  ::_setmode(::_fileno(stdout), _O_BINARY);
  ::_setmode(::_fileno(stderr), _O_BINARY);
  return saved;
}

void restore_console(const ConsoleSettings& saved) {
  std::fflush(stdout);
  std::fflush(stderr);
  if (saved.output_code_page != 0) {
    ::SetConsoleOutputCP(saved.output_code_page);
  }
}

bool input_is_terminal() { return is_console(input()); }

bool output_is_terminal() {
  return is_console(::GetStdHandle(STD_OUTPUT_HANDLE));
}

long long read_input(char* buf, size_t n) {
  const HANDLE h = input();
  if (is_console(h)) {
    // The console hands over one typed line, as UTF-16; a line longer than
    // `n` bytes in UTF-8 is cut there.
    wchar_t wbuf[256];
    DWORD got = 0;
    const DWORD ask = static_cast<DWORD>(n < 255 ? n : 255);
    if (!::ReadConsoleW(h, wbuf, ask, &got, nullptr)) {
      return -1;
    }
    const std::string line = utf8_from_wide(wbuf, got);
    size_t take = line.size() < n ? line.size() : n;
    // Never half a character.
    while (take > 0 && take < line.size() &&
           (static_cast<unsigned char>(line[take]) & 0xC0) == 0x80) {
      --take;
    }
    std::memcpy(buf, line.data(), take);
    return static_cast<long long>(take);
  }
  DWORD got = 0;
  if (!::ReadFile(h, buf, static_cast<DWORD>(n), &got, nullptr)) {
    return ::GetLastError() == ERROR_BROKEN_PIPE ? 0 : -1;
  }
  return got;
}

// The handle is duplicated before the C runtime's descriptor 1 is made a
// copy of descriptor 2, which closes the handle it held.
FileHandle divert_standard_output() {
  const HANDLE self = ::GetCurrentProcess();
  HANDLE data = nullptr;
  const HANDLE out = ::GetStdHandle(STD_OUTPUT_HANDLE);
  if (out == INVALID_HANDLE_VALUE || out == nullptr ||
      !::DuplicateHandle(self, out, self, &data, 0, FALSE,
                         DUPLICATE_SAME_ACCESS)) {
    return no_file;
  }
  if (::_dup2(2, 1) != 0) {
    ::CloseHandle(data);
    return no_file;
  }
  ::SetStdHandle(STD_OUTPUT_HANDLE, ::GetStdHandle(STD_ERROR_HANDLE));
  return reinterpret_cast<FileHandle>(data);
}
