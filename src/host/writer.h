// Where extraction puts what it expands: one owner of the output, whether
// that is a directory tree on disk or standard output.
//
// A Writer holds everything an extraction writes to: the target tree, the
// file being written, the settypes log and the identities of the archive
// and the log, which no entry may overwrite. The caller (the core's run)
// walks, selects, asks and reports; for each file entry it
//   1. asks `place` where the entry's host path goes: the answer says what
//      stands there, or why nothing can go there;
//   2. on a free spot (or an occupied one it may replace) asks `begin` for
//      a sink and expands the entry into it;
//   3. hands the decode result to `finish`, which closes the file, stamps
//      it and puts it under its name (or removes it when it was cut short),
//      and returns the entry's final result; when the name was taken
//      meanwhile (`taken`), the caller settles the entry again (place, and
//      the rules for an existing file) and hands the answer to
//      `finish_taken`, until the file has a name or is dropped;
//   4. on a whole entry writes its `log_line`.
// Directories are made by `make_directory`. Nothing here reports or
// prints: every call returns what happened, and the caller reports it.
//
// Contract for every writer:
// - `place` has no effect on disk beyond reaching the directory; a Placement
//   lives until the next `place` and is handed back to `begin`/`finish`.
// - Between `begin` and `finish` the writer owns one file being written; a
//   disk writer writes a new file without a name where the system has such
//   files (it vanishes with the process, whatever ends it) and links it
//   under the entry's name only in `finish`, never replacing anything that
//   stands there by then; a file that replaces another, or any file where
//   there are no files without names, is written under a temporary name
//   (`temporary()`, and told to the options' TemporaryWatch for the
//   program's cleanup on a signal) that becomes the entry's name only in
//   `finish`. So a name holds either what stood there or the whole new
//   file, and nothing another run put there is lost unless the rules for
//   an existing file say to replace it.
// - `finish` is called once for every `begin` that gave a sink; `end` once
//   after the walk, which closes whatever is still open and removes a
//   temporary file left behind.
#pragma once
#include <string>
#include <unordered_set>

#include "decode/crc_gate.h"
#include "decode/sink.h"
#include "formats/entry.h"
#include "host/log_file.h"
#include "host/output_file.h"
#include "host/target_tree.h"
#include "platform/files.h"

// What stands where an entry's file goes.
enum class Spot : int {
  free,              // nothing: the file may be written
  occupied,          // a file, link or special file the new file would replace
  too_long,          // the path is longer than the host takes
  directory_in_way,  // a directory stands there
  archive_or_log,    // the archive being read or the log stands there
  cannot_create,     // the directory it goes in cannot be reached
};

// Where one entry's file goes, as `place` found it.
struct Placement {
  std::string path;  // relative to the target directory
  Spot spot = Spot::cannot_create;
  // Where a disk writer puts it: the directory (a handle of its tree) and
  // the file's name in it.
  DirHandle dir;
  std::string name;
  // A disk writer took the spot for free without looking (see
  // DiskWriter::place): linking the new file under the name finds out.
  bool presumed = false;
};

// Whether a file got its time stamp.
enum class Stamp : int {
  done,    // stamped, or nothing to stamp
  failed,  // whole, but its time stamp could not be set
};

// What `finish` made of the entry.
struct Finished {
  DecodeResult result = DecodeResult::ok;
  Stamp stamp = Stamp::done;
  // The file is whole but its name was taken meanwhile: the writer holds
  // it, nameless, for finish_taken.
  bool taken = false;
};

// What `make_directory` found or did.
enum class DirectoryMade : int {
  ok,               // made, or a directory stood there
  too_long,         // not made: longer than the host takes
  exists_as_file,   // a regular file stands there
  not_a_directory,  // a link or special file stands there (never followed)
  failed,           // it cannot be made
};

// What became of one line for the log.
enum class LogLine : int {
  written,
  not_kept,     // no log is kept (none could be opened, or it failed before)
  failed,       // this write failed: no more lines go to it
  unavailable,  // the log, opened for this first line, cannot be opened
};

class Writer {
 public:
  // Before the first entry: false when a log that exists cannot be opened
  // (the run goes on without it).
  virtual bool start() = 0;
  virtual Placement place(const std::string& path) = 0;
  // The sink for the entry's bytes, or null when its file cannot be made.
  // `h` is the entry's header (what an archive writer records with it).
  virtual ByteSink* begin(const Placement& p, const EntryHeader& h) = 0;
  virtual Finished finish(const Placement& p, const EntryHeader& h,
                          DecodeResult r) = 0;
  // After a taken name: puts the held file where `p` says (replacing what
  // stands there when p.spot is occupied) when `keep`, else drops it. Only
  // a writer whose `finish` reports taken names has anything to do here.
  virtual Finished finish_taken(const Placement& p, bool keep) {
    static_cast<void>(p);
    static_cast<void>(keep);
    return Finished{.result = DecodeResult::write_error};
  }
  virtual DirectoryMade make_directory(const std::string& path,
                                      const EntryHeader& h) = 0;
  // Makes the directories that lead to `path` (a file or directory), as
  // far as they can be made; what cannot is left for the entry's own
  // creation to find.
  virtual void make_leading_directories(const std::string& path) = 0;
  virtual LogLine log_line(const std::string& line) = 0;
  // After the walk: false when closing the log found a failure no
  // log_line returned.
  virtual bool end() = 0;
  // The system's reason (an errno value) for the last failure a call
  // returned; 0 when none is known.
  virtual int system_error() const { return 0; }

