// Listing, testing and extracting one archive: the walk's entries, the
// selection, the output files, directories, time stamps and the settypes
// log, reported event by event to a Reporter.
//
// run_action walks an opened archive to its end and returns the run's
// result. Damaged entries, write errors and unsupported methods are
// reported on their own and leave the result alone. Extraction writes below
// the target directory only, never through a link or into a FIFO or
// device that stands there, and asks `questions` (null: the answer is
// always no) before it replaces an existing name. Each file is written
// under a temporary name and renamed to its own when its entry ends, so
// that a name holds either what stood there or the archive's whole file.
#pragma once
#include <string>

#include "core/archive.h"
#include "core/reporter.h"
#include "decode/decoder.h"
#include "host/names.h"

enum class Mode : int { list, test, extract };

struct ActionOptions {
  Mode mode = Mode::extract;
  // As -q: a directory that cannot be made is passed over instead of
  // ending the walk.
  bool quiet = false;
  bool force = false;        // replace existing files without asking
  bool stamp = true;         // give files and directories the archive's dates
  bool append_type = false;  // ".xxx" file-type suffix on extracted names
  std::string log_name = "settypes";
  // Where files and directories go; a link here is followed (the user
  // named it), none below it ever is.
  std::string target_dir = ".";
  Selection selection;
};

RunResult run_action(Archive& a, Decoder& d, const ActionOptions& o,
                     Reporter& r, Questions* questions);
