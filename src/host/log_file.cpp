/*
 * Appends lines to a log through one owned handle, with failed_ remembering a bad write until
 * close reports it. The destructor discards that result, so a caller who needs it calls close
 * itself.
 */
#include "host/log_file.h"

#include <optional>

#include "platform/files.h"

LogFile::~LogFile() { (void)close(); }

bool LogFile::open(const std::string& name, bool as_given) {
  (void)close();
  const OpenedLog log = open_log(name, as_given);
  open_error_ = log.system_error;
  if (log.file == no_file) {
    return false;
  }
  file_ = log.file;
  regular_ = log.regular;
  failed_ = false;
  return true;
}

bool LogFile::append(const std::string& line) {
  if (file_ == no_file || failed_) {
    return false;
  }
  const size_t written = write_fully(file_, line.data(), line.size());
  if (written == line.size()) {
    return true;
  }
  failed_ = true;
  // The part of the line that was written is at the file's end.
  if (regular_ && written > 0) {
    // The size check keeps the subtraction from wrapping below zero.
    if (const std::optional<uint64_t> size = file_size(file_);
        size && *size >= written) {
      (void)truncate_file(file_, *size - written);
    }
  }
  return false;
}

bool LogFile::close() {
  if (file_ == no_file) {
    return true;
  }
  const bool closed = close_file(file_);
  file_ = no_file;
  // failed_ is read before it is cleared, so a second close returns true.
  const bool ok = closed && !failed_;
  failed_ = false;
  return ok;
}
