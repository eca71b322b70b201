/*
 * Turns the results of mkdir and access straight into portable return values.
 */
#include <sys/stat.h>
#include <unistd.h>

#include "platform/directories.h"

int make_dir(const std::string& path) {
  return ::mkdir(path.c_str(), 0777) == 0 ? 0 : -1;
}

bool can_write_in(const std::string& path) {
  // Making a file needs search permission as well as write permission.
  return ::access(path.c_str(), W_OK | X_OK) == 0;
}
