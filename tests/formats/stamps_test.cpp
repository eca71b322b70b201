// MS-DOS stamps, month names and the file-type suffix; RISC OS time
// stamps to calendar time and to local MS-DOS fields.
#include "formats/stamps.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

#include "support/cli_runner.h"
#include "support/time_zone.h"
#include "support/linux_only.h"

namespace {

// 1 Jan 1995 (year field 15) and 15:30 with seconds field 30.
constexpr uint16_t date_1995 = 15 << 9 | 1 << 5 | 1;
// The seconds field counts in steps of two, so 30 here decodes to 60, which no clock shows. The
// first decode case needs such a value to prove that the field is passed on as it is.
constexpr uint16_t time_153060 = 15 << 11 | 30 << 5 | 30;

// Fields of `want` follow the decoded form: months count from 1 and years from 1900, so year field
// 15 is 15 + 80 = 95.
struct StampCase {
  const char* name;
  uint16_t date;
  uint16_t time;
  StampFields want;  // second, minute, hour, day, month, year
};

// Impossible dates must come out undisturbed. With all bits set, the seconds are 31 * 2 = 62, the
// month is 15 and the year is 127 + 80 = 207; with none set, day and month are 0.
const StampCase stamp_cases[] = {
    {"seconds doubled without a range check", date_1995, time_153060,
     {60, 30, 15, 1, 1, 95}},
    {"all zero", 0x0000, 0x0000, {0, 0, 0, 0, 0, 80}},
    {"all ones", 0xFFFF, 0xFFFF, {62, 63, 31, 31, 15, 207}},
    {"year field 25", 25 << 9 | 12 << 5 | 31, 23 << 11 | 59 << 5 | 29,
     {58, 59, 23, 31, 12, 105}},
};

TEST(Stamps, DecodeDosStamp) {
  for (const StampCase& c : stamp_cases) {
    SCOPED_TRACE(c.name);
    EntryHeader h;
    h.date = c.date;
    h.time = c.time;
    const StampFields f = decode_dos_stamp(h);
    EXPECT_EQ(f.second, c.want.second);
    EXPECT_EQ(f.minute, c.want.minute);
    EXPECT_EQ(f.hour, c.want.hour);
    EXPECT_EQ(f.day, c.want.day);
    EXPECT_EQ(f.month, c.want.month);
    EXPECT_EQ(f.year, c.want.year);
  }
}

// The table has 16 names because a month field of four bits can hold 0 to 15; 0 and 13 to 15 are
// no months and give "XXX".
TEST(Stamps, MonthName) {
  const char* const want[] = {"XXX", "Jan", "Feb", "Mar", "Apr", "May",
                              "Jun", "Jul", "Aug", "Sep", "Oct", "Nov",
                              "Dec", "XXX", "XXX", "XXX"};
  for (int m = 0; m < 16; ++m) {
    EXPECT_STREQ(month_name(m), want[m]) << m;
  }
  // A negative number can't index `want`, so the lower bound has its own check.
  EXPECT_STREQ(month_name(-1), "XXX");
}

// `want_result` is 0 when a suffix was appended and -1 when the path was left alone.
struct SuffixCase {
  const char* name;
  uint8_t comptype;
  uint32_t load;
  int want_result;
  const char* want_path;
};

// A load address from fff00000 up carries the type in bits 8 to 19: 0xFFFAB0FF shifted right by 8
// and cut to 12 bits is ab0. The type is written as three lower-case digits, so type 0 gives
// ".000". 0xFFEFFFFF is the last address without a type.
const SuffixCase suffix_cases[] = {
    {"type ffd", 0x82, 0xFFFFFD46, 0, "dir/Text.ffd"},
    {"type 000", 0x82, 0xFFF00000, 0, "dir/Text.000"},
    {"bit 7 clear still typed", 0x02, 0xFFFAB0FF, 0, "dir/Text.ab0"},
    {"load 0", 0x82, 0x00000000, -1, "dir/Text"},
    {"one below fff00000", 0x82, 0xFFEFFFFF, -1, "dir/Text"},
    {"plain load", 0x82, 0x00008000, -1, "dir/Text"},
};

TEST(Stamps, AppendTypeSuffix) {
  for (const SuffixCase& c : suffix_cases) {
    SCOPED_TRACE(c.name);
    EntryHeader h;
    h.comptype = c.comptype;
    h.load = c.load;
    // The suffix is added to this string in place, so each row needs a new one.
    std::string path = "dir/Text";
    EXPECT_EQ(append_type_suffix(h, path), c.want_result);
    EXPECT_EQ(path, c.want_path);
  }
}

// This form also needs `exec`, which is written out when the load address holds no type.
struct HostfsSuffixCase {
  const char* name;
  uint8_t comptype;
  uint32_t load;
  uint32_t exec;
  const char* want_path;
};

// The load address is looked at first: from fff00000 up it gives a type even with bit 7 of
// `comptype` clear. Below that, bit 7 decides between both addresses and nothing, which is why two
// rows with load and exec 0 differ: 0x82 gives ",0-0" and 0x02 gives no suffix.
const HostfsSuffixCase hostfs_suffix_cases[] = {
    // Date-stamped: the type, except text.
    {"type feb", 0x82, 0xFFFFEB46, 0x12345678, "dir/Text,feb"},
    {"type 001 keeps its zeros", 0x82, 0xFFF00100, 0, "dir/Text,001"},
    {"type fff has none", 0x82, 0xFFFFFF46, 0x12345678, "dir/Text"},
    {"bit 7 clear still typed", 0x02, 0xFFFAB0FF, 0, "dir/Text,ab0"},
    // Not date-stamped: load and exec, without leading zeros.
    {"load and exec", 0x82, 0x00008000, 0x0000800C, "dir/Text,8000-800c"},
    {"both 0", 0x82, 0, 0, "dir/Text,0-0"},
    {"one below fff00000", 0x82, 0xFFEFFFFF, 0xFFFFFFFF,
     "dir/Text,ffefffff-ffffffff"},
    // No RISC OS information: nothing.
    {"bit 7 clear", 0x02, 0, 0, "dir/Text"},
    {"bit 7 clear, stray addresses", 0x08, 0x00008000, 0x1234, "dir/Text"},
};

TEST(Stamps, AppendHostfsSuffix) {
  for (const HostfsSuffixCase& c : hostfs_suffix_cases) {
    SCOPED_TRACE(c.name);
    EntryHeader h;
    h.comptype = c.comptype;
    h.load = c.load;
    h.exec = c.exec;
    std::string path = "dir/Text";
    append_hostfs_suffix(h, path);
    EXPECT_EQ(path, c.want_path);
  }
}

// RISC OS time stamps

// Runs in UTC unless a case sets another zone.
class LocalTime : public InTimeZone {};

// The low byte of `load` is the top of a 40-bit count of centiseconds since 1900, and `exec` holds
// the low 32 bits. For the 1970 row, 0x336E996A00 is 220898880000, or 2208988800 seconds, exactly
// the distance from 1900 to 1970, so `want` is 0.
struct CalendarCase {
  const char* name;
  uint32_t load;
  uint32_t exec;
  int64_t want;
};

// Exact to the second, rounded down, over the whole 40-bit range.
const CalendarCase calendar_cases[] = {
    {"1970 epoch", 0x33, 0x6E996A00, 0},
    {"2000, no borrow", 0x49, 0x7947C800, 946684800},
    {"only the low byte of load counts", 0xFFFFFF49, 0x7947C800, 946684800},
    {"1999-12-31 23:59:59", 0x49, 0x7947C79C, 946684799},
    {"2023, a borrow from the high byte", 0x5B, 0x03638E00, 1700000000},
    {"2009", 0x50, 0x2D328408, 1234567890},
    {"centiseconds are dropped", 0x50, 0x2D328408 + 99, 1234567890},
    {"1950 is negative", 0x25, 0x11CB8320, -616865400},
    {"a negative time rounds down", 0x25, 0x11CB8320 - 1, -616865401},
    // Former faults: the 32-bit result wrapped.
    {"1900: the smallest stamp", 0x00, 0x00000000, -2208988800},
    {"2039 after the 32-bit end", 0x66, 0xA79F0200, 2200000000},
    {"2248: the largest stamp", 0xFF, 0xFFFFFFFF, 8786127477},
};

// The row one centisecond before the 1950 time tells rounding down from cutting towards zero: it
// must give -616865401, where plain integer division of the negative count would give -616865400.
TEST(RiscosTime, ToCalendar) {
  for (const CalendarCase& c : calendar_cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(riscos_time_to_calendar(c.load, c.exec), c.want);
  }
}

// Years still count from 1900 here, without the limits of an MS-DOS date: 1900 itself is 0 and
// 2248 is 348.
struct RiscosStampCase {
  const char* name;
  const char* tz;
  uint32_t load;
  uint32_t exec;
  StampFields want;  // second, minute, hour, day, month, year
};

// Seconds are made even, as an MS-DOS field would hold them, so 59 becomes 58. The London and UTC
// summer rows share one stamp and differ by an hour, which shows that the zone is applied.
const RiscosStampCase riscos_stamp_cases[] = {
    {"2000-01-01 00:00:00", "UTC", 0x49, 0x7947C800, {0, 0, 0, 1, 1, 100}},
    {"59 seconds kept as 58", "UTC", 0x49, 0x7947C79C, {58, 59, 23, 31, 12, 99}},
    {"1980-01-01", "UTC", 0x3A, 0xC7524200, {0, 0, 0, 1, 1, 80}},
    {"1970, before any MS-DOS date", "UTC", 0x33, 0x6E996A00,
     {0, 0, 0, 1, 1, 70}},
    {"1950-06-15 08:30:00", "UTC", 0x25, 0x11CB8320, {0, 30, 8, 15, 6, 50}},
    {"1900-01-01", "UTC", 0x00, 0x00000000, {0, 0, 0, 1, 1, 0}},
    {"2039-09-18 23:06:40, after the 32-bit end", "UTC", 0x66, 0xA79F0200,
     {40, 6, 23, 18, 9, 139}},
    {"2248-06-03 06:57:57", "UTC", 0xFF, 0xFFFFFFFF, {56, 57, 6, 3, 6, 348}},
    // Local time decides: summer time in London, not in winter.
    {"London summer: 13:00", "Europe/London", 0x49, 0xD743D700,
     {0, 0, 13, 1, 7, 100}},
    {"UTC summer: 12:00", "UTC", 0x49, 0xD743D700, {0, 0, 12, 1, 7, 100}},
    {"London winter: 12:00", "Europe/London", 0x4A, 0x3605A700,
     {0, 0, 12, 1, 1, 101}},
    {"London 1950 summer: 09:30:00", "Europe/London", 0x25, 0x11CB8320,
     {0, 30, 9, 15, 6, 50}},
};

TEST_F(LocalTime, StampFromRiscosTime) {
  SKIP_UNLESS_LINUX("zoneinfo zone names (TZ=Europe/London)");
  // With an unknown zone name the C library may fall back to UTC, and the London rows would then
  // fail with hours that hide the cause.
  ASSERT_TRUE(file_exists("/usr/share/zoneinfo/Europe/London"))
      << "tzdata is missing";
  for (const RiscosStampCase& c : riscos_stamp_cases) {
    SCOPED_TRACE(c.name);
    // The zone must be set before the conversion, which reads it. Each row sets its own, so rows
    // can be reordered.
    set_tz(c.tz);
    const StampFields f = stamp_from_riscos_time(c.load, c.exec);
    EXPECT_EQ(f.second, c.want.second);
    EXPECT_EQ(f.minute, c.want.minute);
    EXPECT_EQ(f.hour, c.want.hour);
    EXPECT_EQ(f.day, c.want.day);
    EXPECT_EQ(f.month, c.want.month);
    EXPECT_EQ(f.year, c.want.year);
  }
}

// Which fields an entry's date comes from.
TEST_F(LocalTime, EntryStamp) {
  // The two sources disagree on purpose: the MS-DOS fields say 1995 at 15:30, load and exec say
  // midnight on 1 January 2000. Year and hour therefore show which one was used.
  EntryHeader arc;  // ARC format: the MS-DOS fields, whatever load says
  arc.comptype = 0x82;
  arc.date = date_1995;
  arc.time = time_153060;
  arc.load = 0xFFFFFF49;
  arc.exec = 0x7947C800;
  EXPECT_EQ(entry_stamp(arc).year, 95);
  EXPECT_EQ(entry_stamp(arc).hour, 15);
  EntryHeader arcfs = arc;  // ArcFS: the RISC OS time stamp
  // This flag is the only difference from `arc`, so it alone must switch the source; a
  // date-stamped load address is not enough.
  arcfs.dated_by_load_exec = true;
  EXPECT_EQ(entry_stamp(arcfs).year, 100);
  // Hour 0 holds only in UTC, the zone this test gets by setting none.
  EXPECT_EQ(entry_stamp(arcfs).hour, 0);
}

}  // namespace
