/*
 * Opens the path with POSIX open() and attaches the descriptor; on failure `f` is untouched.
 */
#include <fcntl.h>

#include "support/output_path.h"

bool open_output_path(OutputFile& f, const std::string& path) {
  const int fd =
      ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) {
    return false;
  }
  f.attach(fd);
  return true;
}
