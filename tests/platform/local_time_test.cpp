// Local time both ways, in UTC, across the range the C runtimes convert
// themselves and beyond it (before 1970, after 3000), where the Windows
// build works it out on its own.
#include "platform/local_time.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <ctime>

#include "support/time_zone.h"

namespace {

struct LocalCase {
  const char* label;
  int64_t t;
  int year, month, day, hour, minute, second;  // month 1-12
};

const LocalCase local_cases[] = {
    {"the epoch", 0, 1970, 1, 1, 0, 0, 0},
    {"a second before it", -1, 1969, 12, 31, 23, 59, 59},
    {"1900", -2208988800LL, 1900, 1, 1, 0, 0, 0},
    {"leap day 1960", -310478400LL, 1960, 2, 29, 12, 0, 0},
    {"MS-DOS's first day", 315532800, 1980, 1, 1, 0, 0, 0},
    {"past 2038", 2147483648LL, 2038, 1, 19, 3, 14, 8},
    {"MS-DOS's last second", 4354819199LL, 2107, 12, 31, 23, 59, 59},
    {"after 3000", 32535216000LL, 3001, 1, 1, 0, 0, 0},
};

using PlatformLocalTime = InTimeZone;

TEST_F(PlatformLocalTime, BrokenDownInUtc) {
  for (const LocalCase& c : local_cases) {
    SCOPED_TRACE(c.label);
    const std::optional<struct tm> local = local_from_time(c.t);
    ASSERT_TRUE(local.has_value());
    const struct tm& tm = *local;
    EXPECT_EQ(tm.tm_year + 1900, c.year);
    EXPECT_EQ(tm.tm_mon + 1, c.month);
    EXPECT_EQ(tm.tm_mday, c.day);
    EXPECT_EQ(tm.tm_hour, c.hour);
    EXPECT_EQ(tm.tm_min, c.minute);
    EXPECT_EQ(tm.tm_sec, c.second);
  }
}

// Back again over the whole range: RISC OS stamps run from 1900 to 2248,
// beyond what the C runtime of Windows converts.
TEST_F(PlatformLocalTime, SecondsFromBrokenDownInUtc) {
  for (const LocalCase& c : local_cases) {
    SCOPED_TRACE(c.label);
    struct tm tm;
    std::memset(&tm, 0, sizeof tm);
    tm.tm_year = c.year - 1900;
    tm.tm_mon = c.month - 1;
    tm.tm_mday = c.day;
    tm.tm_hour = c.hour;
    tm.tm_min = c.minute;
    tm.tm_sec = c.second;
    tm.tm_isdst = -1;
    EXPECT_EQ(time_from_local(tm), c.t);
  }
}

}  // namespace
