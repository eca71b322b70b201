/*
 * Turns argv into a CommandLine, or into an exit status once the matching message has been asked
 * for. read_command_line leaves the work to read_arguments, which takes arguments from the left
 * until the first one that is no option and passes each to read_long_option or
 * read_option_letters. Both record what they find in cl, and whether the options agree is checked
 * only after the last one, so their order does not matter for conflicts. At every level an empty
 * Status means go on, and one with a value, 0 included, ends the reading.
 */
#include "run/options.h"

#include <cstring>
#include <optional>

#include "formats/ascii.h"
#include "host/host_files.h"
#include "host/names.h"
#include "run/messages.h"

namespace {

// Depends on no locale, and a char with a negative value is simply not white space. Both loops
// over option letters stop here: "-x v" passed as one argument reads x and ignores the v.
bool is_option_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' ||
         c == '\r';
}

// Compares exactly four characters, so tail must be four long and already in lower case. The
// length test comes first because n - 4 would wrap around for a shorter name.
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

// An exit status, or none when the run goes on.
using Status = std::optional<int>;
constexpr std::nullopt_t go_on = std::nullopt;

// What an option argument takes after it: nothing, or a value (inline after
// '=' or the next argument).
enum class Takes : int { nothing, value };

// The name is stored without its dashes, as read_long_option compares it. The value passed to act
// is never null: a missing one arrives as an empty string, which the options that need a value
// refuse.
struct LongOption {
  const char* name;
  Takes takes;
  // Acts on the option; returns go_on or an exit status.
  Status (*act)(CommandLine& cl, const char* value);
};

Status act_help(CommandLine& cl, const char*) {
  show_help(cl.program_name);
  return 0;
}
Status act_version(CommandLine& cl, const char*) {
  print_version_banner(cl.program_name);
  return 0;
}
Status act_directory(CommandLine& cl, const char* value) {
  if (*value == '\0') {
    error_option_needs_value(cl.program_name, "--directory",
                             "a directory name");
    return 1;
  }
  cl.options.directory = value;
  return go_on;
}
Status act_stdout(CommandLine& cl, const char*) {
  // Sets extract as well, because read_arguments refuses a run that has neither extract nor
  // to_zip. extract_named stays as it was, so that check_option_conflicts can tell -p from -x.
  cl.options.to_stdout = cl.options.extract = true;
  return go_on;
}
Status act_json(CommandLine& cl, const char*) {
  cl.options.json = true;
  return go_on;
}
Status act_hostfs(CommandLine& cl, const char*) {
  cl.options.hostfs = true;
  return go_on;
}
// The long forms of option letters.
Status act_list(CommandLine& cl, const char*) {
  cl.options.list = cl.options.extract = true;
  return go_on;
}
Status act_test(CommandLine& cl, const char*) {
  cl.options.test = cl.options.extract = true;
  return go_on;
}
Status act_extract(CommandLine& cl, const char*) {
  cl.options.extract = cl.options.extract_named = true;
  return go_on;
}
Status act_verbose(CommandLine& cl, const char*) {
  cl.options.verbose = true;
  return go_on;
}
Status act_quiet(CommandLine& cl, const char*) {
  cl.options.quiet = true;
  return go_on;
}
Status act_force(CommandLine& cl, const char*) {
  cl.options.force = true;
  return go_on;
}
Status act_skip_existing(CommandLine& cl, const char*) {
  cl.options.skip_existing = true;
  return go_on;
}

Status act_to_zip(CommandLine& cl, const char* value) {
  if (*value == '\0') {
    error_option_needs_value(cl.program_name, "--to-zip", "a file name");
    return 1;
  }
  cl.options.to_zip = value;
  return go_on;
}
Status act_from_hostfs(CommandLine& cl, const char* value) {
  if (*value == '\0') {
    error_option_needs_value(cl.program_name, "--from-hostfs",
                             "a directory name");
    return 1;
  }
  cl.options.from_hostfs = value;
  return go_on;
}

// The long options; each also has its line in the --help text.
constexpr LongOption long_options[] = {
    {"help", Takes::nothing, act_help},
    {"version", Takes::nothing, act_version},
    {"directory", Takes::value, act_directory},
    {"stdout", Takes::nothing, act_stdout},
    {"json", Takes::nothing, act_json},
    {"hostfs", Takes::nothing, act_hostfs},
    {"list", Takes::nothing, act_list},
    {"test", Takes::nothing, act_test},
    {"extract", Takes::nothing, act_extract},
    {"verbose", Takes::nothing, act_verbose},
    {"quiet", Takes::nothing, act_quiet},
    {"force", Takes::nothing, act_force},
    {"skip-existing", Takes::nothing, act_skip_existing},
    {"to-zip", Takes::value, act_to_zip},
    {"from-hostfs", Takes::value, act_from_hostfs},
};

