#include "host/output_file.h"

#include <cstring>

OutputFile::~OutputFile() { (void)close(); }

void OutputFile::attach(FileHandle f) {
  (void)close();
  file_ = f;
  error_ = false;
  used_ = 0;
  if (!buffer_) {
    buffer_.reset(new uint8_t[buffer_size]);
  }
}

void OutputFile::write_all(const uint8_t* p, size_t n) {
  if (!error_ && write_fully(file_, p, n) != n) {
    error_ = true;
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

bool OutputFile::flush() {
  if (file_ != no_file && used_ != 0) {
    write_all(buffer_.get(), used_);
    used_ = 0;
  }
  return !error_;
}

bool OutputFile::close() {
  if (file_ == no_file) {
    return true;
  }
  (void)flush();
  if (!close_file(file_)) {
    error_ = true;
  }
  file_ = no_file;
  used_ = 0;
  const bool ok = !error_;
  error_ = false;
  return ok;
}
