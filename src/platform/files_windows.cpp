// The file-system calls of extraction on Windows (platform/files.h).
//
// Every call on a name goes through NtCreateFile relative to the open
// directory's handle, which is the Windows form of openat: the name is one
// component of that very directory, wherever the directory now is, and
// FILE_OPEN_REPARSE_POINT opens a symbolic link or junction itself instead
// of what it points at. Directory handles share reading, writing and
// deletion, as a descriptor does not stop anyone either.
//
// A link that shows no reparse point (a Unix link under Wine) is opened as
// what it points at; so what a handle opened by name really names (its
// final path) is compared with the directory's own and the name: anything
// else was reached through a link and counts as one.
//
// Temporary files end in a full stop: the name rules on Windows
// (host/names.h) put '_' in place of a trailing full stop, so no extracted
// name ever has one, and NtCreateFile, unlike the Win32 calls, keeps it.
// create_temporary gives the file's own handle (a FileHandle, as the
// platform's file calls take it). arx_core links ntdll.
#include <windows.h>
// After windows.h.
#include <winternl.h>

#include <cstdio>
#include <cstring>
#include <string_view>

#include "platform/files.h"
#include "platform/name_rules.h"
#include "platform/nt_open_windows.h"
#include "platform/windows_error.h"
#include "platform/windows_path.h"

namespace {

// The results this file tells apart (ntstatus.h clashes with windows.h).
constexpr NTSTATUS status_name_not_found = static_cast<NTSTATUS>(0xC0000034);
constexpr NTSTATUS status_path_not_found = static_cast<NTSTATUS>(0xC000003A);
constexpr NTSTATUS status_name_collision = static_cast<NTSTATUS>(0xC0000035);
constexpr NTSTATUS status_not_a_directory = static_cast<NTSTATUS>(0xC0000103);

constexpr ULONG share_all =
    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

HANDLE handle_of(DirHandle d) { return reinterpret_cast<HANDLE>(d.value); }

bool ok(NTSTATUS s) { return s >= 0; }

// errno for a failed call, so that the layers above say why as on POSIX.
void set_errno_from_status(NTSTATUS s) {
  errno = errno_from_windows_error(::RtlNtStatusToDosError(s));
}

// Opens or creates `name` in `dir`. `options` are NtCreateFile's create
// options; the handle is for synchronous calls.
NTSTATUS open_in(DirHandle dir, const std::wstring& name, ACCESS_MASK access,
                 ULONG share, ULONG disposition, ULONG options, HANDLE* out) {
  *out = INVALID_HANDLE_VALUE;
  if (name.empty() || name.size() > 32767) {
    return status_name_not_found;
  }
  std::wstring buf = name;
  UNICODE_STRING us;
  us.Buffer = buf.data();
  us.Length = us.MaximumLength = static_cast<USHORT>(buf.size() * sizeof(wchar_t));
  OBJECT_ATTRIBUTES oa;
  InitializeObjectAttributes(&oa, &us, OBJ_CASE_INSENSITIVE, handle_of(dir),
                             nullptr);
  IO_STATUS_BLOCK io;
  HANDLE h = nullptr;
  const NTSTATUS s = ::NtCreateFile(
      &h, access | SYNCHRONIZE, &oa, &io, nullptr, FILE_ATTRIBUTE_NORMAL, share,
      disposition, options | FILE_SYNCHRONOUS_IO_NONALERT, nullptr, 0);
  if (ok(s)) {
    *out = h;
  }
  return s;
}

NTSTATUS open_in(DirHandle dir, const std::string& name, ACCESS_MASK access,
                 ULONG share, ULONG disposition, ULONG options, HANDLE* out) {
  return open_in(dir, wide_from_utf8(name), access, share, disposition,
                 options, out);
}

void delete_in(DirHandle dir, const std::wstring& name) {
  HANDLE h;
  if (ok(open_in(dir, name, DELETE, share_all, FILE_OPEN,
                 FILE_NON_DIRECTORY_FILE | FILE_OPEN_REPARSE_POINT |
                     FILE_DELETE_ON_CLOSE,
                 &h))) {
    ::CloseHandle(h);
  }
}

// The path of what `h` names, as the system resolved it when it was opened
// (the object's name: GetFinalPathNameByHandle gives up on long paths
// under Wine); empty when it cannot be had.
std::wstring final_path(HANDLE h) {
  std::string buf(1024, '\0');
  for (;;) {
    ULONG len = 0;
    const NTSTATUS s = ::NtQueryObject(
        h, static_cast<OBJECT_INFORMATION_CLASS>(1),  // ObjectNameInformation
        buf.data(), static_cast<ULONG>(buf.size()), &len);
    if (ok(s)) {
      const auto* name = reinterpret_cast<const UNICODE_STRING*>(buf.data());
      return name->Buffer == nullptr
                 ? std::wstring()
                 : std::wstring(name->Buffer, name->Length / sizeof(wchar_t));
    }
    if (len <= buf.size() || len > 1 << 20) {
      return std::wstring();
    }
    buf.resize(len);
  }
}

// `name` without the full stops that end it, which some layers drop.
std::wstring_view without_final_dots(std::wstring_view name) {
  while (!name.empty() && name.back() == L'.') {
    name.remove_suffix(1);
  }
  return name;
}

// True when the path `child` is `parent`, a separator and a last component
// equal to `name` (letter case ignored, as the file system does).
bool names_child(const std::wstring& parent, const std::wstring& child,
                 const std::wstring& name) {
  if (parent.empty() || child.size() <= parent.size() + 1 ||
      child.compare(0, parent.size(), parent) != 0 ||
      child[parent.size()] != L'\\') {
    return false;
  }
  const std::wstring_view last =
      without_final_dots(std::wstring_view(child).substr(parent.size() + 1));
  const std::wstring_view want = without_final_dots(name);
  return last.find(L'\\') == std::wstring_view::npos &&
         ::CompareStringOrdinal(last.data(), static_cast<int>(last.size()),
                                want.data(), static_cast<int>(want.size()),
                                TRUE) == CSTR_EQUAL;
}

// True when `h`, opened as `name` in `dir`, is that very name and not what
// a link there points at.
bool opened_as_named(DirHandle dir, HANDLE h, const std::wstring& name) {
  return names_child(final_path(handle_of(dir)), final_path(h), name);
}

}  // namespace

