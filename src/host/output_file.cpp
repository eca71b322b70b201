/*
 * Gathers small writes in one buffer and hands blocks larger than it straight to the file. Callers
 * either copy bytes in through write or fill the space given by room and report it with commit;
 * both count in used_, which flush empties. The first failure stays in error_, stopping further
 * output, until close or attach clears it.
 */
#include "host/output_file.h"

#include <cassert>
#include <cerrno>
#include <cstring>

OutputFile::~OutputFile() { (void)close(); }

void OutputFile::attach(FileHandle f) {
  (void)close();
  file_ = f;
  error_ = false;
  system_error_ = 0;
  used_ = 0;
  if (!buffer_) {
    buffer_.reset(new uint8_t[buffer_size]);
  }
}

void OutputFile::write_all(const uint8_t* p, size_t n) {
  errno = 0;  // a system that gives no reason leaves none
  if (!error_ && write_fully(file_, p, n) != n) {
    error_ = true;
    system_error_ = errno;
  }
}

void OutputFile::write(const uint8_t* p, size_t n) {
  if (file_ == no_file || error_) {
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

uint8_t* OutputFile::room(size_t* n) {
  *n = 0;
  if (file_ == no_file || (used_ != 0 && !flush()) || error_) {
    return nullptr;
  }
  *n = buffer_size;
  return buffer_.get();
}

void OutputFile::commit(size_t n) {
  assert(used_ + n <= buffer_size);
  if (file_ != no_file && !error_) {
    used_ += n;
  }
}

bool OutputFile::flush() {
  if (file_ != no_file && used_ != 0) {
    write_all(buffer_.get(), used_);
    // Reset even when the write failed: write goes on to copy its bytes in at used_ and needs the
    // room.
    used_ = 0;
  }
  return !error_;
}

bool OutputFile::close() {
  if (file_ == no_file) {
    return true;
  }
  (void)flush();
  errno = 0;
  if (!close_file(file_) && !error_) {
    error_ = true;
    system_error_ = errno;
  }
  file_ = no_file;
  used_ = 0;
  const bool ok = !error_;
  error_ = false;
  return ok;
}
