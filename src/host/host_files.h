// Host file operations of the extraction: status queries, identities,
// directories (platform/) and time stamps.
//
// stamp_file sets access and modification time from the entry's MS-DOS
// date and time (read as local time) when its load address is
// date-stamped; directories and untyped entries are left alone (result 0).
#pragma once
#include <string>

#include "formats/entry.h"
#include "platform/directories.h"
#include "platform/file_status.h"

// 0 on success or nothing to do, -1 on failure.
int stamp_file(const EntryHeader& h, const std::string& path);
