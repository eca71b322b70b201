#include "platform/local_time.h"

void reload_time_zone() { ::_tzset(); }

bool local_from_time(int64_t t, struct tm* out) {
  const __time64_t when = t;
  return ::_localtime64_s(out, &when) == 0;
}

// The C runtime's mktime gives -1 for a time before 1970 or after 3000 and
// for one second before 1970 alike: no time here is the latter.
bool time_from_local(struct tm* tm, int64_t* t) {
  const __time64_t when = ::_mktime64(tm);
  if (when == -1) {
    return false;
  }
  *t = when;
  return true;
}
