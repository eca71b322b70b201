/*
 * Lists a directory in batches through the caller's own handle, and opens files relative to such a
 * handle. A file is opened first and judged afterwards, by what its handle reports, so type, size,
 * time and identity all describe the same object. Times go through one conversion from system
 * ticks to seconds since 1970.
 */
#include "platform/dir_listing.h"

#include <windows.h>

#include "platform/nt_open_windows.h"
#include "platform/windows_path.h"

namespace {

HANDLE handle_of(DirHandle d) { return reinterpret_cast<HANDLE>(d.value); }

// 100 ns ticks from 1601-01-01 to 1970-01-01.
constexpr int64_t ticks_to_1970 = 116444736000000000LL;
constexpr int64_t ticks_per_second = 10000000;

// Plain division rounds towards zero, which would be up for times before 1970. There 15000000
// ticks before 1970 give -((15000000 + 9999999) / 10000000) = -2, not -1.
int64_t unix_seconds(const FILETIME& ft) {
  const int64_t ticks = static_cast<int64_t>(
      static_cast<uint64_t>(ft.dwHighDateTime) << 32 | ft.dwLowDateTime);
  const int64_t since = ticks - ticks_to_1970;
  // Rounded down, also before 1970.
  return since >= 0 ? since / ticks_per_second
                    : -((-since + ticks_per_second - 1) / ticks_per_second);
}

}  // namespace

bool list_directory(DirHandle d, std::vector<std::string>& names) {
  names.clear();
  // The entries are read in place as structures with 64-bit members, hence the alignment.
  alignas(8) unsigned char buf[64 * 1024];
  // The handle keeps its place in the listing between calls: the first call starts from the top,
  // also when the directory was listed before, and later ones go on from there.
  FILE_INFO_BY_HANDLE_CLASS cls = FileFullDirectoryRestartInfo;
  for (;;) {
    if (!::GetFileInformationByHandleEx(handle_of(d), cls, buf, sizeof buf)) {
      // The end of the listing also arrives as a failed call; any other error means that `names`
      // may be incomplete.
      return ::GetLastError() == ERROR_NO_MORE_FILES;
    }
    cls = FileFullDirectoryInfo;
    const unsigned char* p = buf;
    for (;;) {
      const auto* e = reinterpret_cast<const FILE_FULL_DIR_INFO*>(p);
      // The length is in bytes and the name has no terminating zero: 10 bytes are 5 units.
      const size_t n = e->FileNameLength / sizeof(wchar_t);
      const std::wstring w(e->FileName, n);
      if (w != L"." && w != L"..") {
        names.push_back(utf8_from_wide(e->FileName, n));
      }
      if (e->NextEntryOffset == 0) {
        break;
      }
      // The offset counts from the current entry, not from the start of the buffer.
      p += e->NextEntryOffset;
    }
  }
}

OpenRegular open_regular(DirHandle dir, const std::string& name,
                         RegularFile& out) {
  out = RegularFile{};
  HANDLE h;
  // FILE_OPEN_REPARSE_POINT opens a link itself and not its target, so the attribute check below
  // can see it and refuse it.
  const NTSTATUS s = open_in_directory(
      dir, name, FILE_READ_DATA | FILE_READ_ATTRIBUTES,
      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, FILE_OPEN,
      FILE_NON_DIRECTORY_FILE | FILE_OPEN_REPARSE_POINT, &h);
  if (s < 0) {
    return OpenRegular::failed;
  }
  BY_HANDLE_FILE_INFORMATION info;
  if (!::GetFileInformationByHandle(h, &info)) {
    ::CloseHandle(h);
    return OpenRegular::failed;
  }
  if ((info.dwFileAttributes &
       (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) != 0 ||
      ::GetFileType(h) != FILE_TYPE_DISK) {
    ::CloseHandle(h);
    return OpenRegular::not_regular;
  }
  out.file = reinterpret_cast<FileHandle>(h);
  out.size = static_cast<uint64_t>(info.nFileSizeHigh) << 32 | info.nFileSizeLow;
  out.mtime = unix_seconds(info.ftLastWriteTime);
  out.identity.known = true;
  out.identity.device = info.dwVolumeSerialNumber;
  out.identity.inode =
      static_cast<uint64_t>(info.nFileIndexHigh) << 32 | info.nFileIndexLow;
  return OpenRegular::ok;
}

bool directory_mtime(DirHandle d, int64_t& mtime) {
  BY_HANDLE_FILE_INFORMATION info;
  if (!::GetFileInformationByHandle(handle_of(d), &info)) {
    return false;
  }
  mtime = unix_seconds(info.ftLastWriteTime);
  return true;
}
