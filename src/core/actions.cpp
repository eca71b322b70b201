#include "core/actions.h"

#include <vector>

#include "core/settypes.h"
#include "formats/riscos_alphabet.h"
#include "formats/stamps.h"
#include "host/host_files.h"
#include "host/log_file.h"
#include "host/output_file.h"
#include "host/target_tree.h"
#include "platform/files.h"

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
  void directory_started(const Entry& e) override {
    out_.directory_started(e);
  }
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
    case decode_length_mismatch:
      count(Failure::length_mismatch);
      break;
    }
    out_.entry_done(e, m, r, output_path, stamp_failed);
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
  void header_read_error() override { out_.header_read_error(); }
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
  bool inside_passed_over(const std::string& path) const;
  void directory_failed();
  bool settle_output_file(const Entry& e);
  void make_leading_dirs(const std::string& path);
  void expand_to_pipe(const Entry& e);
  bool selects(const std::string& path);
  void report_unmatched_names();
  DecodeResult finish_output(const EntryHeader& h, DecodeResult result,
                             bool& stamp_failed);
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
  const HostNaming naming_ = host_naming(o_);

  bool force_;
  // One flag per selection name: it selected some entry.
  std::vector<bool> matched_ = std::vector<bool>(o_.selection.names.size());
  RunResult result_ = RunResult::ok;
  bool stopped_ = false;
  bool log_failed_ = false;  // the log could not be opened or written
  OutputFile output_;
  LogFile log_;
  TargetTree tree_;
  // The file being written goes to temp_ and is renamed to output_name_ in
  // output_dir_ (a handle of tree_) when its entry ends.
  TempFile temp_;
  std::string output_path_;
  // The file's path in the archive's name bytes, for the log.
  std::string log_path_;
  DirHandle output_dir_;
  std::string output_name_;
  bool replacing_ = false;  // output_path_ names an existing file
  // A directory passed over with everything inside it: a link or special
  // file stands where it goes.
  std::string passed_over_;
  bool passing_over_ = false;
  // The archive and the log are never overwritten by an entry.
  FileIdentity archive_id_;
  FileIdentity log_id_;
};

