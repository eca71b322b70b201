// What a walk tells the one who shows it: the events of listing, testing
// and extracting one archive, in the order they happen.
//
// A Reporter turns them into text (the command line's lines), a JSON
// document, or nothing. Events about one file entry come between its
// entry_started and the event that ends it (entry_skipped,
// entry_unsupported or entry_done); the questions of extraction, if any,
// are asked in between. Paths are host paths.
#pragma once
#include <cstdint>
#include <string>

#include "core/archive.h"
#include "decode/crc_gate.h"
#include "decode/methods.h"
#include "formats/arcfs_reader.h"

enum class RunResult : int {
  ok = 0,
  cannot_open = 1,       // or, without -q, its size is 0
  bad_header = 2,        // a bad header that no scan overcame
  read_error = 3,        // reading the archive failed
  directory_failed = 4,  // a directory exists as a file or cannot be made
  incomplete = 5,        // the walk finished, but not all that was asked
                         // for came out (a selection name matched nothing)
};

enum class SkipReason : int {
  declined,             // the user said no, or gave no new name
  path_too_long,        // longer than the host takes
  exists_as_directory,  // a directory stands where the file goes
  is_archive_or_log,    // the path is the archive being read or its log
  unable_to_create,     // the file cannot be created there
};

enum class DirectoryTrouble : int {
  path_too_long,   // not made; what is inside it is refused entry by entry
  make_failed,     // the walk ends (unless -q)
  exists_as_file,  // the walk ends
  stamp_failed,
  // A link, FIFO, socket or device stands where it goes: it and all inside
  // it are passed over (no events for what is inside), the walk goes on.
  not_a_directory,
};

struct RunTotals {
  int64_t bytes = 0;  // origlen of the file entries counted
  int64_t files = 0;
};

class Reporter {
 public:
  // The log cannot be opened; extraction goes on without it.
  virtual void log_unavailable(const std::string& name) = 0;
  virtual void walk_started() = 0;
  // A selected directory entry (in every mode, before it is made).
  virtual void directory_started(const Entry& e) = 0;
  // A selected file entry; in list mode nothing more comes for it.
  virtual void entry_started(const Entry& e) = 0;
  virtual void entry_skipped(const Entry& e, SkipReason why) = 0;
  virtual void entry_unsupported(const Entry& e) = 0;
  // The entry was expanded into `output_path` (extract mode) or tested.
  virtual void entry_done(const Entry& e, const MethodInfo& m, DecodeResult r,
                          const std::string& output_path,
                          bool stamp_failed) = 0;
  virtual void directory_trouble(const std::string& path,
                                 DirectoryTrouble what) = 0;
  virtual void bad_header(bool retrying) = 0;
  virtual void arcfs_refused(const CatalogueResult& why) = 0;
  virtual void arcfs_cannot_seek() = 0;
  // A read error in a header ends the walk.
  virtual void header_read_error() = 0;
  // After the walk, before walk_finished: a selection name that selected
  // no entry (leading to one does not count).
  virtual void name_unmatched(const std::string& name) = 0;
  virtual void walk_finished(RunResult r, const RunTotals& totals) = 0;

 protected:
  Reporter() = default;
  Reporter(const Reporter&) = default;
  Reporter& operator=(const Reporter&) = default;
  ~Reporter() = default;
};

// The questions extraction may ask before it replaces an existing file.
class Questions {
 public:
  // 'y', 'n', 'a' (yes to all) or 'r' (rename).
  virtual char ask_overwrite(const std::string& path) = 0;
  // A non-empty new name, or false when none came.
  virtual bool ask_new_name(std::string& name) = 0;

 protected:
  Questions() = default;
  Questions(const Questions&) = default;
  Questions& operator=(const Questions&) = default;
  ~Questions() = default;
};
