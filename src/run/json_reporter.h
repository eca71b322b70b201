// The listing or test of one archive as one JSON document on standard
// output (--json), written entry by entry as the walk goes, so that memory
// stays flat however many entries there are.
//
// The document: "archive" (the name given) and "kind" ("arc" or "arcfs"),
// "entries" (one object per selected entry, in walk order), "problems"
// (bad headers, refused catalogues, read errors, in order), "unmatched"
// (selection names that selected nothing), "totals" and "status" (the
// run's exit status). It stays whole when the walk stops part way. Strings
// are escaped as JSON requires; paths are UTF-8 already, and a byte that
// begins no UTF-8 character (a HostFS name, an archive name typed in
// Latin-1) is read in RISC OS's alphabet and written as UTF-8, as names
// are shown everywhere (display_form in formats/riscos_alphabet.h), except
// that a control character, U+0080-U+009F included, is escaped (\u00XX)
// rather than shown as '?'.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/actions.h"
#include "core/reporter.h"

class JsonReporter final : public Reporter {
 public:
  JsonReporter(std::string archive_name, const Archive& archive, Mode mode,
               HostNaming naming)
      : archive_name_(std::move(archive_name)), archive_(archive),
        mode_(mode), naming_(naming) {}

  void log_unavailable(const std::string&, int) override {}
  void log_write_failed(const std::string&, int) override {}
  void walk_started() override {}
  void directory_started(const Entry& e) override;
  void entry_started(const Entry& e) override;
  void entry_skipped(const Entry& e, SkipReason why) override;
  void entry_unsupported(const Entry& e) override;
  void entry_cut_short(const Entry& e,
                       const std::string& partial_path) override;
  void entry_done(const Entry& e, const MethodInfo& m, DecodeResult r,
                  const std::string& output_path, Stamp stamp) override;
  void directory_trouble(const std::string&, DirectoryTrouble) override {}
  void bad_header(bool retrying) override;
  void arcfs_refused(const CatalogueResult& why) override;
  void arcfs_cannot_seek() override;
  void header_read_error(int system_error) override;
  void archive_unterminated(int64_t open_directories) override;
  void walk_notice(WalkNotice what, FileKind kind) override;
  void name_unmatched(const std::string& name) override;
  void walk_finished(RunResult r, const RunTotals& totals) override;
  bool output_failed() const override;

 private:
  void begin_document();
  void put_entry(const Entry& e, bool directory, const char* result);

  std::string archive_name_;
  const Archive& archive_;
  Mode mode_;
  HostNaming naming_;
  bool begun_ = false;
  bool first_entry_ = true;
  void add_problem(const char* text);

  // The problems kept; the rest are counted alone, so that a damaged
  // archive's bad headers cannot make memory grow with the archive.
  static constexpr size_t max_problems = 1000;
  std::vector<std::string> problems_;
  int64_t problems_omitted_ = 0;
  std::vector<std::string> unmatched_;
};

// The document of an archive that could not be opened: no entries, and the
// exit status.
void print_json_unopened(const std::string& archive_name, int status,
                         const char* problem);
