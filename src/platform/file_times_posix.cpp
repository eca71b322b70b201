/*
 * Fills both entries, access then modification, with the same whole second for one utimensat call
 * that follows links.
 */
#include <fcntl.h>
#include <sys/stat.h>

#include "platform/file_times.h"

int set_file_times(const std::string& path, int64_t t) {
  struct timespec times[2];
  times[0].tv_sec = times[1].tv_sec = static_cast<time_t>(t);
  times[0].tv_nsec = times[1].tv_nsec = 0;
  return ::utimensat(AT_FDCWD, path.c_str(), times, 0) == 0 ? 0 : -1;
}
