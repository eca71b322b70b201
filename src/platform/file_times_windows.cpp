/*
 * Converts Unix seconds to the system's 100 ns ticks, then stamps them through a handle opened
 * only to write attributes.
 */
#include <windows.h>

#include "platform/file_times.h"
#include "platform/windows_path.h"

namespace {

// 100 ns ticks from 1601-01-01 to 1970-01-01.
constexpr int64_t ticks_to_1970 = 116444736000000000LL;
constexpr int64_t ticks_per_second = 10000000;

}  // namespace

int set_file_times(const std::string& path, int64_t t) {
  // Checked before the arithmetic: past these bounds the result would fall before 1601 or overflow
  // int64_t.
  if (t < -ticks_to_1970 / ticks_per_second ||
      t > (INT64_MAX - ticks_to_1970) / ticks_per_second) {
    return -1;  // no file time says it
  }
  // For example, t = 1 gives 116444736010000000.
  const uint64_t ticks =
      static_cast<uint64_t>(t * ticks_per_second + ticks_to_1970);
  FILETIME ft;
  ft.dwLowDateTime = static_cast<DWORD>(ticks);
  ft.dwHighDateTime = static_cast<DWORD>(ticks >> 32);
  const HANDLE h = ::CreateFileW(
      system_path(path).c_str(), FILE_WRITE_ATTRIBUTES,
      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    return -1;
  }
  // The null pointer leaves the creation time as it is.
  const bool ok = ::SetFileTime(h, nullptr, &ft, &ft) != 0;
  ::CloseHandle(h);
  return ok ? 0 : -1;
}
