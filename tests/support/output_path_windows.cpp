/*
 * Opens the path with CreateFileW and attaches the handle, leaving `f` untouched on failure.
 */
#include <windows.h>

#include "platform/windows_path.h"
#include "support/output_path.h"

bool open_output_path(OutputFile& f, const std::string& path) {
  // FILE_SHARE_READ lets others read the file while it is open, not write it.
  const HANDLE h = ::CreateFileW(system_path(path).c_str(), GENERIC_WRITE,
                                 FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    return false;
  }
  f.attach(reinterpret_cast<FileHandle>(h));
  return true;
}
