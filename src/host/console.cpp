#include "host/console.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

long read_console_line(char* buf) {
  std::memset(buf, 0, console_read_max + 1);
  ssize_t got = 0;
  if (::isatty(0)) {
    do {
      got = ::read(0, buf, console_read_max);
    } while (got < 0 && errno == EINTR);
  } else {
    while (got < static_cast<ssize_t>(console_read_max)) {
      const ssize_t r = ::read(0, buf + got, 1);
      if (r < 0 && errno == EINTR) {
        continue;
      }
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
  ssize_t kept = 0;
  for (ssize_t i = 0; i < got; ++i) {
    if (buf[i] != '\r') {
      buf[kept++] = buf[i];
    }
  }
  buf[kept] = '\0';
  return kept;
}

int divert_standard_output() {
  const int data = ::fcntl(1, F_DUPFD_CLOEXEC, 3);
  if (data < 0) {
    return -1;
  }
  if (::dup2(2, 1) < 0) {
    ::close(data);
    return -1;
  }
  return data;
}
