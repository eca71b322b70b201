// Host file operations of the extraction: status queries, identities,
// directories and time stamps.
//
// Status queries never report: a failed query gives size 0 / kind 0.
// stamp_file sets access and modification time from the entry's date and
// time (read as local time, see formats/stamps.h) when it has one: a
// date-stamped load address, or no RISC OS information at all; directories
// and RISC OS entries with plain load addresses are left alone (result 0).
#pragma once
#include <cstdint>
#include <string>

#include "formats/entry.h"

enum PathKind : int { path_none = 0, path_file = 1, path_directory = 2 };

uint64_t host_file_size(const std::string& path);
PathKind path_kind(const std::string& path);
// True when `path` is a symbolic link whose target does not exist: creating
// a file there would create it wherever the link points.
bool is_dangling_link(const std::string& path);
// Which file a path or an open descriptor is; `known` is false when its
// status cannot be had.
struct FileIdentity {
  bool known = false;
  uint64_t device = 0;
  uint64_t inode = 0;
  bool operator==(const FileIdentity& o) const {
    return known && o.known && device == o.device && inode == o.inode;
  }
};
FileIdentity file_identity(const std::string& path);
FileIdentity file_identity(int fd);

// 0 on success, negative on failure; the parent must exist.
int make_dir(const std::string& path);
// 0 on success or nothing to do, -1 on failure.
int stamp_file(const EntryHeader& h, const std::string& path);