 protected:
  Writer() = default;
  Writer(const Writer&) = default;
  Writer& operator=(const Writer&) = default;
  ~Writer() = default;
};

struct DiskWriterOptions {
  // A directory, or empty for the current one. A link here is followed
  // (the user named it), none below it ever is.
  std::string target_dir;
  bool stamp = true;  // give files the archive's dates
  // The settypes log, as given (relative to the current directory), and
  // whether the name is the user's own (see host/log_file.h).
  std::string log_name = "settypes";
  bool log_as_given = false;
  bool keep_log = true;  // false: no log at all
  // Told of each temporary file, for the program's cleanup on a signal
  // (platform/temporary_cleanup.h); null: none.
  TemporaryWatch* watch = nullptr;
};

// Extraction into a directory tree: nothing is created outside the target
// directory, nothing below it is reached through a link, and no file is
// opened for writing but a temporary file just made. A log that exists
// already is opened by `start`; one that does not is created when its
// first line is written (never left empty), and until then no entry may
// take its name.
//
// In a directory this run made, where only this run's files (or those of
// another run racing it) can stand, a file is placed without looking at
// what stands at its name: it is written without a name and the link,
// which never replaces anything, finds a name taken (`taken`). Elsewhere,
// and wherever files without names cannot be made, `place` looks first,
// so that an existing file is met before any byte is written.
class DiskWriter final : public Writer {
 public:
  // `archive`: the identity of the archive being read, never overwritten.
  DiskWriter(DiskWriterOptions o, FileIdentity archive)
      : o_(std::move(o)), archive_id_(archive) {
    temp_.watch = o_.watch;
  }
  DiskWriter(const DiskWriter&) = delete;
  DiskWriter& operator=(const DiskWriter&) = delete;
  ~DiskWriter();

  bool start() override;
  Placement place(const std::string& path) override;
  ByteSink* begin(const Placement& p, const EntryHeader& h) override;
  Finished finish(const Placement& p, const EntryHeader& h,
                  DecodeResult r) override;
  Finished finish_taken(const Placement& p, bool keep) override;
  DirectoryMade make_directory(const std::string& path,
                               const EntryHeader& h) override;
  void make_leading_directories(const std::string& path) override;
  LogLine log_line(const std::string& line) override;
  bool end() override;
  int system_error() const override { return system_error_; }

  // The file being written under a temporary name, if any (its name is
  // empty when none is).
  const TempFile& temporary() const { return temp_; }

 private:
  Finished link_held(const Placement& p, Finished done);
  void drop_unnamed();
  void made_directory(const std::string& path);
  bool made_by_this_run(const std::string& dir) const;
  bool is_pending_log(const Placement& p);

  bool open_log_now();
  DiskWriterOptions o_;
  FileIdentity archive_id_;
  FileIdentity log_id_;
  TargetTree tree_;
  OutputFile output_;
  TempFile temp_;
  LogFile log_;
  bool log_failed_ = false;  // a failure of the log was returned
  int system_error_ = 0;     // the reason of the last failure returned
  bool unnamed_ok_ = true;   // files without a name can be made
  bool unnamed_made_ = false;  // and one has been made in this run
  // Hashes of the directories this run made (up to made_dirs_max): a
  // shared hash only costs the look a file would have had anyway.
  std::unordered_set<size_t> made_dirs_;
  bool unnamed_ = false;     // the file being written has no name yet
  Finished held_;            // what `finish` made of a file whose name was taken
  // The log is still to be created: its directory and name, which no
  // entry may take meanwhile.
  bool log_pending_ = false;
  FileIdentity log_dir_id_;
  std::string log_base_;
};

// Writing to a sink the caller owns (standard output, for -p): every
// spot is free, the selected files' bytes go one after another into the
// sink, and nothing is made, stamped or logged.
class StreamWriter final : public Writer {
 public:
  explicit StreamWriter(ByteSink& out) : out_(out) {}

  bool start() override { return true; }
  Placement place(const std::string& path) override {
    return Placement{.path = path, .spot = Spot::free, .dir = {}, .name = {}};
  }
  ByteSink* begin(const Placement&, const EntryHeader&) override {
    return &out_;
  }
  Finished finish(const Placement&, const EntryHeader&,
                  DecodeResult r) override;
  DirectoryMade make_directory(const std::string&,
                               const EntryHeader&) override {
    return DirectoryMade::ok;
  }
  void make_leading_directories(const std::string&) override {}
  LogLine log_line(const std::string&) override { return LogLine::not_kept; }
  bool end() override { return true; }

 private:
  ByteSink& out_;
};
