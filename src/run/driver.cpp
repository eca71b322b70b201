#include "run/driver.h"

#include <cerrno>
#include <cstdio>
#include <optional>

#include "core/actions.h"
#include "core/archive.h"
#include "core/texts.h"
#include "host/host_files.h"
#include "host/names.h"
#include "core/hostfs_pack.h"
#include "host/output_file.h"
#include "host/zip_output.h"
#include "host/zip_target.h"
#include "platform/console_line.h"
#include "platform/file_status.h"
#include "platform/files.h"
#include "platform/temporary_cleanup.h"
#include "run/json_reporter.h"
#include "run/messages.h"
#include "run/prompts.h"
#include "run/text_reporter.h"

namespace {

Mode mode_of(const RunOptions& o) {
  if (!o.to_zip.empty()) {
    return Mode::zip;
  }
  if (o.list) {
    return Mode::list;
  }
  if (o.test) {
    return Mode::test;
  }
  return o.to_stdout ? Mode::pipe : Mode::extract;
}

// Makes the -d directory (and its parents) and checks that files can be
// made in it; false after the message.
bool settle_target_directory(const CommandLine& cl) {
  const std::string& dir = cl.options.directory;
  if (!make_dirs(dir)) {
    error_cannot_use_directory(
        cl.program_name, dir,
        target_trouble_text(path_kind(dir) == PathKind::file
                                ? TargetTrouble::is_file
                                : TargetTrouble::cannot_make));
    return false;
  }
  if (!can_write_in(dir)) {
    error_cannot_use_directory(cl.program_name, dir,
                               target_trouble_text(TargetTrouble::cannot_write));
    return false;
  }
  return true;
}

// The deflate level of the Zips written: zlib's default.
constexpr int zip_level = 6;

// What stands at the Zip's name decides whether it may be written: a file
// is replaced with -f or after the question (which may give another name),
// anything else is refused. -1 when the Zip is to be written (`zip` names
// it), otherwise the exit status, after the message.
int settle_zip(const CommandLine& cl, ZipOutput& out, std::string& zip,
               const FileIdentity& archive) {
  ConsoleQuestions questions;
  bool force = cl.options.force != 0;
  for (;;) {
    const char* why = nullptr;
    switch (out.look_at(zip)) {
    case NodeKind::none:
      return -1;
    case NodeKind::regular:
      if (archive.known && file_identity(zip) == archive) {
        why = "it is the archive being read";
        break;
      }
      if (force) {
        return -1;
      }
      switch (questions.ask_overwrite(zip)) {
      case Answer::yes:
      case Answer::all:
        return -1;
      case Answer::rename: {
        const std::optional<std::string> name = questions.ask_new_name();
        if (!name) {
          return 0;
        }
        zip = *name;
        continue;
      }
      case Answer::no:
        return 0;
      case Answer::nobody:
        // Kept, but not as anyone chose: the run did not do its work.
        error_zip_refused(cl.program_name, zip,
                          "it exists, and no one is there to answer");
        return static_cast<int>(RunResult::incomplete);
      }
      return 0;
    case NodeKind::directory:
      why = "a directory stands there";
      break;
    case NodeKind::link:
      why = "a symbolic link stands there";
      break;
    case NodeKind::special:
      why = "a FIFO, socket or device stands there";
      break;
    case NodeKind::unknown:
      why = "its directory cannot be reached";
      break;
    }
    error_zip_refused(cl.program_name, zip, why);
    return 1;
  }
}

// settle_zip, then the Zip opened to be written (and removed should a
// signal end the run): -1 when it is open, otherwise the exit status, after
// the message.
int open_zip(const CommandLine& cl, ZipOutput& out, std::string& zip,
             const FileIdentity& archive) {
  const int settled = settle_zip(cl, out, zip, archive);
  if (settled >= 0) {
    return settled;
  }
  remove_temporary_on_signals();
  if (!out.open(zip, zip_level, &temporary_cleanup())) {
    error_zip_refused(cl.program_name, zip, "it cannot be made");
    return 1;
  }
  return -1;
}

// Writes the Zip's end and puts it under its name; false after the
// message when that fails (nothing is left under the name).
bool complete_zip(const CommandLine& cl, ZipOutput& out, const std::string& zip) {
  if (out.commit()) {
    return true;
  }
  error_zip_write_failed(cl.program_name, zip);
  return false;
}

// The extraction's walk, selection and lines, with a Zip as the writer.
int run_to_zip(const CommandLine& cl, Archive& archive, Decoder& decoder,
               const ActionOptions& action) {
  const RunOptions& o = cl.options;
  std::string zip = o.to_zip;
  ZipOutput out;
  const int opened = open_zip(cl, out, zip, archive_identity(archive));
  if (opened >= 0) {
    return opened;
  }
  ZipTargetWriter writer(out.writer(), o.hostfs == 0);
  TextReporter reporter(cl.program_name, Mode::zip, o.quiet != 0, o.verbose != 0);
  RunResult result = run_action(archive, decoder, action, &writer, reporter, nullptr);
  if (out.writer().failed()) {
    out.abandon();
    error_zip_write_failed(cl.program_name, zip);
    return static_cast<int>(result == RunResult::ok ? RunResult::incomplete : result);
  }
  if (!complete_zip(cl, out, zip) && result == RunResult::ok) {
    result = RunResult::incomplete;
  }
  if ((std::fflush(stdout) != 0 || std::ferror(stdout) != 0) &&
      result == RunResult::ok) {
    error_writing_stdout(cl.program_name);
    result = RunResult::incomplete;
  }
  return static_cast<int>(result);
}

// Reports each file and directory packed, and counts what was left out.
class PackLines final : public PackListener {
 public:
  explicit PackLines(bool quiet) : quiet_(quiet) {}
  void packed(PackEvent what, const std::string& host_path,
              const ZipMember*) override {
    if (is_pack_failure(what)) {
      ++left_out_;
    }
    if (!quiet_) {
      out_pack_line(host_path, what);
    }
  }
  int64_t left_out() const { return left_out_; }