// Acts on one "--name" or "--name=value" argument. Returns go_on, or an
// exit status; sets *took_next when the next argument was the value.
Status read_long_option(CommandLine& cl, const char* arg, const char* next_arg,
                     bool* took_next) {
  const char* name = arg + 2;
  // The first '=' splits the argument, so the value may hold more of them: --to-zip=a=b gives the
  // key to-zip and the value a=b.
  const char* equals = std::strchr(name, '=');
  const std::string key =
      equals != nullptr ? std::string(name, equals) : std::string(name);
  for (const LongOption& o : long_options) {
    if (key != o.name) {
      continue;
    }
    const std::string option = "--" + key;
    if (o.takes == Takes::nothing) {
      if (equals != nullptr) {
        error_option_takes_no_value(cl.program_name, option.c_str());
        return 1;
      }
      return o.act(cl, "");
    }
    if (equals != nullptr) {
      return o.act(cl, equals + 1);
    }
    if (next_arg == nullptr) {
      return o.act(cl, "");  // each option names the value it needs
    }
    *took_next = true;
    return o.act(cl, next_arg);
  }
  error_unknown_long_option(cl.program_name, ("--" + key).c_str());
  return 1;
}

// Acts on the letters of one option argument. Returns go_on, or an exit
// status; sets *took_next when the next argument was the log name.
Status read_option_letters(CommandLine& cl, const char* arg, const char* next_arg,
                        bool* took_next) {
  RunOptions& o = cl.options;
  // Letters may be run together, as in -xv. A lone "-" has none and is consumed without effect.
  for (const char* p = arg + 1; *p != '\0' && !is_option_space(*p); ++p) {
    switch (*p) {
    case 'u':
    case 'x':
      o.extract = o.extract_named = true;
      break;
    case 't':
      o.test = o.extract = true;
      break;
    case 'l':
      o.list = o.extract = true;
      break;
    case 'q':
      o.quiet = true;
      break;
    case 'v':
      o.verbose = true;
      break;
    case 'f':
      o.force = true;
      break;
    case 's':
      o.stamp = false;
      break;
    case 'R':
      o.retry = true;
      break;
    case 'T':
      o.append_type = true;
      break;
    case 'C':
      o.lowercase = true;
      break;
    case 'p':
      o.to_stdout = o.extract = true;
      break;
    case 'V':
      cl.version_banner = true;
      break;
    case 'L':
      o.log_named = true;
      // Everything after L in the same argument is the name, so no later letter is read as an
      // option: -Lvq names the log vq and sets neither verbose nor quiet.
      if (p[1] != '\0') {
        o.logfile_name = p + 1;
        o.log_named = true;
        return go_on;
      }
      if (next_arg == nullptr) {
        show_usage(cl.program_name);
        return 1;
      }
      o.logfile_name = next_arg;
      o.log_named = true;
      *took_next = true;
      return go_on;
    case 'd':
      if (p[1] != '\0') {
        o.directory = p + 1;
        return go_on;
      }
      // Unlike with -L, an empty next argument counts as missing, because an empty directory field
      // stands for -d not being given.
      if (next_arg == nullptr || *next_arg == '\0') {
        error_option_needs_value(cl.program_name, "-d", "a directory name");
        return 1;
      }
      o.directory = next_arg;
      *took_next = true;
      return go_on;
    case '/':
      // A slash after a letter is skipped, so /x/v reads like /xv. Directly after the first
      // character, or before another slash, it is an unknown option, as in -/x or /x//v.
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

bool is_option_argument(const char* arg) {
  return arg[0] == '-' || (arg[0] == '/' && slash_argument_is_options(arg));
}

// The options that cannot go together, once all are read: go_on or 1.
Status check_option_conflicts(const CommandLine& cl) {
  const RunOptions& o = cl.options;
  if (!o.to_zip.empty()) {
    // The first match in this order is the one named, by its letter even if the long form was
    // typed: --list with --test reports -l. extract_named is tested instead of extract, which -l,
    // -t and -p set too.
    const char* other = o.list            ? "-l"
                        : o.test          ? "-t"
                        : o.to_stdout     ? "-p"
                        : o.extract_named ? "-x"
                        : !o.directory.empty() ? "-d"
                        : o.append_type   ? "-T"
                        : nullptr;
    if (other != nullptr) {
      error_options_conflict(cl.program_name, "--to-zip", other);
      return 1;
    }
  }
  if (o.to_stdout && (o.list || o.test)) {
    error_options_conflict(cl.program_name, "-p", o.list ? "-l" : "-t");
    return 1;
  }
  if (o.force && o.skip_existing) {
    error_options_conflict(cl.program_name, "-f", "--skip-existing");
    return 1;
  }
  if (o.to_stdout && !o.directory.empty()) {
    error_options_conflict(cl.program_name, "-p", "-d");
    return 1;
  }
  // This also rules out --json with --to-zip: -l or -t would already have conflicted above, and
  // without them the run stops here.
  if (o.json && !o.list && !o.test) {
    error_json_needs_listing(cl.program_name);
    return 1;
  }
  return go_on;
}

}  // namespace

bool slash_argument_is_options(const char* arg) {
  if (path_kind(arg) == PathKind::file) {
    return false;
  }
  for (const char* p = arg + 1; *p != '\0' && !is_option_space(*p); ++p) {
    if (*p == 'L' || *p == 'd') {
      return true;
    }
    // This set, with L and d above, must match the cases of read_option_letters: a letter added
    // only there would turn a slash argument holding it into an archive name. For example, /tmp
    // passes t and fails at m, so it is no option argument. The loop condition keeps NUL away from
    // strchr, which would find it in any string.
    if (std::strchr("/uxtlqvfsRTCpV", *p) == nullptr) {
      return false;
    }
  }
  return true;
}

std::string program_name_from(const char* argv0) {
  const char* base = base_name(argv0);
  if (base == nullptr) {
    return "arxtra";
  }
  const size_t n = std::strlen(base);
  // ARXTRA.EXE becomes arxtra, while a name without such an ending keeps its case.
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

namespace {

Status read_arguments(int argc, const char* const* argv, CommandLine& cl) {
  cl.program_name = program_name_from(argc > 0 ? argv[0] : nullptr);
  int i = 1;
  while (i < argc && is_option_argument(argv[i])) {
    bool took_next = false;
    const char* arg = argv[i];
    const char* next_arg = i + 1 < argc ? argv[i + 1] : nullptr;
    if (arg[0] == '-' && arg[1] == '-' && arg[2] == '\0') {
      ++i;
      break;
    }
    const Status status = arg[0] == '-' && arg[1] == '-'
                           ? read_long_option(cl, arg, next_arg, &took_next)
                           : read_option_letters(cl, arg, next_arg, &took_next);
    // Tests that a status is present, not its value: the 0 of --help must stop the loop too.
    if (status) {
      return status;
    }
    i += took_next ? 2 : 1;
  }
  if (cl.options.hostfs && cl.options.append_type) {
    error_hostfs_with_type_suffix(cl.program_name);
    return 1;
  }
  if (!cl.options.from_hostfs.empty()) {
    if (cl.options.to_zip.empty()) {
      error_from_hostfs_needs_to_zip(cl.program_name);
      return 1;
    }
    if (i < argc) {
      error_from_hostfs_takes_no_archive(cl.program_name);
      return 1;
    }
    return check_option_conflicts(cl);
  }
  if (i >= argc) {
    show_usage(cl.program_name);
    return 1;
  }
  cl.archive_name = argv[i++];
  cl.file_list.assign(argv + i, argv + argc);
  // An archive name without an action ends with 99, not 1. -l, -t and -p get past this because
  // each sets extract.
  if (!cl.options.extract && cl.options.to_zip.empty()) {
    error_archiving_not_supported(cl.program_name);
    hint_no_action(cl.program_name);
    return 99;
  }
  if (cl.archive_name.empty()) {
    error_empty_archive_name(cl.program_name);
    return 1;
  }
  return check_option_conflicts(cl);
}

}  // namespace

Status read_command_line(int argc, const char* const* argv, CommandLine& cl) {
  const Status status = read_arguments(argc, argv, cl);
  // The banner follows any usage or error text from read_arguments and leaves the status alone, so
  // -V by itself shows the usage text, then the banner, and ends with 1.
  if (cl.version_banner) {
    // Standard output holds the JSON document or the files' bytes alone.
    print_version_banner(cl.program_name,
                         cl.options.json || cl.options.to_stdout);
  }
  return status;
}
