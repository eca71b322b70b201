// Host file operations of the driver and its two console dialogues.
//
// Status queries never report: a failed query gives size 0 / kind 0.
// stamp_file sets access and modification time from the entry's MS-DOS
// date and time (read as local time) when its load address is
// date-stamped; directories and untyped entries are left alone (result 0).
// The prompts read one line of at most 79 bytes straight from file
// descriptor 0 (never more than that line, from a terminal, pipe or file),
// carriage returns dropped; at end of input or on a read error they print a
// newline, then the question answers 'n' and the new-name prompt gives up
// (null). The name buffer is reused by the next call.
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

// 'y', 'n', 'a' or 'r'.
char ask_overwrite(const std::string& path);
// A non-empty name, or null when input ran out.
const char* ask_new_name();
