#include <cerrno>
#include <limits>

#include "platform/local_time.h"

namespace {

// Days from 1970-01-01 to 1 January of `year` (proleptic Gregorian).
int64_t days_to_year(int64_t year) {
  const int64_t y = year - 1;
  return 365 * (year - 1970) + (y / 4 - y / 100 + y / 400) - 477;
}

bool is_leap(int64_t year) {
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// The year of `t` seconds since 1970 (UTC).
int64_t year_of(int64_t t) {
  int64_t days = t / 86400 - (t % 86400 < 0 ? 1 : 0);
  int64_t year = 1970 + days / 366;
  while (days_to_year(year + 1) <= days) {
    ++year;
  }
  while (days_to_year(year) > days) {
    --year;
  }
  return year;
}

}  // namespace

void reload_time_zone() { ::tzset(); }

std::optional<struct tm> local_from_time(int64_t t) {
  struct tm out;
  if (static_cast<int64_t>(static_cast<time_t>(t)) == t) {
    const time_t when = static_cast<time_t>(t);
    if (::localtime_r(&when, &out) == nullptr) {
      return std::nullopt;
    }
    return out;
  }
  // A time_t too narrow for `t` (32 bits): the zone's rules of a year with
  // the same calendar (leap or not, 1 January on the same weekday) inside
  // its range apply, as they do past the last rule change.
  const int64_t year = year_of(t);
  const int64_t first = t > 0 ? 2010 : 1902;
  const int64_t weekday = (days_to_year(year) % 7 + 11) % 7;
  for (int64_t y = first; y < first + 28; ++y) {
    if (is_leap(y) != is_leap(year) ||
        (days_to_year(y) % 7 + 11) % 7 != weekday) {
      continue;
    }
    const int64_t shift = (days_to_year(year) - days_to_year(y)) * 86400;
    const time_t when = static_cast<time_t>(t - shift);
    if (::localtime_r(&when, &out) == nullptr) {
      return std::nullopt;
    }
    const int64_t tm_year = out.tm_year + (year - y);
    if (tm_year > std::numeric_limits<int>::max() ||
        tm_year < std::numeric_limits<int>::min()) {
      return std::nullopt;
    }
    out.tm_year = static_cast<int>(tm_year);
    return out;
  }
  return std::nullopt;
}

std::optional<int64_t> time_from_local(struct tm tm) {
  errno = 0;
  const time_t when = std::mktime(&tm);
  if (when == static_cast<time_t>(-1) && errno != 0) {
    return std::nullopt;
  }
  return when;
}