std::optional<DirHandle> open_directory(const std::string& path) {
  const HANDLE h = ::CreateFileW(
      system_path(path).c_str(), FILE_LIST_DIRECTORY | FILE_TRAVERSE |
                                     FILE_READ_ATTRIBUTES | SYNCHRONIZE,
      share_all, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    return std::nullopt;
  }
  BY_HANDLE_FILE_INFORMATION info;
  if (!::GetFileInformationByHandle(h, &info) ||
      !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
    ::CloseHandle(h);
    return std::nullopt;
  }
  return DirHandle{reinterpret_cast<intptr_t>(h)};
}

void close_directory(DirHandle& d) {
  if (d.is_open()) {
    ::CloseHandle(handle_of(d));
    d.value = -1;
  }
}

OpenedSubdir open_subdirectory(DirHandle parent, const std::string& name) {
  HANDLE h;
  const NTSTATUS s =
      open_in(parent, name, FILE_LIST_DIRECTORY | FILE_TRAVERSE |
                                FILE_READ_ATTRIBUTES,
              share_all, FILE_OPEN,
              FILE_DIRECTORY_FILE | FILE_OPEN_REPARSE_POINT, &h);
  if (!ok(s)) {
    if (s == status_name_not_found || s == status_path_not_found) {
      return OpenedSubdir{.status = SubdirOpen::missing, .dir = {}};
    }
    return OpenedSubdir{.status = s == status_not_a_directory
                                      ? SubdirOpen::not_a_directory
                                      : SubdirOpen::failed,
                        .dir = {}};
  }
  // A directory link or junction opens as itself: never gone through.
  BY_HANDLE_FILE_INFORMATION info;
  if (!::GetFileInformationByHandle(h, &info)) {
    ::CloseHandle(h);
    return OpenedSubdir{};
  }
  if ((info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) ||
      !opened_as_named(parent, h, wide_from_utf8(name))) {
    ::CloseHandle(h);
    return OpenedSubdir{.status = SubdirOpen::not_a_directory, .dir = {}};
  }
  return OpenedSubdir{.status = SubdirOpen::ok,
                      .dir = DirHandle{reinterpret_cast<intptr_t>(h)}};
}

