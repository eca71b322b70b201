#include <windows.h>

#include <algorithm>
#include <cerrno>

#include "platform/file_io.h"
#include "platform/windows_error.h"
#include "platform/windows_path.h"

namespace {

HANDLE handle_of(FileHandle f) { return reinterpret_cast<HANDLE>(f); }

FileHandle file_of(HANDLE h) {
  return h == INVALID_HANDLE_VALUE ? no_file : reinterpret_cast<FileHandle>(h);
}

// errno for the system's last error, so that callers give the same reasons
// (strerror) as on POSIX systems.
void set_errno_from_last_error() { errno = errno_from_windows_error(::GetLastError()); }

// ReadFile and WriteFile take a 32-bit count.
DWORD chunk(size_t n) {
  // Capping at 1 GiB keeps the cast from losing high bits: a 5 GiB request moves at most 1 GiB,
  // and the caller asks again for the rest, as write_fully does.
  return static_cast<DWORD>(std::min<size_t>(n, 1u << 30));
}

}  // namespace

// A directory opens too (its reads fail), as on POSIX systems.
FileHandle open_for_reading(const char* path) {
  const FileHandle f = file_of(::CreateFileW(
      system_path(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (f == no_file) {
    set_errno_from_last_error();
  }
  return f;
}

long long read_some(FileHandle f, void* dst, size_t n) {
  DWORD got = 0;
  if (!::ReadFile(handle_of(f), dst, chunk(n), &got, nullptr)) {
    // The writer of a pipe has gone: that is its end of file.
    if (::GetLastError() == ERROR_BROKEN_PIPE) {
      return 0;
    }
    set_errno_from_last_error();
    return -1;
  }
  return got;
}

long long write_some(FileHandle f, const void* src, size_t n) {
  DWORD put = 0;
  if (!::WriteFile(handle_of(f), src, chunk(n), &put, nullptr)) {
    set_errno_from_last_error();
    return -1;
  }
  return put;
}

bool seek_to(FileHandle f, uint64_t offset) {
  LARGE_INTEGER to;
  to.QuadPart = static_cast<LONGLONG>(offset);
  return ::SetFilePointerEx(handle_of(f), to, nullptr, FILE_BEGIN) != 0;
}

bool is_seekable(FileHandle f) {
  return ::GetFileType(handle_of(f)) == FILE_TYPE_DISK;
}

// A directory's size is 0.
std::optional<uint64_t> file_size(FileHandle f) {
  BY_HANDLE_FILE_INFORMATION info;
  if (f == no_file || !::GetFileInformationByHandle(handle_of(f), &info)) {
    return std::nullopt;
  }
  if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
    return 0;
  }
  return static_cast<uint64_t>(info.nFileSizeHigh) << 32 | info.nFileSizeLow;
}

bool truncate_file(FileHandle f, uint64_t size) {
  FILE_END_OF_FILE_INFO end;
  end.EndOfFile.QuadPart = static_cast<LONGLONG>(size);
  // This sets the end directly and leaves the file position alone, where SetEndOfFile would cut at
  // the current position.
  return ::SetFileInformationByHandle(handle_of(f), FileEndOfFileInfo, &end,
                                      sizeof end) != 0;
}

bool close_file(FileHandle f) { return ::CloseHandle(handle_of(f)) != 0; }