 private:
  bool quiet_;
  int64_t left_out_ = 0;
};

}  // namespace

int run_from_hostfs(const CommandLine& cl) {
  const RunOptions& o = cl.options;
  std::string zip = o.to_zip;
  ZipOutput out;
  const int opened = open_zip(cl, out, zip, FileIdentity{});
  if (opened >= 0) {
    return opened;
  }
  PackLines lines(o.quiet != 0);
  const PackResult r = pack_hostfs_tree(o.from_hostfs, out, lines);
  int status = 0;
  switch (r) {
  case PackResult::ok:
    break;
  case PackResult::incomplete:
    status = static_cast<int>(RunResult::incomplete);
    break;
  case PackResult::cannot_open:
    out.abandon();
    error_cannot_read_directory(cl.program_name, o.from_hostfs);
    return static_cast<int>(RunResult::cannot_open);
  case PackResult::write_failed:
    out.abandon();
    error_zip_write_failed(cl.program_name, zip);
    return static_cast<int>(RunResult::incomplete);
  }
  if (!complete_zip(cl, out, zip)) {
    return static_cast<int>(RunResult::incomplete);
  }
  if (lines.left_out() > 0 && !o.quiet) {
    print_pack_summary(cl.program_name, lines.left_out());
  }
  if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
    error_writing_stdout(cl.program_name);
    status = static_cast<int>(RunResult::incomplete);
  }
  return status;
}

