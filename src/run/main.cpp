// arxtra: lists, tests and extracts RISC OS archives (ARC-format and ArcFS).
#include <optional>
#include <string>
#include <vector>

#include "decode/decoder.h"
#include "platform/arguments.h"
#include "platform/console_line.h"
#include "platform/local_time.h"
#include "platform/process.h"
#include "run/driver.h"
#include "run/messages.h"
#include "run/options.h"

namespace {

int run_program(int argc, char** argv) {
  // The decoder's tables are had before anything else, as a whole.
  Decoder decoder;
  if (!allocate_decoder(decoder)) {
    print_out_of_memory_at_startup(
        program_name_from(argc > 0 ? argv[0] : nullptr));
    return 1;
  }
  const std::vector<std::string> args = program_arguments(argc, argv);
  std::vector<const char*> arg_texts;
  for (const std::string& a : args) {
    arg_texts.push_back(a.c_str());
  }
  const int count = static_cast<int>(arg_texts.size());
  arg_texts.push_back(nullptr);
  reload_time_zone();
  CommandLine cl;
  if (const std::optional<int> status =
          read_command_line(count, arg_texts.data(), cl)) {
    return *status;
  }
  if (!cl.options.from_hostfs.empty()) {
    return run_from_hostfs(cl);
  }
  return run_archive(cl, decoder);
}

}  // namespace

int main(int argc, char** argv) {
  // Before anything is opened: a closed standard descriptor would be
  // taken by the archive or a file being written.
  if (!open_standard_descriptors()) {
    return 1;
  }
  settle_signals();
  const ConsoleSettings console = prepare_console();
  const int status = run_program(argc, argv);
  restore_console(console);
  return status;
}
