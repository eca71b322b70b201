// Run-wide settings: the option flags, the program's name, the archive name
// and the selection arguments. read_command_line fills them once; everyone
// else reads them through the accessors. Only `force` changes later (the
// overwrite dialogue's "all"), and `archive_name` when the ".arc" fallback
// name is the one that opened.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct RunOptions {
  std::string logfile_name = "settypes";
  uint8_t extract = 0;
  uint8_t quiet = 0;
  uint8_t verbose = 0;
  uint8_t test = 0;
  uint8_t list = 0;
  uint8_t force = 0;
  uint8_t stamp = 1;
  uint8_t retry = 0;
  uint8_t append_type = 0;
  uint8_t lowercase = 0;
};

const RunOptions& run_options();
// For main and tests: replaces the options wholesale.
RunOptions& mutable_run_options();
void set_force();

// The name in every message: the invocation's base name, with a ".com" or
// ".exe" ending removed and the rest lowercased; "arxtra" without argv[0].
void set_program_name(const char* argv0);
const std::string& program_name();

const std::string& archive_name();
void set_archive_name(const std::string& name);

// Arguments after the archive name, in order; each may begin with "-".
const std::vector<std::string>& file_list();
void set_file_list(std::vector<std::string> names);

// Reads argv (argv[0] gives the program name). Returns -1 when the driver
// should run, otherwise the exit status, after printing the usage text or
// the error line that explains it.
int read_command_line(int argc, const char* const* argv);
