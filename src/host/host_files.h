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
#include <ctime>
#include <string>

#include "formats/entry.h"
#include "platform/files.h"

enum PathKind : int { path_none = 0, path_file = 1, path_directory = 2 };

uint64_t host_file_size(const std::string& path);
PathKind path_kind(const std::string& path);
// True when `path` is a symbolic link whose target does not exist: creating
// a file there would create it wherever the link points.
bool is_dangling_link(const std::string& path);
// Which file a path or an open descriptor is (FileIdentity: see
// platform/files.h).
FileIdentity file_identity(const std::string& path);
FileIdentity file_identity(int fd);

// 0 on success, negative on failure; the parent must exist.
int make_dir(const std::string& path);
// Makes `path` and any of its parents that are missing: 0 when it is a
// directory at the end, -1 otherwise.
int make_dirs(const std::string& path);
// True when files can be made in the directory `path`.
bool can_write_in(const std::string& path);
// 0 on success or nothing to do, -1 on failure.
int stamp_file(const EntryHeader& h, const std::string& path);
// The time a file extracted from the entry is stamped with: 1 and `t` when
// it is stamped, 0 when it is not (its load address is not date-stamped),
// -1 when the date cannot be made a host time.
int entry_stamp_time(const EntryHeader& h, time_t& t);

