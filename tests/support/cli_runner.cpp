/*
 * Runs the program under test in a nested temporary directory and gathers its output, its exit
 * state and the tree it leaves into a CliResult. run_cli() lays out the directories and input
 * files, hands a ProgramRun to cli_platform, and reads everything back before the tree is removed.
 * Trouble with the run itself is reported as a test failure here, while the exit status is left
 * for the caller to judge. The environment builders produce entries for CliOptions::env that steer
 * a preloaded library, and several other functions pass straight through to cli_platform.
 */
#include "support/cli_runner.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "support/cli_platform.h"
#include "support/linux_only.h"

const std::string& CliResult::file(const std::string& path) const {
  // Static, so that the returned reference stays valid. A missing file therefore reads as an empty
  // one; has_file() tells them apart.
  static const std::string missing;
  auto it = files.find(path);
  return it == files.end() ? missing : it->second.bytes;
}

std::string padded(const std::string& path) {
  size_t characters = 0;
  for (char c : path) {
    // UTF-8 continuation bytes have the form 10xxxxxx and are not counted, so a two-byte letter
    // counts as one character.
    characters += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  }
  std::string s = path;
  if (s.size() > 4095) {
    size_t cut = 4095;
    // s[cut] is the first byte to be dropped. If it continues a character, the cut moves back to
    // where that character starts: one occupying bytes 4094 to 4096 is left out whole, and 4094
    // bytes remain before the dots.
    while (cut > 0 && (static_cast<unsigned char>(s[cut]) & 0xC0) == 0x80) {
      --cut;
    }
    return s.substr(0, cut) + "...";
  }
  if (characters < 30) {
    s.append(30 - characters, ' ');
  }
  return s;
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    const size_t end = text.find('\n', start);
    // With no further '\n' the length is huge and substr() stops at the end of the text.
    // "a\n\nb\n" gives "a", "" and "b": a final line end adds no empty line.
    lines.push_back(text.substr(start, end - start));
    start = end == std::string::npos ? text.size() : end + 1;
  }
  return lines;
}

