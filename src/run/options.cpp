#include "run/options.h"

#include <cstring>

#include "run/messages.h"

namespace {

struct RunValues {
  RunOptions options;
  std::string program_name = "arxtra";
  std::string archive_name;
  std::vector<std::string> file_list;
};
RunValues run;  // the run's only settings

bool is_option_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' ||
         c == '\r';
}

bool ends_with_ignoring_case(const char* s, size_t n, const char* tail) {
  if (n < 4) {
    return false;
  }
  for (size_t i = 0; i < 4; ++i) {
    char c = s[n - 4 + i];
    if (c >= 'A' && c <= 'Z') {
      c = static_cast<char>(c - 'A' + 'a');
    }
    if (c != tail[i]) {
      return false;
    }
  }
  return true;
}

constexpr int go_on = -1;

// Acts on the letters of one option argument. Returns go_on, or an exit
// status; sets *took_next when the next argument was the log name.
int read_option_letters(const char* arg, const char* next_arg,
                        bool* took_next) {
  RunOptions& o = run.options;
  for (const char* p = arg + 1; *p != '\0' && !is_option_space(*p); ++p) {
    switch (*p) {
    case 'u':
    case 'x':
      o.extract = 1;
      break;
    case 't':
      o.test = o.extract = 1;
      break;
    case 'l':
      o.list = o.extract = 1;
      break;
    case 'q':
      o.quiet = 1;
      break;
    case 'v':
      o.verbose = 1;
      break;
    case 'f':
      o.force = 1;
      break;
    case 's':
      o.stamp = 0;
      break;
    case 'R':
      o.retry = 1;
      break;
    case 'T':
      o.append_type = 1;
      break;
    case 'C':
      o.lowercase = 1;
      break;
    case 'V':
      print_version_banner();
      break;
    case 'L':
      if (p[1] != '\0') {
        o.logfile_name = p + 1;
        return go_on;
      }
      if (next_arg == nullptr) {
        show_usage();
        return 1;
      }
      o.logfile_name = next_arg;
      *took_next = true;
      return go_on;
    case '/':
      if (p != arg + 1 && p[1] != '/') {
        break;
      }
      [[fallthrough]];
    default:
      error_unknown_option(*p);
      return 1;
    }
  }
  return go_on;
}

}  // namespace

const RunOptions& run_options() { return run.options; }
RunOptions& mutable_run_options() { return run.options; }
void set_force() { run.options.force = 1; }

void set_program_name(const char* argv0) {
  const char* base = base_name(argv0);
  if (base == nullptr) {
    run.program_name = "arxtra";
    return;
  }
  size_t n = std::strlen(base);
  if (ends_with_ignoring_case(base, n, ".com") ||
      ends_with_ignoring_case(base, n, ".exe")) {
    std::string name(base, n - 4);
    for (char& c : name) {
      if (c >= 'A' && c <= 'Z') {
        c = static_cast<char>(c - 'A' + 'a');
      }
    }
    run.program_name = name;
    return;
  }
  run.program_name = base;
}

const std::string& program_name() { return run.program_name; }
const std::string& archive_name() { return run.archive_name; }
void set_archive_name(const std::string& name) { run.archive_name = name; }
const std::vector<std::string>& file_list() { return run.file_list; }
void set_file_list(std::vector<std::string> names) {
  run.file_list = std::move(names);
}

int read_command_line(int argc, const char* const* argv) {
  set_program_name(argc > 0 ? argv[0] : nullptr);
  int i = 1;
  while (i < argc && (argv[i][0] == '-' || argv[i][0] == '/')) {
    bool took_next = false;
    const char* next_arg = i + 1 < argc ? argv[i + 1] : nullptr;
    int status = read_option_letters(argv[i], next_arg, &took_next);
    if (status != go_on) {
      return status;
    }
    i += took_next ? 2 : 1;
  }
  if (i >= argc) {
    show_usage();
    return 1;
  }
  run.archive_name = argv[i++];
  run.file_list.assign(argv + i, argv + argc);
  if (!run.options.extract) {
    error_archiving_not_supported();
    return 99;
  }
  return go_on;
}
