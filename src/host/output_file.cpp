#include "host/output_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

OutputFile::~OutputFile() { (void)close(); }

bool OutputFile::open(const char* path) {
  (void)close();
  const int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) {
    return false;
  }
  attach(fd);
  return true;
}

void OutputFile::attach(int fd) {
  (void)close();
  fd_ = fd;
  error_ = false;
  used_ = 0;
  if (!buffer_) {
    buffer_.reset(new uint8_t[buffer_size]);
  }
}

void OutputFile::write_all(const uint8_t* p, size_t n) {
  while (n > 0 && !error_) {
    const ssize_t put = ::write(fd_, p, n);
    if (put < 0) {
      if (errno == EINTR) {
        continue;
      }
      error_ = true;
      return;
    }
    p += put;
    n -= static_cast<size_t>(put);
  }
}

void OutputFile::write(const uint8_t* p, size_t n) {
  if (fd_ < 0 || error_) {
    return;
  }
  if (used_ + n > buffer_size) {
    (void)flush();
    if (n >= buffer_size) {
      write_all(p, n);
      return;
    }
  }
  std::memcpy(buffer_.get() + used_, p, n);
  used_ += n;
}

bool OutputFile::flush() {
  if (fd_ >= 0 && used_ != 0) {
    write_all(buffer_.get(), used_);
    used_ = 0;
  }
  return !error_;
}

bool OutputFile::close() {
  if (fd_ < 0) {
    return true;
  }
  (void)flush();
  if (::close(fd_) != 0) {
    error_ = true;
  }
  fd_ = -1;
  used_ = 0;
  const bool ok = !error_;
  error_ = false;
  return ok;
}
