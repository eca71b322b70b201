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

// Seconds since 1970-01-01 of a calendar date and time with no zone (the
// inverse of civil_from_seconds); the fields are normalised on the way.
int64_t seconds_from_civil(const struct tm& tm) {
  int64_t year = tm.tm_year + int64_t{1900};
  int64_t month = tm.tm_mon;  // 0-based, may be out of range
  year += month >= 0 ? month / 12 : (month - 11) / 12;
  month = ((month % 12) + 12) % 12 + 1;
  const int64_t y = month <= 2 ? year - 1 : year;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  const int64_t mp = month > 2 ? month - 3 : month + 9;
  const int64_t doy = (153 * mp + 2) / 5 + tm.tm_mday - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  const int64_t days = era * 146097 + doe - 719468;
  return days * 86400 + tm.tm_hour * int64_t{3600} + tm.tm_min * int64_t{60} +
         tm.tm_sec;
}

}  // namespace

void reload_time_zone() { ::_tzset(); }

// Outside the C runtime's range the zone's standard offset applies.
std::optional<struct tm> local_from_time(int64_t t) {
  struct tm out;
  const __time64_t when = t;
  if (::_localtime64_s(&out, &when) == 0) {
    return out;
  }
  // The C runtime's seconds west of UTC, as _tzset set them.
  civil_from_seconds(t - _timezone, &out);
  return out;
}

// The C runtime's mktime gives -1 for a time before 1970 or after 3000 (and
// for one second before 1970, which no time here is): there, as in
// local_from_time, the zone's standard offset applies.
std::optional<int64_t> time_from_local(struct tm tm) {
  struct tm copy = tm;
  const __time64_t when = ::_mktime64(&copy);
  if (when != -1) {
    return when;
  }
  return seconds_from_civil(tm) + _timezone;
}
