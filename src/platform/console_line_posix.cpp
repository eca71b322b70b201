/*
 * Serves the console calls straight from descriptors 0, 1 and 2; no terminal setting is changed
 * here, so there is none to put back.
 */
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/console_line.h"

ConsoleSettings prepare_console() { return ConsoleSettings{}; }

void restore_console(const ConsoleSettings&) {}

bool input_is_terminal() { return ::isatty(0) != 0; }

bool output_is_terminal() { return ::isatty(1) != 0; }

long long read_input(char* buf, size_t n) {
  for (;;) {
    const ssize_t got = ::read(0, buf, n);
    if (got >= 0 || errno != EINTR) {
      return got;
    }
  }
}

FileHandle divert_standard_output() {
  // The copy gets number 3 or higher, so it cannot land on a standard descriptor that happens to
  // be closed.
  const int data = ::fcntl(1, F_DUPFD_CLOEXEC, 3);
  if (data < 0) {
    return no_file;
  }
  if (::dup2(2, 1) < 0) {
    ::close(data);
    return no_file;
  }
  return data;
}
