#include "core/actions.h"

#include "core/settypes.h"
#include "formats/stamps.h"
#include "host/host_files.h"
#include "host/log_file.h"
#include "host/output_file.h"

namespace {

// Passes every event on and counts, from the events themselves, the
// selected entries that did not come out whole.
class Tally final : public Reporter {
 public:
  Tally(Reporter& out, RunTotals& totals) : out_(out), totals_(totals) {}

  void log_unavailable(const std::string& name) override {
    out_.log_unavailable(name);
  }
  void log_write_failed(const std::string& name) override {
    out_.log_write_failed(name);
  }
  void walk_started() override { out_.walk_started(); }
  void entry_started(const Entry& e) override { out_.entry_started(e); }
  void entry_skipped(const Entry& e, SkipReason why) override {
    switch (why) {
    case SkipReason::declined:
      break;
    case SkipReason::path_too_long:
      count(Failure::path_too_long);
      break;
    case SkipReason::exists_as_directory:
      count(Failure::directory_in_way);
      break;
    case SkipReason::is_archive_or_log:
      count(Failure::archive_or_log);
      break;
    case SkipReason::unable_to_create:
      count(Failure::not_written);
      break;
    }
    out_.entry_skipped(e, why);
  }
  void entry_unsupported(const Entry& e) override {
    count(Failure::unsupported);
    out_.entry_unsupported(e);
  }
  void entry_done(const Entry& e, const MethodInfo& m, DecodeResult r,
                  const std::string& output_path, bool stamp_failed) override {
    switch (r) {
    case decode_ok:
      break;
    case decode_read_error:
      count(Failure::read_error);
      break;
    case decode_write_error:
      count(Failure::not_written);
      break;
    case decode_crc_mismatch:
      count(Failure::crc_mismatch);
      break;
    }
    out_.entry_done(e, m, r, output_path, stamp_failed);
  }
  void directory_trouble(const std::string& path,
                         DirectoryTrouble what) override {
    switch (what) {
    case DirectoryTrouble::path_too_long:
    case DirectoryTrouble::make_failed:
      ++totals_.directories_failed;
      break;
    case DirectoryTrouble::exists_as_file:  // ends the walk: status 4
    case DirectoryTrouble::stamp_failed:
      break;
    }
    out_.directory_trouble(path, what);
  }
  void bad_header(bool retrying) override { out_.bad_header(retrying); }
  void arcfs_refused(const CatalogueResult& why) override {
    out_.arcfs_refused(why);
  }
  void arcfs_cannot_seek() override { out_.arcfs_cannot_seek(); }
  void header_read_error() override { out_.header_read_error(); }
  void walk_finished(RunResult r, const RunTotals& totals) override {
    out_.walk_finished(r, totals);
  }
  bool output_failed() const override { return out_.output_failed(); }

 private:
  void count(Failure f) { ++totals_.failed[static_cast<int>(f)]; }

  Reporter& out_;
  RunTotals& totals_;
};

class Run {
 public:
  Run(Archive& a, Decoder& d, const ActionOptions& o, Reporter& r,
      Questions* q)
      : a_(a), d_(d), o_(o), r_(r, totals_), q_(q), force_(o.force) {}
  RunResult run();

 private:
  void file_entry(const Entry& e);
  void directory_entry(const Entry& e);
  void directory_end(const Entry& e);
  bool settle_output_file(const Entry& e);
  char ask_overwrite();
  void end_run(RunResult r) {
    result_ = r;
    stopped_ = true;
  }

  Archive& a_;
  Decoder& d_;
  const ActionOptions& o_;
  RunTotals totals_;
  Tally r_;
  Questions* q_;
  const bool extract_ = o_.mode == Mode::extract;

