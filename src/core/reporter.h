// What a walk tells the one who shows it: the events of listing, testing
// and extracting one archive, in the order they happen.
//
// A Reporter turns them into text (the command line's lines), a JSON
// document, or nothing. Events about one file entry come between its
// entry_started and the event that ends it (entry_skipped,
// entry_unsupported, entry_cut_short or entry_done); the questions of
// extraction, if any, are asked in between. Paths are host paths.
#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "core/archive.h"
#include "decode/crc_gate.h"
#include "decode/methods.h"
#include "formats/arcfs_reader.h"
#include "host/writer.h"

enum class RunResult : int {
  ok = 0,
  cannot_open = 1,       // or, without -q, its size is 0
  bad_header = 2,        // a bad header that no scan overcame
  read_error = 3,        // reading the archive failed
  directory_failed = 4,  // a directory exists as a file or cannot be made
  // The walk finished, but something asked for did not come out whole: a
  // selected entry failed (see Failure), a selection name matched nothing,
  // or the log or the report's own output could not be written. Any of the
  // results above wins over it.
  incomplete = 5,
};

enum class SkipReason : int {
  declined,             // the user said no, or gave no new name
  path_too_long,        // longer than the host takes
  exists_as_directory,  // a directory stands where the file goes
  is_archive_or_log,    // the path is the archive being read or its log
  unable_to_create,     // the file cannot be created there
  // A file exists under its name: kept, as --skip-existing asks, or
  // because nobody can answer the question.
  exists_kept,
  not_replaced,
  encrypted,            // its data are encrypted
  damaged,              // its reader cannot trust its data (header.damage)
};

enum class DirectoryTrouble : int {
  path_too_long,   // not made; it and all inside it are passed over
  make_failed,     // the walk ends (under -q it goes on without it)
  exists_as_file,  // the walk ends
  stamp_failed,
  // A link, FIFO, socket or device stands where it goes: it and all inside
  // it are passed over (no events for what is inside), the walk goes on.
  not_a_directory,
};

// Why a selected file entry did not come out whole; a declined entry is
// no failure.
enum class Failure : int {
  crc_mismatch,       // failed its CRC check
  unsupported,        // of a method that cannot be expanded
  not_written,        // could not be created or written
  path_too_long,      // passed over as too long for the host
  directory_in_way,   // a directory stands where it goes
  archive_or_log,     // its path is the archive being read or the log
  read_error,         // reading its data failed
  cut_short,          // its data run past the end of the archive
  not_replaced,       // a file exists where it goes, and nobody could
                      // answer the question
  length_mismatch,    // failed its length check (no CRC)
  encrypted,          // its data are encrypted
  damaged,            // its reader cannot trust its data
};
constexpr int failure_kinds = 12;

struct RunTotals {
  int64_t bytes = 0;  // origlen of the file entries counted
  int64_t files = 0;
  int64_t failed[failure_kinds] = {};  // by Failure
  // Directories passed over (too long, or not made under -q); the entries
  // inside them are counted above.
  int64_t directories_failed = 0;
  // Stretches of the archive passed over by resynchronising scans, and
  // their bytes.
  int64_t damaged_stretches = 0;
  uint64_t bytes_skipped = 0;
  int64_t failures() const {
    int64_t n = 0;
    for (int64_t k : failed) {
      n += k;
    }
    return n;
  }
};

class Reporter {
 public:
  // The log cannot be opened; extraction goes on without it.
  // `system_error` is the errno value that says why (0: none known).
  virtual void log_unavailable(const std::string& name, int system_error) = 0;
  // Writing to the log failed; no more lines go to it.
  virtual void log_write_failed(const std::string& name, int system_error) = 0;
  virtual void walk_started() = 0;
  // A selected directory entry (in every mode, before it is made).
  virtual void directory_started(const Entry& e) = 0;
  // A selected file entry; in list mode nothing more comes for it unless
  // it is cut short.
  virtual void entry_started(const Entry& e) = 0;
  virtual void entry_skipped(const Entry& e, SkipReason why) = 0;
  virtual void entry_unsupported(const Entry& e) = 0;
  // Its data run past the end of the archive (`e.missing` bytes are not
  // there), in every mode; extraction kept the part there is under
  // `partial_path` (empty when none was written).
  virtual void entry_cut_short(const Entry& e,
                               const std::string& partial_path) = 0;
  // The entry was expanded into `output_path` (extract mode) or tested.
  virtual void entry_done(const Entry& e, const MethodInfo& m, DecodeResult r,
                          const std::string& output_path, Stamp stamp) = 0;
  virtual void directory_trouble(const std::string& path,
                                 DirectoryTrouble what) = 0;
  virtual void bad_header(bool retrying) = 0;
  virtual void arcfs_refused(const CatalogueResult& why) = 0;
  virtual void arcfs_cannot_seek() = 0;
  // A read error in a header ends the walk.
  virtual void header_read_error(int system_error) = 0;
  // The archive ends where an entry or its end entry was due, with
  // `open_directories` directories not ended.
  virtual void archive_unterminated(int64_t open_directories) = 0;
  // The walk of a Zip, Squash or PackDir ends early (`kind`: the file's,
  // for WalkNotice::other_kind).
  virtual void walk_notice(WalkNotice what, FileKind kind) = 0;
  // After the walk, before walk_finished: a selection name that selected
  // no entry (leading to one does not count).
  virtual void name_unmatched(const std::string& name) = 0;
  virtual void walk_finished(RunResult r, const RunTotals& totals) = 0;
  // True once what the reporter writes to can no longer be written: the
  // walk then ends, as incomplete.
  virtual bool output_failed() const { return false; }
  // Between entry_started and the event that ends the entry: its host name
  // was written by an earlier entry of this run, so it goes to
  // `host_path` instead (the name with "~2", "~3", ... before any type
  // suffix).
  virtual void entry_written_as(const Entry& /*e*/,
                                const std::string& /*host_path*/) {}

 protected:
  Reporter() = default;
  Reporter(const Reporter&) = default;
  Reporter& operator=(const Reporter&) = default;
  ~Reporter() = default;
};

// The answers to the question whether an existing file is replaced.
enum class Answer : int {
  yes,
  no,
  all,     // yes, and to every later question of the run
  rename,  // ask for a new name
  // Nobody can answer (input has ended and is no terminal): the file is
  // not replaced, and that counts as a failure.
  nobody,
};

// The questions extraction may ask before it replaces an existing file.
class Questions {
 public:
  virtual Answer ask_overwrite(const std::string& path) = 0;
  // A non-empty new name, or none when none came.
  virtual std::optional<std::string> ask_new_name() = 0;

 protected:
  Questions() = default;
  Questions(const Questions&) = default;
  Questions& operator=(const Questions&) = default;
  ~Questions() = default;
};
