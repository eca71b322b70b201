/*
 * Local time through the POSIX C library's own conversions.
 */
#include <cerrno>

#include "platform/local_time.h"

void reload_time_zone() { ::tzset(); }

bool local_from_time(int64_t t, struct tm* out) {
  const time_t when = static_cast<time_t>(t);
  return ::localtime_r(&when, out) != nullptr;
}

bool time_from_local(struct tm* tm, int64_t* t) {
  // A result of -1 is also 23:59:59 UTC on 31 December 1969, so errno, cleared first, tells a
  // failure from that second.
  errno = 0;
  const time_t when = std::mktime(tm);
  if (when == static_cast<time_t>(-1) && errno != 0) {
    return false;
  }
  *t = when;
  return true;
}
