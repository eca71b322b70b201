// The settypes log, opened for appending: nothing that stood in it before
// the run is ever lost, and each line reaches the file as it is written.
//
// open never blocks and never truncates. A name the user gave (`as_given`)
// is opened as it stands, links followed and any kind of file accepted;
// the default name is never opened through a symbolic link and only as a
// regular file (created if need be). append writes one line in one write
// or, on a regular file, cuts a partly written line off again; after a
// failed write nothing more is written and append and close return false.
#pragma once
#include <string>

#include "platform/file_io.h"

class LogFile {
 public:
  LogFile() = default;
  LogFile(const LogFile&) = delete;
  LogFile& operator=(const LogFile&) = delete;
  ~LogFile();

  // False when it cannot be opened, or is not a file it may append to.
  bool open(const std::string& name, bool as_given);
  // Why the last open failed (an errno value), 0 when the rules refused it.
  int open_error() const { return open_error_; }
  bool is_open() const { return file_ != no_file; }
  FileHandle file() const { return file_; }

  bool append(const std::string& line);
  // Closes the log; false when a write or the close failed. A log that is
  // not open closes successfully.
  bool close();

 private:
  FileHandle file_ = no_file;
  bool regular_ = false;
  bool failed_ = false;
  int open_error_ = 0;
};
