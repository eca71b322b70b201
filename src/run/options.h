// The command line: long options, option letters, the archive name and the
// selection.
//
// read_command_line fills a CommandLine from argv once (argv[0] gives the
// program's name) and returns nothing when the archive is to be
// processed, otherwise the exit status, after printing the usage text or
// the error line that explains it. Long options ("--name", "--name=value", among them "--hostfs") are read
// before the letter rules and may stand anywhere among the options; "--"
// ends them. Nothing here keeps state of its own.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct RunOptions {
  std::string logfile_name = "settypes";
  std::string directory;  // -d: the target directory; empty: the current one
  bool extract = false;
  bool quiet = false;
  bool verbose = false;
  bool test = false;
  bool list = false;
  bool force = false;
  bool skip_existing = false;  // --skip-existing: never replace a file
  bool stamp = true;
  bool retry = false;
  bool append_type = false;
  bool lowercase = false;
  bool hostfs = false;
  bool log_named = false;  // -L gave logfile_name
  bool to_stdout = false;  // -p: file bytes to standard output
  bool json = false;       // --json: the listing or test as a JSON document
  bool extract_named = false;  // -x, -u or --extract was given
  std::string to_zip;       // --to-zip: the Zip to write
  std::string from_hostfs;  // --from-hostfs: the directory to pack
};

struct CommandLine {
  RunOptions options;
  std::string program_name = "arxtra";
  std::string archive_name;
  // Arguments after the archive name, in order; each may begin with "-".
  std::vector<std::string> file_list;
  // -V was given: the banner is printed once the options are read, on
  // standard error under --json or -p.
  bool version_banner = false;
};

// The name in every message: the invocation's base name, with a ".com" or
// ".exe" ending removed and the rest lowercased; "arxtra" without argv[0].
std::string program_name_from(const char* argv0);

std::optional<int> read_command_line(int argc, const char* const* argv,
                                     CommandLine& cl);

// True when an argument that begins with '/' is read as options rather than
// as the archive's name: it names no existing file (a directory does not
// count), and each of its letters up to white space is an option letter or
// '/' (what follows 'L' or 'd' is that option's value).
bool slash_argument_is_options(const char* arg);
