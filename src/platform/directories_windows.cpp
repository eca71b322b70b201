#include <windows.h>

#include <string>

#include "platform/directories.h"
#include "platform/windows_path.h"

int make_dir(const std::string& path) {
  return ::CreateDirectoryW(system_path(path).c_str(), nullptr) ? 0 : -1;
}

// Windows has no access check that a directory's permissions answer (its
// read-only attribute does not stop files being made there): a file is
// made in it and deleted as it closes.
bool can_write_in(const std::string& path) {
  const std::string probe =
      path + "/arxtra-probe-" + std::to_string(::GetCurrentProcessId());
  const HANDLE h = ::CreateFileW(
      system_path(probe).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
      FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    return ::GetLastError() == ERROR_FILE_EXISTS;
  }
  ::CloseHandle(h);
  return true;
}
