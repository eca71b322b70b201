// Test-side files opened by path: an output file created or truncated
// where a test names it (links followed, /dev/full taken as it is), and a
// file stamped with an entry's date. The extraction itself does neither:
// it writes only temporary files it has just made, relative to open
// directories.
#pragma once
#include <string>

#include "formats/entry.h"
#include "host/output_file.h"

// Creates or truncates `path` and hands it to `f`; false when it cannot be
// opened.
bool open_output_path(OutputFile& f, const std::string& path);

// Sets the access and modification times of the file at `path` from the
// entry's date, as extraction stamps the files it writes: 0 when it is
// stamped or has nothing to stamp (a directory, or an entry with a plain
// load address), -1 on failure.
int stamp_file(const EntryHeader& h, const std::string& path);