  bool force_;
  RunResult result_ = RunResult::ok;
  bool stopped_ = false;
  bool log_failed_ = false;  // the log could not be opened or written
  OutputFile output_;
  LogFile log_;
  std::string output_path_;
  EntryHeader saved_dir_header_;
  // The archive and the log are never overwritten by an entry.
  FileIdentity archive_id_;
  FileIdentity log_id_;
};

RunResult Run::run() {
  archive_id_ = file_identity(a_.walker.stream.fd);
  if (extract_) {
    // Appended to, never truncated; the archive is never its own log.
    if (log_.open(o_.log_name, o_.log_as_given) &&
        file_identity(log_.fd()) == archive_id_) {
      (void)log_.close();
    }
    if (!log_.is_open()) {
      r_.log_unavailable(o_.log_name);
      log_failed_ = true;
    }
    log_id_ = file_identity(log_.fd());
  }
  r_.walk_started();
  Entry e;
  while (!stopped_) {
    switch (next_entry(a_, e)) {
    case WalkEvent::file:
      file_entry(e);
      break;
    case WalkEvent::directory:
      directory_entry(e);
      break;
    case WalkEvent::directory_end:
      directory_end(e);
      break;
    case WalkEvent::bad_header:
      r_.bad_header(a_.walker.retrying);
      break;
    case WalkEvent::arcfs_refused:
      r_.arcfs_refused(a_.walker.refusal);
      break;
    case WalkEvent::arcfs_cannot_seek:
      r_.arcfs_cannot_seek();
      break;
    case WalkEvent::finished:
      switch (a_.walker.stop) {
      case WalkStop::end:
        break;
      case WalkStop::bad_header:
        result_ = RunResult::bad_header;
        break;
      case WalkStop::read_error:
        r_.header_read_error();
        result_ = RunResult::read_error;
        break;
      }
      stopped_ = true;
      break;
    }
    if (!stopped_ && r_.output_failed()) {
      end_run(RunResult::incomplete);
    }
  }
  (void)output_.close();
  if (!log_.close() && !log_failed_) {
    r_.log_write_failed(o_.log_name);
    log_failed_ = true;
  }
  if (result_ == RunResult::ok &&
      (log_failed_ || totals_.failures() > 0 ||
       totals_.directories_failed > 0)) {
    result_ = RunResult::incomplete;
  }
  r_.walk_finished(result_, totals_);
  return result_;
}

void Run::directory_end(const Entry& e) {
  if (extract_ && o_.stamp && e.path.size() <= max_host_path &&
      entry_selected(o_.selection, e.path)) {
    if (stamp_file(saved_dir_header_, e.path) < 0) {
      r_.directory_trouble(e.path, DirectoryTrouble::stamp_failed);
    }
  }
}

void Run::directory_entry(const Entry& e) {
  saved_dir_header_ = e.header;
  const std::string& dir = e.path;
  if (!extract_ || !entry_selected(o_.selection, dir)) {
    return;
  }
  if (dir.size() > max_host_path) {
    // Not made; the entries inside it are refused one by one.
    r_.directory_trouble(dir, DirectoryTrouble::path_too_long);
    return;
  }
  switch (path_kind(dir)) {
  case path_none:
    if (make_dir(dir) < 0) {
      r_.directory_trouble(dir, DirectoryTrouble::make_failed);
      if (!o_.quiet) {
        end_run(RunResult::directory_failed);
      }
    }
    return;
  case path_file:
    r_.directory_trouble(dir, DirectoryTrouble::exists_as_file);
    end_run(RunResult::directory_failed);
    return;
  case path_directory:
    return;
  }
}

void Run::file_entry(const Entry& e) {
  const EntryHeader& h = e.header;
  if (!entry_selected(o_.selection, e.path)) {
    skip(a_, e);
    return;
  }
  r_.entry_started(e);
  totals_.bytes += h.origlen;
  ++totals_.files;
  if (o_.mode == Mode::list) {
    skip(a_, e);
    return;
  }
  output_path_ = e.path;
  if (o_.append_type) {
    (void)append_type_suffix(h, output_path_);
  }
  if (extract_ && !settle_output_file(e)) {
    skip(a_, e);
    return;
  }
  const MethodInfo* method = entry_method_info(e);
  // An entry that cannot be expanded creates no file and empties none.
  if (!can_expand(method)) {
    r_.entry_unsupported(e);
    skip(a_, e, true);
    return;
  }
  OutputFile* out = nullptr;
  if (extract_) {
    if (!output_.open(output_path_.c_str())) {
      r_.entry_skipped(e, SkipReason::unable_to_create);
      skip(a_, e);
      return;
    }
    out = &output_;
  }

  DecodeResult result = expand(a_, d_, e, out);
  if (out != nullptr && !output_.close() && result == decode_ok) {
    result = decode_write_error;
  }
  bool stamp_failed = false;
  if (result == decode_ok && extract_) {
    stamp_failed = o_.stamp && stamp_file(h, output_path_) < 0;
    // Without RISC OS information there is nothing to restore, and a line
    // of zeros would take the file's access rights away.
    if ((h.comptype & riscos_info_flag) != 0 && log_.is_open() &&
        !log_failed_ &&
        !log_.append(settypes_line(output_path_, h))) {
      r_.log_write_failed(o_.log_name);
      log_failed_ = true;
    }
  }
  r_.entry_done(e, *method, result, output_path_, stamp_failed);
  if (result == decode_read_error) {
    end_run(RunResult::read_error);
  }
}

char Run::ask_overwrite() {
  return q_ != nullptr ? q_->ask_overwrite(output_path_) : 'n';
}

// Decides where the file goes: true when output_path_ may be written, false
// when the entry is to be passed over (the reason reported).
bool Run::settle_output_file(const Entry& e) {
  for (;;) {
    if (output_path_.size() > max_host_path) {
      r_.entry_skipped(e, SkipReason::path_too_long);
      return false;
    }
    switch (path_kind(output_path_)) {
    case path_none:
      // Never write through a link that points at nothing: the file would
      // appear wherever the link leads.
      if (is_dangling_link(output_path_)) {
        r_.entry_skipped(e, SkipReason::unable_to_create);
        return false;
      }
      return true;
    case path_directory:
      r_.entry_skipped(e, SkipReason::exists_as_directory);
      return false;
    case path_file:
      break;
    }
    const FileIdentity existing = file_identity(output_path_);
    if (existing == archive_id_ || existing == log_id_) {
      r_.entry_skipped(e, SkipReason::is_archive_or_log);
      return false;
    }
    if (force_) {
      return true;
    }
    switch (ask_overwrite()) {
    case 'y':
      return true;
    case 'a':
      force_ = true;
      return true;
    case 'r': {
      std::string name;
      if (q_ == nullptr || !q_->ask_new_name(name)) {
        r_.entry_skipped(e, SkipReason::declined);
        return false;
      }
      output_path_ = join_entry_path(a_.dir, safe_relative_path(name));
      continue;
    }
    default:
      r_.entry_skipped(e, SkipReason::declined);
      return false;
    }
  }
}

}  // namespace

RunResult run_action(Archive& a, Decoder& d, const ActionOptions& o,
                     Reporter& r, Questions* questions) {
  Run run(a, d, o, r, questions);
  return run.run();
}
