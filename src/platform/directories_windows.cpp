#include <windows.h>

#include "platform/directories.h"
#include "platform/windows_path.h"

int make_dir(const std::string& path) {
  return ::CreateDirectoryW(system_path(path).c_str(), nullptr) ? 0 : -1;
}
