#include <cstring>
#include <ctime>

#include "platform/local_time.h"

namespace {

// The calendar date and time of `t` seconds since 1970-01-01 with no zone
// (days to civil date after H. Hinnant), for the times the C runtime will
// not convert: those before 1970 and after 3000.
void civil_from_seconds(int64_t t, struct tm* out) {
  int64_t days = t / 86400;
  int64_t secs = t % 86400;
  if (secs < 0) {
    secs += 86400;
    --days;
  }
  const int64_t z = days + 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  const int64_t day = doy - (153 * mp + 2) / 5 + 1;
  const int64_t month = mp < 10 ? mp + 3 : mp - 9;
  const int64_t year = yoe + era * 400 + (month <= 2 ? 1 : 0);
  std::memset(out, 0, sizeof *out);
  out->tm_year = static_cast<int>(year - 1900);
  out->tm_mon = static_cast<int>(month - 1);
  out->tm_mday = static_cast<int>(day);
  out->tm_hour = static_cast<int>(secs / 3600);
  out->tm_min = static_cast<int>(secs / 60 % 60);
  out->tm_sec = static_cast<int>(secs % 60);
}

}  // namespace

void reload_time_zone() { ::_tzset(); }

// Outside the C runtime's range the zone's standard offset applies.
bool local_from_time(int64_t t, struct tm* out) {
  const __time64_t when = t;
  if (::_localtime64_s(out, &when) == 0) {
    return true;
  }
  // The C runtime's seconds west of UTC, as _tzset set them.
  civil_from_seconds(t - _timezone, out);
  return true;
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
