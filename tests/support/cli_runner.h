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
  // argv[0] as the program sees it (default: the built binary's path).
  std::optional<std::string> argv0;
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
  std::map<std::string, FileInfo> files;  // regular files, relative paths
  std::vector<std::string> dirs;          // directories, relative paths
  std::map<std::string, time_t> dir_mtimes;  // their modification times
  std::vector<std::string> links;         // symbolic links
  std::vector<std::string> outside;       // paths that appeared up to two
                                          // levels above the run directory
  bool has_file(const std::string& path) const { return files.count(path) != 0; }
  const std::string& file(const std::string& path) const;
};

CliResult run_cli(const std::vector<std::string>& args,
                  const CliOptions& options = {});

// An entry path as the listing prints it: padded with spaces to 30 columns;
// past 4,095 bytes cut there and followed by "...".
std::string padded(const std::string& path);
// The lines of a text, without their line ends.
std::vector<std::string> lines_of(const std::string& text);

// The file's bytes from tests/data.
std::string read_test_data(const std::string& name);
std::string read_file(const std::string& path);
bool file_exists(const std::string& path);
