#include "run/driver.h"

#include <cstdio>
#include <optional>

#include "core/actions.h"
#include "core/archive.h"
#include "core/texts.h"
#include "host/host_files.h"
#include "host/names.h"
#include "host/output_file.h"
#include "platform/console_line.h"
#include "platform/files.h"
#include "platform/temporary_cleanup.h"
#include "run/json_reporter.h"
#include "run/messages.h"
#include "run/prompts.h"
#include "run/text_reporter.h"

namespace {

Mode mode_of(const RunOptions& o) {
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

}  // namespace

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
  if (opened == OpenResult::cannot_open) {
    opened = open_archive(archive, arc_name_fallback(cl.archive_name),
                          archive_options);
  }
  if (opened == OpenResult::cannot_open) {
    if (!o.quiet) {
      error_cannot_open_archive(cl.program_name, cl.archive_name);
    }
    if (o.json) {
      print_json_unopened(cl.archive_name, int(RunResult::cannot_open));
    }
    return static_cast<int>(RunResult::cannot_open);
  }
  if (opened == OpenResult::no_size && !o.quiet) {
    error_cannot_get_size(cl.program_name);
    if (o.json) {
      print_json_unopened(cl.archive_name, int(RunResult::cannot_open));
    }
    return static_cast<int>(RunResult::cannot_open);
  }

  ActionOptions action;
  action.mode = mode;
  action.quiet = o.quiet;
  action.force = o.force;
  action.stamp = o.stamp;
  action.append_type = o.append_type;
  action.hostfs = o.hostfs;
  action.log_name = o.logfile_name;
  action.log_as_given = o.log_named;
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
    TextReporter reporter(cl.program_name, mode, o.quiet, o.verbose);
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