RunResult Run::run() {
  archive_id_ = file_identity(a_.walker.stream.file);
  if (extract_) {
    // A root that cannot be opened makes every entry fail on its own.
    (void)tree_open(tree_, o_.target_dir.empty() ? "." : o_.target_dir);
    // Appended to, never truncated; the archive is never its own log.
    if (log_.open(o_.log_name, o_.log_as_given) &&
        file_identity(log_.file()) == archive_id_) {
      (void)log_.close();
    }
    if (!log_.is_open()) {
      r_.log_unavailable(o_.log_name);
      log_failed_ = true;
    }
    log_id_ = file_identity(log_.file());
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
    case WalkEvent::notice:
      r_.walk_notice(a_.walker.notice, a_.walker.file_kind);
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
  report_unmatched_names();
  r_.walk_finished(result_, totals_);
  remove_temporary(temp_);
  tree_close(tree_);
  return result_;
}

bool Run::selects(const std::string& path) {
  if (!entry_selected(o_.selection, path)) {
    return false;
  }
  for (size_t i = 0; i < matched_.size(); ++i) {
    if (!matched_[i] && name_selects(o_.selection.names[i], path)) {
      matched_[i] = true;
    }
  }
  return true;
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
  if (!selects(e.path) || (extract_ && inside_passed_over(e.path))) {
    return;
  }
  r_.directory_started(e);
  if (!extract_) {
    return;
  }
  const std::string dir = entry_host_path(e, naming_);
  if (dir.size() > max_host_path) {
    // Not made; the entries inside it are refused one by one.
    r_.directory_trouble(dir, DirectoryTrouble::path_too_long);
    return;
  }
  if (!o_.selection.names.empty() || e.header.kind == ArchiveKind::zip) {
    make_leading_dirs(dir);
  }
  std::string parent;
  std::string name;
  split_tree_path(dir, parent, name);
  DirHandle at;
  NodeKind kind = NodeKind::unknown;
  if (tree_reach(tree_, parent, at) == TreeReach::ok) {
    kind = node_kind(at, name);
    if (kind == NodeKind::none) {
      const MakeDir made = make_directory(at, name);
      if (made == MakeDir::made) {
        return;
      }
      kind = made == MakeDir::exists ? node_kind(at, name) : NodeKind::unknown;
    }
  }
  switch (kind) {
  case NodeKind::directory:
    return;
  case NodeKind::regular:
    r_.directory_trouble(dir, DirectoryTrouble::exists_as_file);
    end_run(RunResult::directory_failed);
    return;
  case NodeKind::link:
  case NodeKind::special:
    // Never followed, never replaced: the directory and all inside it are
    // passed over, and the walk goes on.
    r_.directory_trouble(dir, DirectoryTrouble::not_a_directory);
    passed_over_ = e.path;
    passing_over_ = true;
    return;
  case NodeKind::none:
  case NodeKind::unknown:
    // Reported under -q too, where the text says nothing: it is counted.
    r_.directory_trouble(dir, DirectoryTrouble::make_failed);
    directory_failed();
    return;
  }
}

void Run::file_entry(const Entry& e) {
  const EntryHeader& h = e.header;
  if (!selects(e.path) || (extract_ && inside_passed_over(e.path))) {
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
  // Data that cannot be trusted or read make no file and empty none.
  if (h.encrypted || h.damage != EntryDamage::none) {
    r_.entry_skipped(e, h.encrypted ? SkipReason::encrypted : SkipReason::damaged);
    skip(a_, e);
    return;
  }
  if (o_.mode == Mode::pipe) {
    expand_to_pipe(e);
    return;
  }
  output_path_ = entry_host_path(e, naming_);
  if (extract_) {
    // The log names the RISC OS path; only the -T suffix, which RISC OS
    // takes as part of the name, is in it too.
    log_path_ = host_safe_path(e.archived_path);
    if (naming_ == HostNaming::file_type) {
      (void)append_type_suffix(h, log_path_);
    }
    // A Zip need not list the directories its paths lead through.
    if (!o_.selection.names.empty() || h.kind == ArchiveKind::zip) {
      make_leading_dirs(output_path_);
    }
    if (!settle_output_file(e)) {
      skip(a_, e);
      return;
    }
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
    const FileHandle f = create_temporary(output_dir_, temp_);
    if (f == no_file) {
      r_.entry_skipped(e, SkipReason::unable_to_create);
      skip(a_, e);
      return;
    }
    if (replacing_) {
      // A file replaced keeps its permissions, as if written in place.
      (void)keep_permissions(f, output_dir_, output_name_);
    }
    output_.attach(f);
    out = &output_;
  }

  DecodeResult result = expand(a_, d_, e, out);
  bool stamp_failed = false;
  if (out != nullptr) {
    result = finish_output(h, result, stamp_failed);
  }
  // Without RISC OS information there is nothing to restore, and a line of
  // zeros would take the file's access rights away.
  if (result == decode_ok && extract_ &&
      (h.comptype & riscos_info_flag) != 0 && log_.is_open() &&
      !log_failed_ && !log_.append(settypes_line(log_path_, h))) {
    r_.log_write_failed(o_.log_name);
    log_failed_ = true;
  }
  r_.entry_done(e, *method, result, output_path_, stamp_failed);
  if (result == decode_read_error) {
    end_run(RunResult::read_error);
  }
}

void Run::expand_to_pipe(const Entry& e) {
  const MethodInfo* method = entry_method_info(e);
  if (!can_expand(method)) {
    r_.entry_unsupported(e);
    skip(a_, e, true);
    return;
  }
  DecodeResult result = expand(a_, d_, e, o_.pipe);
  if (!o_.pipe->flush() && result == decode_ok) {
    result = decode_write_error;
  }
  r_.entry_done(e, *method, result, e.path, false);
  if (result == decode_read_error) {
    end_run(RunResult::read_error);
  }
}

// A file selected without the directories that lead to it (by a pattern,
// or inside a directory whose entry was not selected) gets them made.
// Whatever cannot be made is left for the file's own creation to report.
void Run::make_leading_dirs(const std::string& path) {
  if (path.size() > max_host_path) {
    return;
  }
  for (size_t slash = path.find('/'); slash != std::string::npos;
       slash = path.find('/', slash + 1)) {
    std::string parent;
    std::string name;
    split_tree_path(path.substr(0, slash), parent, name);
    DirHandle at;
    if (tree_reach(tree_, parent, at) != TreeReach::ok) {
      return;
    }
    if (node_kind(at, name) == NodeKind::none &&
        make_directory(at, name) != MakeDir::made) {
      return;
    }
  }
}

// Closes the file the entry was expanded into and puts it under its name:
// whole (or failing its CRC check, as the archive holds it) it replaces
// what stood there; cut short by a read or write error it is removed and
// what stood there stays as it was.
DecodeResult Run::finish_output(const EntryHeader& h, DecodeResult result,
                                bool& stamp_failed) {
  if (!output_.close() && result != decode_read_error) {
    result = decode_write_error;
  }
  if (result != decode_ok && result != decode_crc_mismatch &&
      result != decode_length_mismatch) {
    remove_temporary(temp_);
    return result;
  }
  time_t t = 0;
  if (result == decode_ok && o_.stamp) {
    const int stamped = entry_stamp_time(h, t);
    stamp_failed =
        stamped < 0 ||
        (stamped > 0 && set_node_times(output_dir_, temp_.name, t) < 0);
  }
  if (!commit_temporary(temp_, output_name_)) {
    stamp_failed = false;
    return decode_write_error;
  }
  return result;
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
    std::string dir;
    split_tree_path(output_path_, dir, output_name_);
    if (tree_reach(tree_, dir, output_dir_) != TreeReach::ok) {
      r_.entry_skipped(e, SkipReason::unable_to_create);
      return false;
    }
    switch (node_kind(output_dir_, output_name_)) {
    case NodeKind::none:
      return true;
    case NodeKind::directory:
      r_.entry_skipped(e, SkipReason::exists_as_directory);
      return false;
    case NodeKind::unknown:
      r_.entry_skipped(e, SkipReason::unable_to_create);
      return false;
    case NodeKind::regular:
    case NodeKind::link:
    case NodeKind::special:
      // An existing name: the new file replaces the name itself, never
      // what a link points at.
      break;
    }
    replacing_ = true;
    const FileIdentity existing = node_identity(output_dir_, output_name_);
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
      const std::string typed = safe_relative_path(name);
      const DirPath host_dir{
          host_directory_path(a_.dir.path, a_.archived_dir.path, naming_),
          a_.dir.present};
      output_path_ = join_entry_path(host_dir, typed);
      log_path_ = host_safe_path(
          join_entry_path(a_.archived_dir, riscos_from_utf8(typed)));
      continue;
    }
    default:
      r_.entry_skipped(e, SkipReason::declined);
      return false;
    }
  }
}

}  // namespace

HostNaming host_naming(const ActionOptions& o) {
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

RunResult run_action(Archive& a, Decoder& d, const ActionOptions& o,
                     Reporter& r, Questions* questions) {
  Run run(a, d, o, r, questions);
  return run.run();
}
