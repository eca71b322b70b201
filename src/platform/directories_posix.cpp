#include <sys/stat.h>

#include "platform/directories.h"

int make_dir(const std::string& path) {
  return ::mkdir(path.c_str(), 0777) == 0 ? 0 : -1;
}
