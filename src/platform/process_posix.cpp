/*
 * Fills closed standard descriptors and sets the actions of two signals.
 */
#include "platform/process.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

bool open_standard_descriptors() {
  // The ascending order matters: open gives the lowest free number, so with 0 and 2 closed, 0 must
  // be filled before 2 is tried.
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) >= 0 || errno != EBADF) {
      continue;
    }
    // The lowest free descriptor: this one.
    const int opened = ::open("/dev/null", O_RDWR);
    if (opened != fd) {
      if (opened >= 0) {
        (void)::close(opened);
      }
      return false;
    }
  }
  return true;
}

void settle_signals() {
  (void)std::signal(SIGXFSZ, SIG_IGN);
  (void)std::signal(SIGPIPE, SIG_DFL);
}
