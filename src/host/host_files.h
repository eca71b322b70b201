// Host file operations of the extraction: status queries, identities,
// directories (platform/) and time stamps.
//
// Status queries never report: a failed query gives size 0 / kind 0.
// stamp_file sets access and modification time from the entry's date and
// time (read as local time, see formats/stamps.h) when it has one: a
// date-stamped load address, or no RISC OS information at all; directories
// and RISC OS entries with plain load addresses are left alone (result 0).
#pragma once
#include <ctime>
#include <string>

#include "formats/entry.h"
#include "platform/directories.h"
#include "platform/file_status.h"

// Makes `path` and any of its parents that are missing: 0 when it is a
// directory at the end, -1 otherwise.
int make_dirs(const std::string& path);
// 0 on success or nothing to do, -1 on failure.
int stamp_file(const EntryHeader& h, const std::string& path);
// The time a file extracted from the entry is stamped with: 1 and `t` when
// it is stamped, 0 when it is not (its load address is not date-stamped),
// -1 when the date cannot be made a host time.
int entry_stamp_time(const EntryHeader& h, time_t& t);
