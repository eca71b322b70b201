/*
 * Tells a path's kind from its attributes, without opening it, and an identity from the volume
 * serial number and file index behind a handle. A path is opened briefly for the identity, while a
 * caller's handle is only queried and stays open. An identity that cannot be had keeps `known`
 * false and so compares equal to nothing, not even to another unknown one.
 */
#include <windows.h>

#include "platform/file_status.h"
#include "platform/windows_path.h"

namespace {

bool attributes_of(const std::string& path, WIN32_FILE_ATTRIBUTE_DATA* a) {
  return ::GetFileAttributesExW(system_path(path).c_str(),
                                GetFileExInfoStandard, a) != 0;
}

// Opens what `path` names (following links) only to ask about it; a
// directory opens too.
HANDLE open_to_query(const std::string& path) {
  // Access 0 asks for no right to the file's data; FILE_FLAG_BACKUP_SEMANTICS is what lets a
  // directory open.
  return ::CreateFileW(system_path(path).c_str(), 0,
                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                       nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS,
                       nullptr);
}

FileIdentity identity_of(HANDLE h) {
  BY_HANDLE_FILE_INFORMATION info;
  if (!::GetFileInformationByHandle(h, &info)) {
    return FileIdentity{};
  }
  FileIdentity id;
  id.known = true;
  id.device = info.dwVolumeSerialNumber;
  // The index comes in two 32-bit halves: high 1 and low 2 make 0x100000002.
  id.inode = static_cast<uint64_t>(info.nFileIndexHigh) << 32 |
             info.nFileIndexLow;
  return id;
}

}  // namespace

PathKind path_kind(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA a;
  if (!attributes_of(path, &a)) {
    return PathKind::none;
  }
  return (a.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? PathKind::directory
                                                          : PathKind::file;
}

FileIdentity file_identity(const std::string& path) {
  const HANDLE h = open_to_query(path);
  if (h == INVALID_HANDLE_VALUE) {
    return FileIdentity{};
  }
  const FileIdentity id = identity_of(h);
  ::CloseHandle(h);
  return id;
}

FileIdentity file_identity(FileHandle f) {
  return f == no_file ? FileIdentity{}
                      : identity_of(reinterpret_cast<HANDLE>(f));
}
