/*
 * Answers from stat and fstat, so a link is judged by its target and a dangling one gives none.
 */
#include <sys/stat.h>

#include "platform/file_status.h"
#include "platform/stat_identity_posix.h"

PathKind path_kind(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) {
    return PathKind::none;
  }
  // Whatever is not a directory counts as a file here, devices and FIFOs included.
  return S_ISDIR(st.st_mode) ? PathKind::directory : PathKind::file;
}

FileIdentity file_identity(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 ? identity_from(st) : FileIdentity{};
}

FileIdentity file_identity(FileHandle f) {
  struct stat st;
  return f != no_file && ::fstat(static_cast<int>(f), &st) == 0
             ? identity_from(st)
             : FileIdentity{};
}
