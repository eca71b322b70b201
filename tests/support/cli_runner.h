// Runs the built arxtra in a fresh directory and captures what it did.
//
// The directory starts with the given files (and whatever `setup` makes);
// standard input is a file holding `stdin_bytes` (empty: end of input at
// once); TZ is UTC unless `env` says otherwise. The result holds standard
// output and error, the exit status, every file, directory and link left
// in the directory, and anything that appeared in the two directories
// above it (the run directory is nested for that purpose). Set
// KEEP_TEST_DIR=1 to keep the directories for a look afterwards.
#pragma once
#include <cstdint>
#include <ctime>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

struct CliOptions {
  std::string stdin_bytes;
  std::map<std::string, std::string> files;  // relative path -> bytes
  std::function<void(const std::string& dir)> setup;
  std::vector<std::string> env;  // extra NAME=value entries
  int timeout_seconds = 60;
  // Sends `signal` to the run once `signal_when` (asked every 10 ms with
  // the run directory) is true.
  int signal = 0;
  std::function<bool(const std::string& dir)> signal_when;
  // argv[0] as the program sees it (default: the built binary's path).
  std::optional<std::string> argv0;
  // Runs in the child right before arxtra starts, in its directory with
  // descriptors 0-2 in place: to close or replace them, set limits.
  std::function<void()> in_child;
  // Runs in the test while arxtra runs (its process id and the file that
  // collects its standard output), before the wait for its end.
  std::function<void(int pid, const std::string& stdout_path)> while_running;
  // Standard input and/or output on one pseudo-terminal (Linux only), as
  // a person at a terminal has them: the terminal shows what is written
  // (collected as `out`) and hands over `stdin_bytes` a line per read; a
  // 0x04 at the start of a line is the end of input there. The terminal
  // echoes nothing and adds no carriage returns.
  bool stdin_terminal = false;
  bool stdout_terminal = false;
};

struct FileInfo {
  std::string bytes;
  time_t mtime = 0;
  time_t atime = 0;
};

struct CliResult {
  std::string out;
  std::string err;
  int status = -1;  // exit status; -1 if killed or timed out
  int signal = 0;   // the signal that ended it, if one did
  std::map<std::string, FileInfo> files;  // regular files, relative paths
  std::vector<std::string> dirs;          // directories, relative paths
  std::map<std::string, time_t> dir_mtimes;  // their modification times
  std::vector<std::string> links;         // symbolic links
  std::vector<std::string> specials;      // FIFOs, sockets and devices
  std::vector<std::string> outside;       // paths that appeared up to two
                                          // levels above the run directory
  bool has_file(const std::string& path) const { return files.count(path) != 0; }
  const std::string& file(const std::string& path) const;
};

CliResult run_cli(const std::vector<std::string>& args,
                  const CliOptions& options = {});

// An entry path as the listing prints it: padded with spaces to 30
// characters of UTF-8; past 4,095 bytes cut there (at the start of a
// character) and followed by "...".
std::string padded(const std::string& path);
// The lines of a text, without their line ends.
std::vector<std::string> lines_of(const std::string& text);

// The environment that preloads `library` into the run with the given
// NAME=value settings (sanitizer builds told not to mind the order).
std::vector<std::string> preload_env(const std::string& library,
                                     const std::vector<std::string>& settings);
// Writes to regular files fail with ENOSPC from offset `offset` on.
std::vector<std::string> full_disk_env(uint64_t offset);
// The program with a file system that refuses its Nth new file, or every
// new directory (tests/preload/write_fault.cpp).
std::vector<std::string> refuse_create_env(int nth);
std::vector<std::string> refuse_mkdir_env();
// Signal `sig` is raised when a regular file has been written to `offset`.
std::vector<std::string> signal_at_write_env(int sig, uint64_t offset);
// The run sleeps (20 s at most) when a regular file has been written to
// `offset`, to be signalled from outside.
std::vector<std::string> pause_at_write_env(uint64_t offset);

// The file's bytes from tests/data.
std::string read_test_data(const std::string& name);
std::string read_file(const std::string& path);
bool file_exists(const std::string& path);

// A new, empty directory under the system's temporary directory, named
// from `prefix`; "" on failure.
std::string make_scratch_dir(const std::string& prefix);
// An absolute path as the program under test can open it from its run
// directory (on Windows, with the drive the tests run on).
std::string program_path(const std::string& path);
// A file's or directory's modification and access times, read and set by
// the system's own calls; false on failure.
bool read_times(const std::string& path, time_t* mtime, time_t* atime);
bool write_times(const std::string& path, time_t t);
// Removes `path` and everything below it, whatever its depth.
void remove_scratch_dir(const std::string& path);
