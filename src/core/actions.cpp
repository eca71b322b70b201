#include "core/actions.h"

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/settypes.h"
#include "formats/riscos_alphabet.h"
#include "formats/stamps.h"
#include "host/writer.h"

namespace {

// Passes every event on and counts, from the events themselves, the
// selected entries that did not come out whole.
class Tally final : public Reporter {
 public:
  Tally(Reporter& out, RunTotals& totals) : out_(out), totals_(totals) {}

  void log_unavailable(const std::string& name, int system_error) override {
    out_.log_unavailable(name, system_error);
  }
  void log_write_failed(const std::string& name, int system_error) override {
    out_.log_write_failed(name, system_error);
  }
  void walk_started() override { out_.walk_started(); }
  void entry_written_as(const Entry& e, const std::string& path) override {
    out_.entry_written_as(e, path);
  }
  void directory_started(const Entry& e) override {
    out_.directory_started(e);
  }
  void entry_started(const Entry& e) override { out_.entry_started(e); }
  void entry_skipped(const Entry& e, SkipReason why) override {
    switch (why) {
    case SkipReason::declined:
    case SkipReason::exists_kept:
      break;
    case SkipReason::not_replaced:
      count(Failure::not_replaced);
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
    case SkipReason::encrypted:
      count(Failure::encrypted);
      break;
    case SkipReason::damaged:
      count(Failure::damaged);
      break;
    }
    out_.entry_skipped(e, why);
  }
  void entry_unsupported(const Entry& e) override {
    count(Failure::unsupported);
    out_.entry_unsupported(e);
  }
  void entry_cut_short(const Entry& e,
                       const std::string& partial_path) override {
    count(Failure::cut_short);
    out_.entry_cut_short(e, partial_path);
  }
  void entry_done(const Entry& e, const MethodInfo& m, DecodeResult r,
                  const std::string& output_path, Stamp stamp) override {
    switch (r) {
    case DecodeResult::ok:
      break;
    case DecodeResult::read_error:
      count(Failure::read_error);
      break;
    case DecodeResult::write_error:
      count(Failure::not_written);
      break;
    case DecodeResult::crc_mismatch:
      count(Failure::crc_mismatch);
      break;
    case DecodeResult::length_mismatch:
      count(Failure::length_mismatch);
      break;
    }
    out_.entry_done(e, m, r, output_path, stamp);
  }
  void directory_trouble(const std::string& path,
                         DirectoryTrouble what) override {
    switch (what) {
    case DirectoryTrouble::path_too_long:
    case DirectoryTrouble::make_failed:
    case DirectoryTrouble::not_a_directory:  // passed over with its contents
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
  void header_read_error(int system_error) override {
    out_.header_read_error(system_error);
  }
  void archive_unterminated(int64_t open_directories) override {
    out_.archive_unterminated(open_directories);
  }
  void walk_notice(WalkNotice what, FileKind kind) override {
    out_.walk_notice(what, kind);
  }
  void name_unmatched(const std::string& name) override {
    out_.name_unmatched(name);
  }
  void walk_finished(RunResult r, const RunTotals& totals) override {
    out_.walk_finished(r, totals);
  }
  bool output_failed() const override { return out_.output_failed(); }

 private:
  void count(Failure f) { ++totals_.failed[static_cast<int>(f)]; }

  Reporter& out_;
  RunTotals& totals_;
};

// The entry, for a report of its failure with the system's reason.
Entry with_reason(const Entry& e, int system_error) {
  Entry failed = e;
  failed.system_error = system_error;
  return failed;
}

// One file entry on its way out: where it goes and the name the log
// gives it.
struct FileWork {
  Placement at;
  // The file's path in the archive's name bytes, for the log.
  std::string log_path;
};

class Run {
 public:
  Run(Archive& a, Decoder& d, const ActionOptions& o, Writer* w, Reporter& r,
      Questions* q)
      : a_(a), d_(d), o_(o), w_(w), r_(r, totals_), q_(q), force_(o.force) {
    for (const std::string& name : o_.selection.names) {
      if (is_pattern(name)) {
        patterns_.emplace_back(std::in_place, name);
        top_states_.push_back(patterns_.back()->start());
      } else {
        patterns_.emplace_back();
        top_states_.emplace_back();
      }
    }
    hits_.resize(patterns_.size());
  }
  RunResult run();

 private:
  void file_entry(const Entry& e);
  void directory_entry(const Entry& e);
  void directory_end(const Entry& e);
  bool inside_passed_over(const std::string& path) const;
  void directory_failed();
  void reach_entry(Entry& e, bool directory);
  void avoid_written_name(const Entry& e, FileWork& work);
  size_t written_key(const std::string& path) const;
  bool settle(const Entry& e, FileWork& work);
  void unexpandable(const Entry& e);
  bool selects(const std::string& path);
  void report_unmatched_names();
  void end_run(RunResult r) {
    result_ = r;
    stopped_ = true;
  }

  Archive& a_;
  Decoder& d_;
  const ActionOptions& o_;
  // Where files and directories go (extract and pipe modes), else null.
  Writer* w_;
  RunTotals totals_;
  Tally r_;
  Questions* q_;
  const HostNaming naming_ = host_naming(o_);

  // The directory levels the walk is in, as far as the entries' paths
  // have reached them: each level's path lengths, so that an entry's host
  // path is its directory's and its own name (a path built once per
  // level, not once per entry however deep it lies).
  // Each pattern among the selection names is matched the same way: a
  // level keeps what its path has reached in each (states, by name), and
  // an entry reads its own part on from there (hits_, by name).
  struct Level {
    size_t path = 0;
    size_t archived = 0;
    size_t host = 0;
    std::vector<PathPattern::State> states;
  };
  std::vector<Level> levels_;
  std::vector<std::optional<PathPattern>> patterns_;
  std::vector<PathPattern::State> top_states_;
  std::vector<bool> hits_;

  // The host names this run has written files under (a hash of each, in
  // the form the host tells names apart: host_name_key), and for each name
  // taken the next "~N" to try, so that no later entry is laid over an
  // earlier one's file.
  std::unordered_set<size_t> written_;
  std::unordered_map<size_t, int> next_try_;

  bool force_;
  // One flag per selection name: it selected some entry.
  std::vector<bool> matched_ = std::vector<bool>(o_.selection.names.size());
  RunResult result_ = RunResult::ok;
  bool stopped_ = false;
  bool log_failed_ = false;  // the log could not be opened or written
  bool unterminated_ = false;  // the archive ended without its end entry
  // A directory passed over with everything inside it: its path is too
  // long, or a link or special file stands where it goes.
  std::string passed_over_;
  bool passing_over_ = false;
};

RunResult Run::run() {
  if (w_ != nullptr && !w_->start()) {
    r_.log_unavailable(o_.log_name, w_->system_error());
    log_failed_ = true;
  }
  r_.walk_started();
  Entry e;
  while (!stopped_) {
    switch (next_entry(a_, e)) {
    case WalkEvent::file:
      reach_entry(e, false);
      file_entry(e);
      break;
    case WalkEvent::directory:
      reach_entry(e, true);
      directory_entry(e);
      break;
    case WalkEvent::directory_end:
      while (levels_.size() > a_.levels) {
        levels_.pop_back();
      }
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
    case WalkEvent::notice:
      r_.walk_notice(a_.walker.notice, a_.walker.file_kind);
      break;
    case WalkEvent::finished:
      switch (a_.walker.stop) {
      case WalkStop::end:
        break;
      case WalkStop::unterminated:
        r_.archive_unterminated(a_.walker.depth);
        unterminated_ = true;
        break;
      case WalkStop::bad_header:
        result_ = RunResult::bad_header;
        break;
      case WalkStop::read_error:
        r_.header_read_error(a_.walker.stream.system_error);
        result_ = RunResult::read_error;
        break;
      case WalkStop::cut_short:
        result_ = RunResult::incomplete;
        break;
      }
      stopped_ = true;
      break;
    }
    if (!stopped_ && r_.output_failed()) {
      end_run(RunResult::incomplete);
    }
  }
  if (w_ != nullptr && !w_->end() && !log_failed_) {
    r_.log_write_failed(o_.log_name, w_->system_error());
    log_failed_ = true;
  }
  totals_.damaged_stretches = a_.walker.damaged_stretches;
  totals_.bytes_skipped = a_.walker.bytes_skipped;
  if (result_ == RunResult::ok &&
      (log_failed_ || totals_.failures() > 0 ||
       totals_.directories_failed > 0 || totals_.damaged_stretches > 0 ||
       unterminated_)) {
    result_ = RunResult::incomplete;
  }
  report_unmatched_names();
  r_.walk_finished(result_, totals_);
  return result_;
}

// Reaches the entry from the level it is in: its host path is the level's
// host path and what its own path adds to the level's (one name, or for a
// kind with whole paths the whole path) under the run's naming, and each
// pattern reads that same part on from the level's state. A directory
// that enters a level makes that level. So an entry costs its own name,
// however deep it lies.
void Run::reach_entry(Entry& e, bool directory) {
  const Level* top = levels_.empty() ? nullptr : &levels_.back();
  const size_t skip = top != nullptr ? 1 : 0;  // the '/' after the level
  const std::string_view own = std::string_view(e.path).substr(
      std::min(e.path.size(), (top != nullptr ? top->path : 0) + skip));
  const std::string own_path(own);
  const std::string own_archived = e.archived_path.substr(std::min(
      e.archived_path.size(), (top != nullptr ? top->archived : 0) + skip));
  e.host_path.resize(
      std::min(e.host_path.size(), top != nullptr ? top->host : 0));
  if (top != nullptr) {
    e.host_path += '/';
  }
  const std::string bare = host_directory_path(own_path, own_archived, naming_);
  if (directory) {
    e.host_path += bare;
  } else {
    e.host_stem = e.host_path.size() + bare.size();  // before a type suffix
    e.host_path += host_file_path(own_path, own_archived, e.header, naming_);
  }
  const bool enters = directory && a_.levels > levels_.size();
  Level level{e.path.size(), e.archived_path.size(), e.host_path.size(), {}};
  if (enters) {
    level.states.resize(patterns_.size());
  }
  const std::vector<PathPattern::State>& from =
      top != nullptr ? top->states : top_states_;
  for (size_t i = 0; i < patterns_.size(); ++i) {
    if (!patterns_[i]) {
      continue;
    }
    PathPattern::State st = from[i];
    patterns_[i]->feed(st, own);
    hits_[i] = patterns_[i]->accepts(st);
    if (enters) {
      patterns_[i]->feed(st, "/");
      level.states[i] = std::move(st);
    }
  }
  if (enters) {
    levels_.push_back(std::move(level));
  }
}

// An entry whose host name an earlier entry of this run wrote goes under
// the first free one of name~2, name~3, ... (before the type suffix), and
// its RISC OS name in the log likewise; its line says so. Into a Zip the
// names are compared as they are stored, so that every host writes the
// same Zip.
size_t Run::written_key(const std::string& path) const {
  return std::hash<std::string>{}(o_.mode == Mode::zip ? path
                                                       : host_name_key(path));
}

void Run::avoid_written_name(const Entry& e, FileWork& work) {
  const std::string& path = work.at.path;
  const size_t key = written_key(path);
  if (written_.count(key) == 0) {
    return;
  }
  int& n = next_try_.try_emplace(key, 2).first->second;
  const size_t stem = std::min(e.host_stem, path.size());
  for (;; ++n) {
    std::string tail(1, '~');
    tail += std::to_string(n);
    std::string candidate;
    candidate.reserve(path.size() + tail.size());
    candidate.append(path, 0, stem);
    candidate += tail;
    candidate.append(path, stem, std::string::npos);
    if (written_.count(written_key(candidate)) == 0) {
      work.at.path = std::move(candidate);
      work.log_path += tail;
      ++n;
      break;
    }
  }
  r_.entry_written_as(e, work.at.path);
}

// Patterns have been matched as the entry was reached (hits_); the other
// names are matched here, each at the cost of its own length.
bool Run::selects(const std::string& path) {
  if (o_.selection.names.empty()) {
    return true;
  }
  bool selected = false;
  for (size_t i = 0; i < matched_.size(); ++i) {
    const std::string& name = o_.selection.names[i];
    if (patterns_[i] ? hits_[i] : name_selects(name, path)) {
      matched_[i] = true;
      selected = true;
    } else if (name_leads_to(name, path)) {
      selected = true;
    }
  }
  return selected;
}

bool Run::inside_passed_over(const std::string& path) const {
  const size_t n = passed_over_.size();
  return passing_over_ && path.size() > n && path[n] == '/' &&
         path.compare(0, n, passed_over_) == 0;
}

// Directories are never stamped: their end only closes what was passed over.
void Run::directory_end(const Entry& e) {
  if (passing_over_ && e.path == passed_over_) {
    passing_over_ = false;
  }
}

// A directory that cannot be made ends the walk, unless quiet: then the
// entries inside it fail one by one.
void Run::directory_failed() {
  if (!o_.quiet) {
    end_run(RunResult::directory_failed);
  }
}

void Run::report_unmatched_names() {
  bool any = false;
  for (size_t i = 0; i < matched_.size(); ++i) {
    if (!matched_[i]) {
      r_.name_unmatched(o_.selection.names[i]);
      any = true;
    }
  }
  if (any && result_ == RunResult::ok) {
    result_ = RunResult::incomplete;
  }
}

void Run::directory_entry(const Entry& e) {
  if (!selects(e.path) || (w_ != nullptr && inside_passed_over(e.path))) {
    return;
  }
  r_.directory_started(e);
  if (w_ == nullptr) {
    return;
  }
  const std::string& dir = e.host_path;
  if (!o_.selection.names.empty() || e.header.kind == ArchiveKind::zip) {
    w_->make_leading_directories(dir);
  }
  switch (w_->make_directory(dir, e.header)) {
  case DirectoryMade::ok:
    return;
  case DirectoryMade::too_long:
    // Not made, and passed over with all inside it: its line says why.
    r_.directory_trouble(dir, DirectoryTrouble::path_too_long);
    passed_over_ = e.path;
    passing_over_ = true;
    return;
  case DirectoryMade::exists_as_file:
    r_.directory_trouble(dir, DirectoryTrouble::exists_as_file);
    end_run(RunResult::directory_failed);
    return;
  case DirectoryMade::not_a_directory:
    // Never followed, never replaced: the directory and all inside it are
    // passed over, and the walk goes on.
    r_.directory_trouble(dir, DirectoryTrouble::not_a_directory);
    passed_over_ = e.path;
    passing_over_ = true;
    return;
  case DirectoryMade::failed:
    // Reported under -q too, where the text says nothing: it is counted.
    r_.directory_trouble(dir, DirectoryTrouble::make_failed);
    directory_failed();
    return;
  }
}

void Run::file_entry(const Entry& e) {
  const EntryHeader& h = e.header;
  if (!selects(e.path) || (w_ != nullptr && inside_passed_over(e.path))) {
    skip(a_, e);
    return;
  }
  r_.entry_started(e);
  totals_.bytes += h.origlen;
  ++totals_.files;
  if (o_.mode == Mode::list || (o_.mode == Mode::test && e.missing > 0)) {
    if (e.missing > 0) {
      r_.entry_cut_short(e, std::string());
    }
    skip(a_, e);
    return;
  }
  // Data that cannot be trusted or read make no file and empty none.
  if (h.encrypted || h.damage != EntryDamage::none) {
    r_.entry_skipped(e, h.encrypted ? SkipReason::encrypted : SkipReason::damaged);
    skip(a_, e);
    return;
  }
  FileWork work;
  work.at.path = e.host_path;
  if (e.missing > 0 && o_.mode == Mode::extract) {
    // What the archive still holds of it, never under its own name.
    work.at.path += partial_suffix;
  }
  if (w_ != nullptr) {
    // The log names the RISC OS path; only the -T suffix, which RISC OS
    // takes as part of the name, is in it too.
    work.log_path = host_safe_path(e.archived_path);
    if (o_.mode == Mode::extract || o_.mode == Mode::zip) {
      avoid_written_name(e, work);
    }
    if (naming_ == HostNaming::file_type) {
      (void)append_type_suffix(h, work.log_path);
    }
    // A Zip need not list the directories its paths lead through.
    if (!o_.selection.names.empty() || h.kind == ArchiveKind::zip) {
      w_->make_leading_directories(e.host_path);
    }
    if (!settle(e, work)) {
      skip(a_, e);
      return;
    }
  }
  const MethodInfo* method = entry_method_info(e);
  // An entry that cannot be expanded creates no file and empties none.
  if (!can_expand(method)) {
    unexpandable(e);
    return;
  }
  Finished done;
  if (w_ == nullptr) {
    done.result = expand(a_, d_, e, nullptr);
  } else {
    ByteSink* out = w_->begin(work.at, h);
    if (out == nullptr) {
      r_.entry_skipped(with_reason(e, w_->system_error()),
                       SkipReason::unable_to_create);
      skip(a_, e);
      return;
    }
    DecodeResult expanded = expand(a_, d_, e, out);
    if (e.missing > 0 && expanded == DecodeResult::ok) {
      // A part is kept as a failed file is: neither stamped nor logged.
      expanded = DecodeResult::crc_mismatch;
    }
    done = w_->finish(work.at, h, expanded);
    while (done.taken) {
      // Something took the name while the entry was expanded: the rules
      // for an existing file apply now.
      const bool keep = settle(e, work);
      done = w_->finish_taken(work.at, keep);
      if (!keep) {
        return;
      }
    }
    if ((o_.mode == Mode::extract &&
         done.result != DecodeResult::read_error &&
         done.result != DecodeResult::write_error) ||
        (o_.mode == Mode::zip && done.result == DecodeResult::ok)) {
      // The file stands under its name (whole, or as the archive holds
      // it); in a Zip only whole files stand.
      written_.insert(written_key(work.at.path));
    }
  }
  if (e.missing > 0 && (done.result == DecodeResult::ok ||
                        done.result == DecodeResult::crc_mismatch ||
                        done.result == DecodeResult::length_mismatch)) {
    r_.entry_cut_short(e, o_.mode == Mode::extract ? work.at.path
                                                   : std::string());
    return;
  }
  // Without RISC OS information there is nothing to restore, and a line of
  // zeros would take the file's access rights away.
  if (done.result == DecodeResult::ok && w_ != nullptr &&
      (h.comptype & riscos_info_flag) != 0 && !log_failed_) {
    switch (w_->log_line(settypes_line(work.log_path, h))) {
    case LogLine::written:
    case LogLine::not_kept:
      break;
    case LogLine::failed:
      r_.log_write_failed(o_.log_name, w_->system_error());
      log_failed_ = true;
      break;
    case LogLine::unavailable:
      r_.log_unavailable(o_.log_name, w_->system_error());
      log_failed_ = true;
      break;
    }
  }
  switch (done.result) {
  case DecodeResult::read_error:
    r_.entry_done(with_reason(e, a_.walker.stream.system_error), *method,
                  done.result, work.at.path, done.stamp);
    end_run(RunResult::read_error);
    return;
  case DecodeResult::write_error:
    r_.entry_done(with_reason(e, w_ != nullptr ? w_->system_error() : 0),
                  *method, done.result, work.at.path, done.stamp);
    return;
  default:
    r_.entry_done(e, *method, done.result, work.at.path, done.stamp);
    return;
  }
}

// An entry whose method cannot be expanded; one cut short says so first.
void Run::unexpandable(const Entry& e) {
  if (e.missing > 0) {
    r_.entry_cut_short(e, std::string());
  } else {
    r_.entry_unsupported(e);
  }
  skip_unexpanded(a_, e);
}

// Decides where the file goes: true when work.at may be written, false
// when the entry is to be passed over (the reason reported).
bool Run::settle(const Entry& e, FileWork& work) {
  for (;;) {
    work.at = w_->place(work.at.path);
    switch (work.at.spot) {
    case Spot::free:
      return true;
    case Spot::too_long:
      r_.entry_skipped(e, SkipReason::path_too_long);
      return false;
    case Spot::directory_in_way:
      r_.entry_skipped(e, SkipReason::exists_as_directory);
      return false;
    case Spot::archive_or_log:
      r_.entry_skipped(e, SkipReason::is_archive_or_log);
      return false;
    case Spot::cannot_create:
      r_.entry_skipped(e, SkipReason::unable_to_create);
      return false;
    case Spot::occupied:
      break;
    }
    if (force_) {
      return true;
    }
    if (o_.skip_existing) {
      r_.entry_skipped(e, SkipReason::exists_kept);
      return false;
    }
    switch (q_ != nullptr ? q_->ask_overwrite(work.at.path) : Answer::no) {
    case Answer::yes:
      return true;
    case Answer::all:
      force_ = true;
      return true;
    case Answer::rename: {
      const std::optional<std::string> name = q_->ask_new_name();
      if (!name) {
        r_.entry_skipped(e, SkipReason::declined);
        return false;
      }
      const std::string typed = safe_relative_path(*name);
      const DirPath host_dir{
          host_directory_path(a_.dir.path, a_.archived_dir.path, naming_),
          a_.dir.present};
      work.at.path = join_entry_path(host_dir, typed);
      work.log_path = host_safe_path(
          join_entry_path(a_.archived_dir, riscos_from_utf8(typed)));
      continue;
    }
    case Answer::no:
      r_.entry_skipped(e, SkipReason::declined);
      return false;
    case Answer::nobody:
      r_.entry_skipped(e, SkipReason::not_replaced);
      return false;
    }
  }
}

}  // namespace

HostNaming host_naming(const ActionOptions& o) {
  if (o.mode == Mode::zip) {
    return o.hostfs ? HostNaming::zip_hostfs : HostNaming::zip;
  }
  if (o.hostfs) {
    return HostNaming::hostfs;
  }
  return o.append_type ? HostNaming::file_type : HostNaming::plain;
}

std::string entry_host_path(const Entry& e, HostNaming naming) {
  if (is_directory_entry(e.header) || is_end_entry(e.header)) {
    return host_directory_path(e.path, e.archived_path, naming);
  }
  return host_file_path(e.path, e.archived_path, e.header, naming);
}

DiskWriterOptions disk_writer_options(const ActionOptions& o) {
  return DiskWriterOptions{.target_dir = o.target_dir,
                           .stamp = o.stamp,
                           .log_name = o.log_name,
                           .log_as_given = o.log_as_given,
                           .keep_log = o.keep_log,
                           .watch = nullptr};
}

RunResult run_action(Archive& a, Decoder& d, const ActionOptions& o,
                     Writer* w, Reporter& r, Questions* questions) {
  Run run(a, d, o, w, r, questions);
  return run.run();
}

RunResult run_action(Archive& a, Decoder& d, const ActionOptions& o,
                     Reporter& r, Questions* questions) {
  switch (o.mode) {
  case Mode::list:
  case Mode::test:
  case Mode::zip:  // needs the caller's writer: without one, only a test
    break;
  case Mode::extract: {
    DiskWriter disk(disk_writer_options(o), archive_identity(a));
    return run_action(a, d, o, &disk, r, questions);
  }
  case Mode::pipe: {
    StreamWriter stream(*o.pipe);
    return run_action(a, d, o, &stream, r, nullptr);
  }
  }
  return run_action(a, d, o, nullptr, r, questions);
}
