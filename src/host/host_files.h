// Host file operations of the extraction: status queries, identities,
// directories (platform/) and the time a file is stamped with.
//
// Status queries never report: a failed query gives kind none.
// entry_stamp_time gives the entry's date and time (read as local time,
// see formats/stamps.h) when it has one: a date-stamped load address, or
// no RISC OS information at all; RISC OS entries with plain load addresses
// have none.
#pragma once
#include <ctime>
#include <optional>
#include <string>

#include "formats/entry.h"
#include "platform/directories.h"
#include "platform/file_status.h"

// Makes `path` and any of its parents that are missing: true when it is a
// directory at the end.
bool make_dirs(const std::string& path);
// The time a file extracted from the entry is stamped with.
struct StampTime {
  // The entry has a date (else its load address is not date-stamped, and
  // the file is not stamped).
  bool dated = false;
  std::optional<time_t> at;  // none when the date cannot be made a host time
};
StampTime entry_stamp_time(const EntryHeader& h);
