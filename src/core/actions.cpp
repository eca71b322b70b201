#include "core/actions.h"

#include <vector>

#include "core/settypes.h"
#include "formats/riscos_alphabet.h"
#include "formats/stamps.h"
#include "host/host_files.h"
#include "host/output_file.h"

namespace {

class Run {
 public:
  Run(Archive& a, Decoder& d, const ActionOptions& o, Reporter& r,
      Questions* q)
      : a_(a), d_(d), o_(o), r_(r), q_(q), force_(o.force) {}
  RunResult run();

 private:
  void file_entry(const Entry& e);
  void directory_entry(const Entry& e);
  void directory_end(const Entry& e);
  bool settle_output_file(const Entry& e);
  void make_leading_dirs(const std::string& path);
  void expand_to_pipe(const Entry& e);
  bool selects(const std::string& path);
  void report_unmatched_names();
  // Where a path relative to the target directory is on the host.
  std::string host(const std::string& path) const {
    return o_.target_dir.empty() ? path : o_.target_dir + "/" + path;
  }
  char ask_overwrite();
  void end_run(RunResult r) {
    result_ = r;
    stopped_ = true;
  }

  Archive& a_;
  Decoder& d_;
  const ActionOptions& o_;
  Reporter& r_;
  Questions* q_;
  const bool extract_ = o_.mode == Mode::extract;
  const HostNaming naming_ = host_naming(o_);

  bool force_;
  // One flag per selection name: it selected some entry.
  std::vector<bool> matched_ = std::vector<bool>(o_.selection.names.size());
  RunResult result_ = RunResult::ok;
  bool stopped_ = false;
  RunTotals totals_;
  OutputFile output_;
  OutputFile log_;
  std::string output_path_;
  // The file's path in the archive's name bytes, for the log.
  std::string log_path_;
  bool replacing_ = false;  // output_path_ names an existing file
  EntryHeader saved_dir_header_;
  // The archive and the log are never overwritten by an entry.
  FileIdentity archive_id_;
  FileIdentity log_id_;
};

RunResult Run::run() {
  archive_id_ = file_identity(a_.walker.stream.fd);
  if (extract_) {
    // Creating the log truncates it: never when it names the archive.
    const bool log_open = !(file_identity(o_.log_name) == archive_id_) &&
                          log_.open(o_.log_name.c_str());
    if (!log_open) {
      r_.log_unavailable(o_.log_name);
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
  }
  report_unmatched_names();
  r_.walk_finished(result_, totals_);
  (void)output_.close();
  (void)log_.close();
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

void Run::directory_end(const Entry& e) {
  if (!extract_ || !o_.stamp || !entry_selected(o_.selection, e.path)) {
    return;
  }
  const std::string dir = entry_host_path(e, naming_);
  if (dir.size() <= max_host_path &&
      stamp_file(saved_dir_header_, host(dir)) < 0) {
    r_.directory_trouble(dir, DirectoryTrouble::stamp_failed);
  }
}

void Run::directory_entry(const Entry& e) {
  saved_dir_header_ = e.header;
  if (!selects(e.path)) {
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
  if (!o_.selection.names.empty()) {
    make_leading_dirs(dir);
  }
  switch (path_kind(host(dir))) {
  case path_none:
    if (make_dir(host(dir)) < 0 && !o_.quiet) {
      r_.directory_trouble(dir, DirectoryTrouble::make_failed);
      end_run(RunResult::directory_failed);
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
  if (!selects(e.path)) {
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
  if (o_.mode == Mode::pipe) {
    expand_to_pipe(e);
    return;
  }
  output_path_ = entry_host_path(e, naming_);
  if (extract_) {
    // The log names the RISC OS path; only the -T suffix, which RISC OS
    // takes as part of the name, is in it too.
    log_path_ = e.archived_path;
    if (naming_ == HostNaming::file_type) {
      (void)append_type_suffix(h, log_path_);
    }
    if (!o_.selection.names.empty()) {
      make_leading_dirs(output_path_);
    }
    if (!settle_output_file(e)) {
      skip(a_, e);
      return;
    }
  }
  const MethodInfo* method = entry_method_info(e);
  // An entry that cannot be expanded leaves an empty file where there was
  // none, but never empties a file that was there.
  OutputFile* out = nullptr;
  if (extract_ && !(replacing_ && !can_expand(method))) {
    if (!output_.open(host(output_path_).c_str())) {
      r_.entry_skipped(e, SkipReason::unable_to_create);
      skip(a_, e);
      return;
    }
    out = &output_;
  }
  if (!can_expand(method)) {
    r_.entry_unsupported(e);
    (void)output_.close();
    skip(a_, e, true);
    return;
  }

  DecodeResult result = expand(a_, d_, e, out);
  if (out != nullptr && !output_.close() && result == decode_ok) {
    result = decode_write_error;
  }
  bool stamp_failed = false;
  if (result == decode_ok && extract_) {
    stamp_failed = o_.stamp && stamp_file(h, host(output_path_)) < 0;
    if (log_.is_open()) {
      const std::string line = settypes_line(log_path_, h);
      log_.write(reinterpret_cast<const uint8_t*>(line.data()), line.size());
    }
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
    const std::string dir = host(path.substr(0, slash));
    if (path_kind(dir) == path_none && make_dir(dir) < 0) {
      return;
    }
  }
}

char Run::ask_overwrite() {
  return q_ != nullptr ? q_->ask_overwrite(output_path_) : 'n';
}

// Decides where the file goes: true when output_path_ may be written, false
// when the entry is to be passed over (the reason reported).
bool Run::settle_output_file(const Entry& e) {
  replacing_ = false;
  for (;;) {
    if (output_path_.size() > max_host_path) {
      r_.entry_skipped(e, SkipReason::path_too_long);
      return false;
    }
    switch (path_kind(host(output_path_))) {
    case path_none:
      // Never write through a link that points at nothing: the file would
      // appear wherever the link leads.
      if (is_dangling_link(host(output_path_))) {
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
    replacing_ = true;
    const FileIdentity existing = file_identity(host(output_path_));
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
      log_path_ = join_entry_path(a_.archived_dir, riscos_from_utf8(typed));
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
