// The identity of a file from its status, for the POSIX platform files.
#pragma once
#include <sys/stat.h>

#include "platform/file_status.h"

inline FileIdentity identity_from(const struct stat& st) {
  FileIdentity id;
  id.known = true;
  id.device = static_cast<uint64_t>(st.st_dev);
  id.inode = static_cast<uint64_t>(st.st_ino);
  return id;
}
