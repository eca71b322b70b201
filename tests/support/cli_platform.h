// What the CLI runner (cli_runner.cpp) needs from the system, one
// implementation per platform (cli_platform_posix.cpp, _windows.cpp).
//
// Paths are UTF-8 and may use '/' on every platform. Failures are reported
// by the return value; nothing here adds a test failure.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "support/cli_runner.h"

namespace cli_platform {

// A new, empty directory for one run, named from `prefix`; "" on failure.
std::string make_temp_dir(const std::string& prefix);
// Makes one directory; its parent must exist. Failure is ignored.
void make_dir(const std::string& path);
// Writes `bytes` to `path`, making missing parent directories first.
void write_file(const std::string& path, const std::string& bytes);

struct ProgramRun {
  std::string cwd;
  std::string stdin_path, stdout_path, stderr_path;
  std::vector<std::string> args;  // after argv[0]
  std::string argv0;              // as the program sees it
  std::vector<std::string> env;   // NAME=value, set on top of TZ=UTC
  int timeout_seconds = 60;
  // As CliOptions has them; on Windows in_child and the signal are not
  // had (tests that need them are Linux-only), while_running is.
  std::function<void()> in_child;
  std::function<void(int pid, const std::string& stdout_path)> while_running;
  int signal = 0;
  std::function<bool(const std::string& dir)> signal_when;
  bool stdin_terminal = false;   // see CliOptions
  bool stdout_terminal = false;
  std::string typed;             // for a terminal on standard input
};
struct ProgramEnd {
  int status = -1;   // the exit status; -1 when it did not exit by itself
  int signal = 0;    // the signal that ended it, if one did
  bool timed_out = false;  // killed after the timeout
  bool signalled = false;  // run.signal was sent
};
// Runs the built arxtra.
ProgramEnd run_program(const ProgramRun& run);

// Adds every file, directory, link and special file below `root` to `r` (paths relative
// to `root`, joined with '/'), whatever the tree's depth.
void collect_tree(const std::string& root, CliResult& r);
// `path` (absolute, as the tests know it) as the program under test can
// open it from any current directory: on Windows a drive and '\'.
std::string program_path(const std::string& path);
// A file's or directory's modification and access times, read and set by
// the system's own calls (the C runtime's stat on Windows reads no time
// after 2106); false on failure.
bool read_times(const std::string& path, time_t* mtime, time_t* atime);
bool write_times(const std::string& path, time_t t);
// Removes `path` and everything below it.
void remove_tree(const std::string& path);

}  // namespace cli_platform
