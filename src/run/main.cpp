// arxtra: lists, tests and extracts RISC OS archives (ARC-format and ArcFS).
#include <ctime>

#include "decode/lzw.h"
#include "run/driver.h"
#include "run/messages.h"
#include "run/options.h"

int main(int argc, char** argv) {
  if (!lzw_allocate_tables()) {
    set_program_name(argc > 0 ? argv[0] : nullptr);
    print_out_of_memory_at_startup(program_name().c_str());
    return 1;
  }
  tzset();
  const int status = read_command_line(argc, argv);
  if (status >= 0) {
    return status;
  }
  return process_archive();
}
