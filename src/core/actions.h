// Listing, testing and extracting one archive: the walk's entries, the
// selection, the output files, directories, time stamps and the settypes
// log, reported event by event to a Reporter.
//
// run_action walks an opened archive to its end and returns the run's
// result. Damaged entries, write errors and unsupported methods are
// reported on their own and counted by kind in the totals; the result is
// then `incomplete` unless another ends the run, as it is when a selection
// name selected nothing (reported after the walk), after a resynchronising
// scan, and when the archive ends without its end entry. Extraction writes below
// the target directory only, never through a link or into a FIFO or device
// that stands there, and asks `questions` (null: the answer is always no)
// before it replaces an existing name. Each file is written under a
// temporary name and renamed to its own when its entry ends, so that a name
// holds either what stood there or the archive's whole file. In pipe mode
// the selected files' bytes go one after another into `pipe`; nothing is
// made, stamped or logged and nothing asked.
#pragma once
#include <string>

#include "core/archive.h"
#include "core/reporter.h"
#include "decode/decoder.h"
#include "host/names.h"
#include "host/writer.h"

// zip: extraction into a Zip archive, through the caller's writer
// (host/zip_target.h), with the Zip's names (HostNaming::zip or zip_hostfs).
enum class Mode : int { list, test, extract, pipe, zip };

struct ActionOptions {
  Mode mode = Mode::extract;
  // As -q: a directory that cannot be made is passed over instead of
  // ending the walk.
  bool quiet = false;
  bool force = false;        // replace existing files without asking
  bool skip_existing = false;  // never replace an existing file, never ask
  bool stamp = true;         // give files and directories the archive's dates
  bool append_type = false;  // ".xxx" file-type suffix on extracted names
  bool hostfs = false;       // extracted names in HostFS form (not with append_type)
  // The settypes log, as given (relative to the current directory).
  std::string log_name = "settypes";
  // The log name is the user's own: opened as it stands (see host/log_file).
  bool log_as_given = false;
  bool keep_log = true;  // false: no settypes log is written
  Selection selection;
  // Where files and directories go: a directory, or empty for the current
  // one. A link here is followed (the user named it), none below it ever
  // is. Entry paths in reports stay relative to it.
  std::string target_dir;
  ByteSink* pipe = nullptr;  // pipe mode: where the bytes go
};

// Added to the name of a file entry cut short by the end of the archive:
// what is there of it is kept under that name, never under its own.
constexpr const char partial_suffix[] = ".partial";

// The naming the options ask for.
HostNaming host_naming(const ActionOptions& o);

// The host path an entry (file or directory) is extracted to under
// `naming`, before any new name typed at the existing-file question: what
// a reporter shows as the entry's host name. Under HostFS naming it is in
// the archive's own bytes, which need not be UTF-8.
std::string entry_host_path(const Entry& e, HostNaming naming);

// The disk writer the options ask for (no TemporaryWatch: a caller that
// cleans up on signals sets its own).
DiskWriterOptions disk_writer_options(const ActionOptions& o);

// Extract mode writes through a DiskWriter made from the options, pipe
// mode through a StreamWriter into `o.pipe`.
RunResult run_action(Archive& a, Decoder& d, const ActionOptions& o,
                     Reporter& r, Questions* questions);
// The same through a writer the caller owns (extract and pipe modes; null
// in list and test modes, where nothing is written).
RunResult run_action(Archive& a, Decoder& d, const ActionOptions& o,
                     Writer* w, Reporter& r, Questions* questions);
