/*
 * Takes one line from standard input, in a single read from a terminal and byte by byte from other
 * input.
 */
#include "host/console.h"

#include "platform/console_line.h"

std::optional<std::string> read_console_line() {
  char buf[console_read_max];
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
  // A line of only "\r" passes this test and gives an empty string.
  if (got <= 0) {
    return std::nullopt;
  }
  std::string kept;
  for (long long i = 0; i < got; ++i) {
    if (buf[i] != '\r') {
      kept += buf[i];
    }
  }
  return kept;
}
