#include "host/log_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

LogFile::~LogFile() { (void)close(); }

bool LogFile::open(const std::string& name, bool as_given) {
  (void)close();
  struct stat st;
  // A FIFO or device is never opened in passing: opening one can block or
  // act on the device.
  if (!as_given && ::lstat(name.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
    return false;
  }
  int flags = O_WRONLY | O_CREAT | O_APPEND | O_NONBLOCK | O_CLOEXEC;
  if (!as_given) {
    flags |= O_NOFOLLOW;
  }
  const int fd = ::open(name.c_str(), flags, 0666);
  if (fd < 0) {
    return false;
  }
  // Checked again on what was opened: the name may have changed meanwhile.
  if (::fstat(fd, &st) != 0 || (!as_given && !S_ISREG(st.st_mode))) {
    (void)::close(fd);
    return false;
  }
  // Non-blocking only for the open: a pipe the user named is written as
  // any other.
  const int fl = ::fcntl(fd, F_GETFL);
  if (fl < 0 || ::fcntl(fd, F_SETFL, fl & ~O_NONBLOCK) < 0) {
    (void)::close(fd);
    return false;
  }
  fd_ = fd;
  regular_ = S_ISREG(st.st_mode);
  failed_ = false;
  return true;
}

bool LogFile::append(const std::string& line) {
  if (fd_ < 0 || failed_) {
    return false;
  }
  const char* p = line.data();
  size_t n = line.size();
  while (n > 0) {
    const ssize_t put = ::write(fd_, p, n);
    if (put < 0 && errno == EINTR) {
      continue;
    }
    if (put <= 0) {
      failed_ = true;
      // The part of the line that was written is at the file's end.
      const off_t written = p - line.data();
      struct stat st;
      if (regular_ && written > 0 && ::fstat(fd_, &st) == 0 &&
          st.st_size >= written) {
        (void)::ftruncate(fd_, st.st_size - written);
      }
      return false;
    }
    p += put;
    n -= static_cast<size_t>(put);
  }
  return true;
}

bool LogFile::close() {
  if (fd_ < 0) {
    return true;
  }
  const bool closed = ::close(fd_) == 0;
  fd_ = -1;
  const bool ok = closed && !failed_;
  failed_ = false;
  return ok;
}