MakeDir make_directory(DirHandle parent, const std::string& name) {
  HANDLE h;
  const NTSTATUS s = open_in(parent, name, FILE_LIST_DIRECTORY, share_all,
                             FILE_CREATE, FILE_DIRECTORY_FILE, &h);
  if (ok(s)) {
    ::CloseHandle(h);
    return MakeDir::made;
  }
  return s == status_name_collision ? MakeDir::exists : MakeDir::failed;
}

NodeKind node_kind(DirHandle dir, const std::string& name) {
  HANDLE h;
  const NTSTATUS s = open_in(dir, name, FILE_READ_ATTRIBUTES, share_all,
                             FILE_OPEN, FILE_OPEN_REPARSE_POINT, &h);
  if (!ok(s)) {
    return s == status_name_not_found || s == status_path_not_found
               ? NodeKind::none
               : NodeKind::unknown;
  }
  BY_HANDLE_FILE_INFORMATION info;
  NodeKind kind = NodeKind::unknown;
  if (::GetFileInformationByHandle(h, &info)) {
    if ((info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) ||
        !opened_as_named(dir, h, wide_from_utf8(name))) {
      kind = NodeKind::link;
    } else if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      kind = NodeKind::directory;
    } else {
      kind = ::GetFileType(h) == FILE_TYPE_DISK ? NodeKind::regular
                                                : NodeKind::special;
    }
  }
  ::CloseHandle(h);
  return kind;
}

FileIdentity node_identity(DirHandle dir, const std::string& name) {
  HANDLE h;
  if (!ok(open_in(dir, name, FILE_READ_ATTRIBUTES, share_all, FILE_OPEN,
                  FILE_OPEN_REPARSE_POINT, &h))) {
    return FileIdentity{};
  }
  const FileIdentity id = file_identity(reinterpret_cast<FileHandle>(h));
  ::CloseHandle(h);
  return id;
}

FileHandle create_temporary(DirHandle dir, TempFile& t) {
  remove_temporary(t);
  for (int attempt = 0; attempt < 100; ++attempt) {
    LARGE_INTEGER now;
    ::QueryPerformanceCounter(&now);
    char name[64];
    if (t.pid == 0) {
      t.pid = static_cast<long>(::GetCurrentProcessId());
    }
    std::snprintf(name, sizeof name, ".arxtra-%lu-%016llx.",
                  static_cast<unsigned long>(t.pid),
                  static_cast<unsigned long long>(now.QuadPart) *
                          0x9E3779B97F4A7C15ull +
                      static_cast<unsigned long long>(attempt));
    const std::wstring wname = wide_from_utf8(name);
    // Watched before the file exists, so that no moment leaves it behind.
    if (t.watch != nullptr) {
      t.watch->holding(dir, name);
    }
    HANDLE h;
    const NTSTATUS s = open_in(dir, wname, GENERIC_WRITE | DELETE,
                               FILE_SHARE_READ | FILE_SHARE_DELETE,
                               FILE_CREATE, FILE_NON_DIRECTORY_FILE, &h);
    if (ok(s)) {
      t.dir = dir;
      t.name = name;
      return reinterpret_cast<FileHandle>(h);
    }
    if (t.watch != nullptr) {
      t.watch->released();
    }
    if (s != status_name_collision) {
      set_errno_from_status(s);
      return no_file;
    }
  }
  errno = EEXIST;
  return no_file;
}

// Windows has no files without a name: every file is made as a temporary
// file.
FileHandle create_unnamed(DirHandle, bool& unsupported) {
  unsupported = true;
  return no_file;
}
Linked link_unnamed(FileHandle, DirHandle, const std::string&) {
  return Linked::failed;
}
bool name_unnamed(FileHandle, DirHandle, TempFile&) { return false; }
bool set_file_times(FileHandle, time_t) { return false; }

