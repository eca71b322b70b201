#include "run/driver.h"

#include <cstdio>

#include "core/actions.h"
#include "core/archive.h"
#include "run/messages.h"
#include "run/prompts.h"
#include "run/text_reporter.h"

namespace {

Mode mode_of(const RunOptions& o) {
  if (o.list) {
    return Mode::list;
  }
  return o.test ? Mode::test : Mode::extract;
}

}  // namespace

int run_archive(const CommandLine& cl, Decoder& decoder) {
  const RunOptions& o = cl.options;
  const Mode mode = mode_of(o);
  const ArchiveOptions archive_options{.lowercase = o.lowercase != 0,
                                       .retry = o.retry && mode != Mode::list};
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
    return static_cast<int>(RunResult::cannot_open);
  }
  if (opened == OpenResult::no_size && !o.quiet) {
    error_cannot_get_size(cl.program_name);
    return static_cast<int>(RunResult::cannot_open);
  }

  ActionOptions action;
  action.mode = mode;
  action.quiet = o.quiet != 0;
  action.force = o.force != 0;
  action.stamp = o.stamp != 0;
  action.append_type = o.append_type != 0;
  action.log_name = o.logfile_name;
  action.log_as_given = o.log_named != 0;
  action.selection.names = cl.file_list;
  TextReporter reporter(cl.program_name, mode, o.quiet != 0, o.verbose != 0);
  ConsoleQuestions questions;
  RunResult result = run_action(archive, decoder, action, reporter, &questions);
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
