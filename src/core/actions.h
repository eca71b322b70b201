// Listing, testing and extracting one archive: the walk's entries, the
// selection, the output files, directories, time stamps and the settypes
// log, reported event by event to a Reporter.
//
// run_action walks an opened archive to its end and returns the run's
// result. Damaged entries, write errors and unsupported methods are
// reported on their own and counted by kind in the totals; the result is
// then `incomplete` unless another ends the run. Extraction writes below
// the current directory only and asks `questions` (null: the answer is
// always no) before it replaces an existing file.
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
  // The log name is the user's own: opened as it stands (see host/log_file).
  bool log_as_given = false;
  Selection selection;
};

RunResult run_action(Archive& a, Decoder& d, const ActionOptions& o,
                     Reporter& r, Questions* questions);