// Windows files have no permission bits to carry over. A read-only file
// keeps its attribute, and the rename that would replace it fails: the
// entry is then reported as not written, and the file stays as it was.
bool keep_permissions(FileHandle, DirHandle, const std::string&) {
  return true;
}

namespace {

// A read-only file is not replaced (Windows refuses to, though Wine does
// not): it is asked about first, so that the rule is the same everywhere.
bool is_read_only(DirHandle dir, const std::string& name) {
  HANDLE h;
  if (!ok(open_in(dir, name, FILE_READ_ATTRIBUTES, share_all, FILE_OPEN,
                  FILE_OPEN_REPARSE_POINT, &h))) {
    return false;
  }
  BY_HANDLE_FILE_INFORMATION info;
  const bool read_only = ::GetFileInformationByHandle(h, &info) &&
                         (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY);
  ::CloseHandle(h);
  return read_only;
}

}  // namespace

bool commit_temporary(TempFile& t, const std::string& name) {
  if (t.name.empty()) {
    return false;
  }
  if (is_read_only(t.dir, name)) {
    remove_temporary(t);
    errno = EACCES;
    return false;
  }
  HANDLE h;
  const NTSTATUS opened =
      open_in(t.dir, t.name, DELETE, share_all, FILE_OPEN,
              FILE_NON_DIRECTORY_FILE | FILE_OPEN_REPARSE_POINT, &h);
  if (!ok(opened)) {
    remove_temporary(t);
    set_errno_from_status(opened);
    return false;
  }
  // FILE_RENAME_INFORMATION ends in the new name, relative to
  // RootDirectory; a link or file of that name is replaced, a directory is
  // not.
  const std::wstring wname = wide_from_utf8(name);
  const size_t size =
      sizeof(FILE_RENAME_INFORMATION) + wname.size() * sizeof(wchar_t);
  std::string buf(size, '\0');
  auto* info = reinterpret_cast<FILE_RENAME_INFORMATION*>(buf.data());
  info->ReplaceIfExists = TRUE;
  info->RootDirectory = handle_of(t.dir);
  info->FileNameLength = static_cast<ULONG>(wname.size() * sizeof(wchar_t));
  std::memcpy(info->FileName, wname.data(), info->FileNameLength);
  IO_STATUS_BLOCK io;
  const NTSTATUS renamed = ::NtSetInformationFile(
      h, &io, info, static_cast<ULONG>(size), FileRenameInformation);
  ::CloseHandle(h);
  if (!ok(renamed)) {
    remove_temporary(t);
    set_errno_from_status(renamed);
    return false;
  }
  if (t.watch != nullptr) {
    t.watch->released();
  }
  t.name.clear();
  return true;
}

void remove_temporary(TempFile& t) {
  if (t.name.empty()) {
    return;
  }
  delete_in(t.dir, wide_from_utf8(t.name));
  if (t.watch != nullptr) {
    t.watch->released();
  }
  t.name.clear();
}

bool set_node_times(DirHandle dir, const std::string& name, time_t t) {
  // 100 ns ticks from 1601-01-01 to 1970-01-01.
  constexpr int64_t ticks_to_1970 = 116444736000000000LL;
  constexpr int64_t ticks_per_second = 10000000;
  const int64_t when = t;
  if (when < -ticks_to_1970 / ticks_per_second ||
      when > (INT64_MAX - ticks_to_1970) / ticks_per_second) {
    return false;
  }
  const uint64_t ticks =
      static_cast<uint64_t>(when * ticks_per_second + ticks_to_1970);
  FILETIME ft;
  ft.dwLowDateTime = static_cast<DWORD>(ticks);
  ft.dwHighDateTime = static_cast<DWORD>(ticks >> 32);
  HANDLE h;
  if (!ok(open_in(dir, name, FILE_WRITE_ATTRIBUTES, share_all, FILE_OPEN,
                  FILE_OPEN_REPARSE_POINT, &h))) {
    return false;
  }
  const bool set = ::SetFileTime(h, nullptr, &ft, &ft) != 0;
  ::CloseHandle(h);
  return set;
}


