#include "run/options.h"

#include <cstring>

#include "formats/ascii.h"
#include "host/names.h"
#include "run/messages.h"

namespace {

bool is_option_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' ||
         c == '\r';
}

bool ends_with_ignoring_case(const char* s, size_t n, const char* tail) {
  if (n < 4) {
    return false;
  }
  for (size_t i = 0; i < 4; ++i) {
    if (ascii_lower(s[n - 4 + i]) != tail[i]) {
      return false;
    }
  }
  return true;
}

constexpr int go_on = -1;

// Acts on the letters of one option argument. Returns go_on, or an exit
// status; sets *took_next when the next argument was the log name.
int read_option_letters(CommandLine& cl, const char* arg, const char* next_arg,
                        bool* took_next) {
  RunOptions& o = cl.options;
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
      print_version_banner(cl.program_name);
      break;
    case 'L':
      o.log_named = 1;
      if (p[1] != '\0') {
        o.logfile_name = p + 1;
        return go_on;
      }
      if (next_arg == nullptr) {
        show_usage(cl.program_name);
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
      error_unknown_option(cl.program_name, *p);
      return 1;
    }
  }
  return go_on;
}

}  // namespace

std::string program_name_from(const char* argv0) {
  const char* base = base_name(argv0);
  if (base == nullptr) {
    return "arxtra";
  }
  const size_t n = std::strlen(base);
  if (ends_with_ignoring_case(base, n, ".com") ||
      ends_with_ignoring_case(base, n, ".exe")) {
    std::string name(base, n - 4);
    for (char& c : name) {
      c = ascii_lower(c);
    }
    return name;
  }
  return base;
}

int read_command_line(int argc, const char* const* argv, CommandLine& cl) {
  cl.program_name = program_name_from(argc > 0 ? argv[0] : nullptr);
  int i = 1;
  while (i < argc && (argv[i][0] == '-' || argv[i][0] == '/')) {
    bool took_next = false;
    const char* next_arg = i + 1 < argc ? argv[i + 1] : nullptr;
    int status = read_option_letters(cl, argv[i], next_arg, &took_next);
    if (status != go_on) {
      return status;
    }
    i += took_next ? 2 : 1;
  }
  if (i >= argc) {
    show_usage(cl.program_name);
    return 1;
  }
  cl.archive_name = argv[i++];
  cl.file_list.assign(argv + i, argv + argc);
  if (!cl.options.extract) {
    error_archiving_not_supported(cl.program_name);
    return 99;
  }
  return go_on;
}