// Binary mode keeps line ends as they are on Windows. A file that cannot be opened gives "".
std::string read_file(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

bool file_exists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

std::string make_scratch_dir(const std::string& prefix) {
  return cli_platform::make_temp_dir(prefix);
}

std::string program_path(const std::string& path) {
  return cli_platform::program_path(path);
}

bool read_times(const std::string& path, time_t* mtime, time_t* atime) {
  return cli_platform::read_times(path, mtime, atime);
}

bool write_times(const std::string& path, time_t t) {
  return cli_platform::write_times(path, t);
}

void remove_scratch_dir(const std::string& path) {
  cli_platform::remove_tree(path);
}

std::vector<std::string> preload_env(const std::string& library,
                                     const std::vector<std::string>& settings) {
  const char* asan = std::getenv("ASAN_OPTIONS");
  std::vector<std::string> env = settings;
  env.push_back("LD_PRELOAD=" + library);
  // Added after the caller's own ASAN_OPTIONS, which would otherwise be lost, since this entry
  // replaces the inherited variable.
  env.push_back(std::string("ASAN_OPTIONS=") + (asan ? asan : "") +
                ":verify_asan_link_order=0");
  return env;
}

std::vector<std::string> full_disk_env(uint64_t offset) {
  return preload_env(ARXTRA_WRITE_FAULT_LIB,
                     {"ARXTRA_FAIL_WRITE_AT=" + std::to_string(offset)});
}

std::vector<std::string> refuse_create_env(int nth) {
  return preload_env(ARXTRA_WRITE_FAULT_LIB,
                     {"ARXTRA_FAIL_CREATE=" + std::to_string(nth)});
}

std::vector<std::string> refuse_mkdir_env() {
  return preload_env(ARXTRA_WRITE_FAULT_LIB, {"ARXTRA_FAIL_MKDIR=1"});
}

std::vector<std::string> signal_at_write_env(int sig, uint64_t offset) {
  return preload_env(ARXTRA_WRITE_FAULT_LIB,
                     {"ARXTRA_SIGNAL_AT_WRITE=" + std::to_string(sig) + ":" +
                      std::to_string(offset)});
}

std::vector<std::string> pause_at_write_env(uint64_t offset) {
  return preload_env(ARXTRA_WRITE_FAULT_LIB,
                     {"ARXTRA_PAUSE_AT_WRITE=" + std::to_string(offset)});
}

std::string read_test_data(const std::string& name) {
  return read_file(std::string(ARXTRA_TEST_DATA) + "/" + name);
}

CliResult run_cli(const std::vector<std::string>& args,
                  const CliOptions& options) {
  CliResult r;
  const std::string base = cli_platform::make_temp_dir("arxtra-test-");
  if (base.empty()) {
    ADD_FAILURE() << "cannot make a temporary directory";
    return r;
  }
  const std::string io = base + "/io";
  // The run directory sits two levels down, so that a path that climbs
  // one or two levels out of it still lands where the check below looks.
  const std::string cwd = base + "/a/b/cwd";
  cli_platform::make_dir(io);
  cli_platform::make_dir(base + "/a");
  cli_platform::make_dir(base + "/a/b");
  cli_platform::make_dir(cwd);
  for (const auto& [path, bytes] : options.files) {
    cli_platform::write_file(cwd + "/" + path, bytes);
  }
  // Runs after the given files are written, so it can alter or link to them.
  if (options.setup) {
    options.setup(cwd);
  }
  cli_platform::write_file(io + "/stdin", options.stdin_bytes);

  cli_platform::ProgramRun run;
  run.cwd = cwd;
  run.stdin_path = io + "/stdin";
  run.stdout_path = io + "/stdout";
  run.stderr_path = io + "/stderr";
  run.args = args;
  run.argv0 = options.argv0 ? *options.argv0 : ARXTRA_BINARY;
  run.env = options.env;
  run.timeout_seconds = options.timeout_seconds;
  run.in_child = options.in_child;
  run.while_running = options.while_running;
  run.signal = options.signal;
  run.signal_when = options.signal_when;
  run.stdin_terminal = options.stdin_terminal;
  run.stdout_terminal = options.stdout_terminal;
  run.typed = options.stdin_bytes;
  const cli_platform::ProgramEnd end = cli_platform::run_program(run);
  r.status = end.status;
  r.signal = end.signal;
  // `signalled` tells whether the signal was sent in time; a run that finished first would not
  // have tested what the caller meant to.
  if (options.signal != 0 && !end.signalled) {
    ADD_FAILURE() << "the run ended before it was signalled";
  }
  if (end.timed_out) {
    ADD_FAILURE() << "arxtra did not finish within " << options.timeout_seconds
                  << " s";
  }
  r.out = read_file(run.stdout_path);
  r.err = read_file(run.stderr_path);
  cli_platform::collect_tree(cwd, r);
  // arxtra's temporary files (".arxtra:..." on Linux, ".arxtra-...." on
  // Windows) never outlive a run that ends on its own or by a signal.
  const auto temporary = [](const std::string& path) {
    return path.find(linux_build ? ".arxtra:" : ".arxtra-") !=
           std::string::npos;
  };
  for (const std::vector<std::string>* names :
       {&r.dirs, &r.links, &r.specials}) {
    for (const std::string& n : *names) {
      EXPECT_FALSE(temporary(n)) << "left behind: " << n;
    }
  }
  for (const auto& [path, info] : r.files) {
    EXPECT_FALSE(temporary(path)) << "left behind: " << path;
  }
  // A second walk, from the top, with paths relative to `base`. Whatever is neither part of the
  // layout made above nor inside the run directory was put there by the run.
  CliResult around;
  cli_platform::collect_tree(base, around);
  for (const std::string& d : around.dirs) {
    // The prefix has no trailing '/', so that it covers the run directory itself as well as its
    // contents.
    if (d != "io" && d != "a" && d != "a/b" && d.rfind("a/b/cwd", 0) != 0) {
      r.outside.push_back(d);
    }
  }
  for (const auto& [path, info] : around.files) {
    if (path.rfind("io/", 0) != 0 && path.rfind("a/b/cwd/", 0) != 0) {
      r.outside.push_back(path);
    }
  }
  for (const std::string& l : around.links) {
    // No link belongs to the layout, so even one under io counts as outside.
    if (l.rfind("a/b/cwd/", 0) != 0) {
      r.outside.push_back(l);
    }
  }
  if (std::getenv("KEEP_TEST_DIR") == nullptr) {
    cli_platform::remove_tree(base);
  } else {
    std::fprintf(stderr, "kept test directory %s\n", base.c_str());
  }
  return r;
}