namespace {

// The log of the default name as opened: that very name in its directory
// (which may be reached through a link: the user chose it), not what a
// link there points at, and a file of one name alone.
bool log_is_named(HANDLE h, const std::string& name) {
  const size_t slash = name.find_last_of("/\\");
  const std::string dir =
      slash == std::string::npos ? "." : name.substr(0, slash + 1);
  const std::string base =
      slash == std::string::npos ? name : name.substr(slash + 1);
  const HANDLE d = ::CreateFileW(
      system_path(dir).c_str(), FILE_READ_ATTRIBUTES, share_all, nullptr,
      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (d == INVALID_HANDLE_VALUE) {
    return false;
  }
  const std::wstring parent = final_path(d);
  ::CloseHandle(d);
  BY_HANDLE_FILE_INFORMATION info;
  return names_child(parent, final_path(h), wide_from_utf8(base)) &&
         ::GetFileInformationByHandle(h, &info) && info.nNumberOfLinks == 1;
}

}  // namespace

// The default name is refused when it names a device ("nul.log"), which
// opening could act on; links and junctions are opened as themselves and
// refused, and so is a link that shows no reparse point (Wine's Unix
// links), a name that is not new being opened before it is created, so
// that no link leads the creation elsewhere. The log is written at its end
// (the handle must be able to write anywhere: cutting a partly written
// line off needs that).
OpenedLog open_log(const std::string& name, bool as_given) {
  if (!as_given) {
    const size_t slash = name.find_last_of("/\\");
    std::string base = name.substr(slash == std::string::npos ? 0 : slash + 1);
    base = base.substr(0, base.find('.'));
    while (!base.empty() && base.back() == ' ') {
      base.pop_back();
    }
    if (is_windows_device_name(base)) {
      return OpenedLog{};
    }
  }
  const std::wstring path = system_path(name);
  const DWORD flags =
      FILE_ATTRIBUTE_NORMAL | (as_given ? 0 : FILE_FLAG_OPEN_REPARSE_POINT);
  HANDLE h = ::CreateFileW(path.c_str(), GENERIC_WRITE, share_all, nullptr,
                           as_given ? OPEN_ALWAYS : OPEN_EXISTING, flags,
                           nullptr);
  if (h == INVALID_HANDLE_VALUE && !as_given &&
      ::GetLastError() == ERROR_FILE_NOT_FOUND) {
    h = ::CreateFileW(path.c_str(), GENERIC_WRITE, share_all, nullptr,
                      CREATE_NEW, flags, nullptr);
  }
  if (h == INVALID_HANDLE_VALUE) {
    // A missing directory is the system's refusal; a link, a directory or
    // a device in the way (ERROR_FILE_EXISTS, ERROR_ACCESS_DENIED) is the
    // rules', as on POSIX systems.
    const int why = errno_from_windows_error(::GetLastError());
    return OpenedLog{.file = no_file, .regular = false,
                     .system_error = why == ENOENT || why == ENOSPC ? why : 0};
  }
  BY_HANDLE_FILE_INFORMATION info;
  const bool disk = ::GetFileType(h) == FILE_TYPE_DISK;
  const bool is_file =
      disk && ::GetFileInformationByHandle(h, &info) &&
      (info.dwFileAttributes &
       (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0;
  LARGE_INTEGER zero;
  zero.QuadPart = 0;
  if ((!as_given && (!is_file || !log_is_named(h, name))) ||
      (disk && !::SetFilePointerEx(h, zero, nullptr, FILE_END))) {
    ::CloseHandle(h);
    return OpenedLog{};
  }
  return OpenedLog{.file = reinterpret_cast<FileHandle>(h),
                   .regular = is_file};
}

NTSTATUS open_in_directory(DirHandle dir, const std::string& name,
                           ACCESS_MASK access, ULONG share, ULONG disposition,
                           ULONG options, HANDLE* out) {
  return open_in(dir, name, access, share, disposition, options, out);
}