int run_archive(const CommandLine& cl, Decoder& decoder) {
  const RunOptions& o = cl.options;
  const Mode mode = mode_of(o);
  const ArchiveOptions archive_options{.lowercase = o.lowercase,
                                       .retry = o.retry && mode != Mode::list};
  OutputFile pipe;
  if (mode == Mode::pipe) {
    // The bytes alone go to standard output; every line goes to standard
    // error. Done first, so that no descriptor opened later is taken for
    // standard output's.
    std::fflush(stdout);
    const FileHandle out = divert_standard_output();
    if (out == no_file) {
      error_cannot_divert_output(cl.program_name);
      return static_cast<int>(RunResult::cannot_open);
    }
    pipe.attach(out);
    // Standard error is read as the run goes: a line at a time.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
  }
  Archive archive;
  OpenResult opened = open_archive(archive, cl.archive_name, archive_options);
  // The reason is the name's as given (the fallback is only a guess).
  const int open_error = errno;
  const bool opened_as_given = opened != OpenResult::cannot_open;
  if (opened == OpenResult::cannot_open) {
    opened = open_archive(archive, arc_name_fallback(cl.archive_name),
                          archive_options);
  }
  if (opened == OpenResult::cannot_open) {
    if (!o.quiet) {
      error_cannot_open_archive(cl.program_name, cl.archive_name, open_error);
    }
    if (o.json) {
      print_json_unopened(cl.archive_name, int(RunResult::cannot_open),
                          cannot_open_archive_text());
    }
    return static_cast<int>(RunResult::cannot_open);
  }
  if (opened_as_given && path_kind(cl.archive_name) == PathKind::directory) {
    // It opens, but reading it fails: a read error, named for what it is.
    if (!o.quiet) {
      error_archive_is_directory(cl.program_name, cl.archive_name);
    }
    if (o.json) {
      print_json_unopened(cl.archive_name, int(RunResult::read_error),
                          archive_is_directory_text());
    }
    return static_cast<int>(RunResult::read_error);
  }
  if (opened == OpenResult::no_size && !o.quiet) {
    error_archive_is_empty(cl.program_name, cl.archive_name);
    if (o.json) {
      print_json_unopened(cl.archive_name, int(RunResult::cannot_open),
                          archive_is_empty_text());
    }
    return static_cast<int>(RunResult::cannot_open);
  }

  ActionOptions action;
  action.mode = mode;
  action.quiet = o.quiet;
  action.force = o.force;
  action.skip_existing = o.skip_existing;
  action.stamp = o.stamp;
  action.append_type = o.append_type;
  action.hostfs = o.hostfs;
  action.log_name = o.logfile_name;
  action.log_as_given = o.log_named;
  // HostFS names carry the types and addresses; only -L asks for a log.
  action.keep_log = !o.hostfs || o.log_named;
  for (const std::string& name : cl.file_list) {
    action.selection.names.push_back(selection_name(name));
  }
  if (mode == Mode::extract && !o.directory.empty()) {
    if (!settle_target_directory(cl)) {
      return static_cast<int>(RunResult::directory_failed);
    }
    action.target_dir = o.directory;
    if (!o.log_named) {
      action.log_name = o.directory + "/" + o.logfile_name;
    }
  }
  if (mode == Mode::zip) {
    return run_to_zip(cl, archive, decoder, action);
  }
  ConsoleQuestions questions;
  Questions* asks = mode == Mode::extract ? &questions : nullptr;
  // The program owns the writer it extracts through: the temporary file
  // the disk writer writes is removed on a signal.
  std::optional<DiskWriter> disk;
  std::optional<StreamWriter> stream;
  Writer* writer = nullptr;
  if (mode == Mode::extract) {
    DiskWriterOptions w = disk_writer_options(action);
    w.watch = &temporary_cleanup();
    remove_temporary_on_signals();
    writer = &disk.emplace(std::move(w), archive_identity(archive));
  } else if (mode == Mode::pipe) {
    writer = &stream.emplace(pipe);
  }
  RunResult result;
  if (o.json) {
    JsonReporter reporter(cl.archive_name, archive, mode, host_naming(action));
    result = run_action(archive, decoder, action, writer, reporter, asks);
  } else {
    TextReporter reporter(cl.program_name, mode, o.quiet, o.verbose,
                          !output_is_terminal());
    result = run_action(archive, decoder, action, writer, reporter, asks);
  }
  (void)pipe.close();
  // What standard output still holds is written now: its failure, too,
  // leaves the run incomplete.
  if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
    error_writing_stdout(cl.program_name);
    if (result == RunResult::ok) {
      result = RunResult::incomplete;
    }
  }
  return static_cast<int>(result);
}
