// The command line's report of a walk: the lines arxtra prints, and which
// of them -q silences and -v adds.
//
// Per-entry lines, listings, status texts and totals go to standard
// output, errors and warnings to standard error under the program's name.
// Unless -q, a walk in which selected entries failed ends with the failure
// summary on standard error. When the questions are asked elsewhere
// (standard output is no terminal), the line of a file left as it stood
// at the question says so; at a terminal the answer has ended it.
#pragma once
#include <string>

#include "core/actions.h"
#include "core/reporter.h"

class TextReporter final : public Reporter {
 public:
  TextReporter(std::string program, Mode mode, bool quiet, bool verbose,
               bool questions_elsewhere = false)
      : program_(std::move(program)), mode_(mode), quiet_(quiet),
        verbose_(verbose), questions_elsewhere_(questions_elsewhere) {}

  void log_unavailable(const std::string& name, int system_error) override;
  void log_write_failed(const std::string& name, int system_error) override;
  void walk_started() override;
  void directory_started(const Entry&) override {}
  void entry_started(const Entry& e) override;
  void entry_skipped(const Entry& e, SkipReason why) override;
  void entry_unsupported(const Entry& e) override;
  void entry_cut_short(const Entry& e,
                       const std::string& partial_path) override;
  void entry_done(const Entry& e, const MethodInfo& m, DecodeResult r,
                  const std::string& output_path, Stamp stamp) override;
  void entry_written_as(const Entry& e, const std::string& path) override;
  void directory_trouble(const std::string& path,
                         DirectoryTrouble what) override;
  void bad_header(bool retrying) override;
  void arcfs_refused(const CatalogueResult& why) override;
  void arcfs_cannot_seek() override;
  void header_read_error(int system_error) override;
  void archive_unterminated(int64_t open_directories) override;
  void walk_notice(WalkNotice what, FileKind kind) override;
  void name_unmatched(const std::string& name) override;
  void walk_finished(RunResult r, const RunTotals& totals) override;
  // Standard output has failed (a write error; a closed pipe ends the
  // program by its signal).
  bool output_failed() const override;

 private:
  std::string program_;
  Mode mode_;
  bool quiet_;
  bool verbose_;
  bool questions_elsewhere_;
  // The name the current entry is written under instead of its own, if
  // any (entry_written_as).
  std::string written_as_;
};

// The verbose details of one entry, lined up under the listing header:
// size, then date and time and file type, or load and exec addresses.
std::string entry_details(const EntryHeader& h);
