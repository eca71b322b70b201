/*
 * Reads one line, with a single read from a terminal or byte by byte from other input, then
 * compacts it in place.
 */
#include "host/console.h"

#include <cstring>

#include "platform/console_line.h"

long read_console_line(char* buf) {
  std::memset(buf, 0, console_read_max + 1);
  long long got = 0;
  if (input_is_terminal()) {
    got = read_input(buf, console_read_max);
  } else {
    while (got < static_cast<long long>(console_read_max)) {
      const long long r = read_input(buf + got, 1);
      if (r <= 0) {
        break;
      }
      if (buf[got++] == '\n') {
        break;
      }
    }
  }
  if (got <= 0) {
    return -1;
  }
  long kept = 0;
  for (long long i = 0; i < got; ++i) {
    if (buf[i] != '\r') {
      // kept never passes i, so no byte is overwritten before it is read; "y\r\n" becomes "y\n"
      // and gives 2.
      buf[kept++] = buf[i];
    }
  }
  buf[kept] = '\0';
  return kept;
}
