// arxtra: lists, tests and extracts RISC OS archives (ARC-format and ArcFS).
#include <ctime>

#include "decode/decoder.h"
#include "host/process.h"
#include "run/driver.h"
#include "run/messages.h"
#include "run/options.h"

int main(int argc, char** argv) {
  // Before anything is opened: a closed standard descriptor would be
  // taken by the archive or a file being written.
  if (!open_standard_descriptors()) {
    return 1;
  }
  settle_signals();
  // The decoder's tables are had before anything else, as a whole.
  Decoder decoder;
  if (!allocate_decoder(decoder)) {
    print_out_of_memory_at_startup(
        program_name_from(argc > 0 ? argv[0] : nullptr));
    return 1;
  }
  tzset();
  CommandLine cl;
  const int status = read_command_line(argc, argv, cl);
  if (status >= 0) {
    return status;
  }
  return run_archive(cl, decoder);
}
