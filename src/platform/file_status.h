// What stands at a path, and which file a path or an open handle is.
//
// A failed query never reports: it gives kind none, size 0 or an unknown
// identity. Links are followed.
#pragma once
#include <cstdint>
#include <string>

#include "platform/file_io.h"

enum class PathKind : int { none, file, directory };

PathKind path_kind(const std::string& path);

// `known` is false when the file's status cannot be had.
struct FileIdentity {
  bool known = false;
  uint64_t device = 0;
  uint64_t inode = 0;
  bool operator==(const FileIdentity& o) const {
    return known && o.known && device == o.device && inode == o.inode;
  }
};
FileIdentity file_identity(const std::string& path);
FileIdentity file_identity(FileHandle f);
