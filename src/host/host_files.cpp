#include "host/host_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

#include "formats/stamps.h"


uint64_t host_file_size(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) {
    return 0;
  }
  return static_cast<uint64_t>(st.st_size);
}

PathKind path_kind(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) {
    return path_none;
  }
  return S_ISDIR(st.st_mode) ? path_directory : path_file;
}

bool is_dangling_link(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode) &&
         ::stat(path.c_str(), &st) != 0;
}

namespace {
FileIdentity identity_from(const struct stat& st) {
  FileIdentity id;
  id.known = true;
  id.device = static_cast<uint64_t>(st.st_dev);
  id.inode = static_cast<uint64_t>(st.st_ino);
  return id;
}
}  // namespace

FileIdentity file_identity(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 ? identity_from(st) : FileIdentity{};
}

FileIdentity file_identity(int fd) {
  struct stat st;
  return fd >= 0 && ::fstat(fd, &st) == 0 ? identity_from(st) : FileIdentity{};
}

int make_dir(const std::string& path) {
  return ::mkdir(path.c_str(), 0777) == 0 ? 0 : -1;
}

int make_dirs(const std::string& path) {
  for (size_t slash = path.find('/', 1); slash != std::string::npos;
       slash = path.find('/', slash + 1)) {
    const std::string parent = path.substr(0, slash);
    if (path_kind(parent) == path_none) {
      (void)::mkdir(parent.c_str(), 0777);
    }
  }
  if (path_kind(path) == path_none) {
    (void)::mkdir(path.c_str(), 0777);
  }
  return path_kind(path) == path_directory ? 0 : -1;
}

bool can_write_in(const std::string& path) {
  return ::access(path.c_str(), W_OK | X_OK) == 0;
}

int entry_stamp_time(const EntryHeader& h, time_t& t) {
  if (!has_date(h)) {
    return 0;
  }
  const StampFields f = entry_stamp(h);
  struct tm tm;
  std::memset(&tm, 0, sizeof tm);
  tm.tm_sec = f.second;
  tm.tm_min = f.minute;
  tm.tm_hour = f.hour;
  tm.tm_mday = f.day;
  tm.tm_mon = f.month - 1;
  tm.tm_year = f.year;
  tm.tm_isdst = -1;
  errno = 0;
  t = std::mktime(&tm);
  if (t == static_cast<time_t>(-1) && errno != 0) {
    return -1;
  }
  return 1;
}

int stamp_file(const EntryHeader& h, const std::string& path) {
  if (path_kind(path) == path_directory) {
    return 0;
  }
  time_t t = 0;
  const int stamped = entry_stamp_time(h, t);
  if (stamped <= 0) {
    return stamped;
  }
  struct timespec times[2];
  times[0].tv_sec = times[1].tv_sec = t;
  times[0].tv_nsec = times[1].tv_nsec = 0;
  return ::utimensat(AT_FDCWD, path.c_str(), times, 0) == 0 ? 0 : -1;
}
