// MS-DOS stamps, month names and the file-type suffix; RISC OS time
// stamps to calendar time and to local MS-DOS fields.
#include "formats/stamps.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

#include "support/cli_runner.h"
#include "support/time_zone.h"

namespace {

// 1 Jan 1995 (year field 15) and 15:30 with seconds field 30.
constexpr uint16_t date_1995 = 15 << 9 | 1 << 5 | 1;
constexpr uint16_t time_153060 = 15 << 11 | 30 << 5 | 30;

struct StampCase {
  const char* name;
  uint16_t date;
  uint16_t time;
  StampFields want;  // second, minute, hour, day, month, year
};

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

TEST(Stamps, MonthName) {
  const char* const want[] = {"XXX", "Jan", "Feb", "Mar", "Apr", "May",
                              "Jun", "Jul", "Aug", "Sep", "Oct", "Nov",
                              "Dec", "XXX", "XXX", "XXX"};
  for (int m = 0; m < 16; ++m) {
    EXPECT_STREQ(month_name(m), want[m]) << m;
  }
  EXPECT_STREQ(month_name(-1), "XXX");
}

struct SuffixCase {
  const char* name;
  uint8_t comptype;
  uint32_t load;
  int want_result;
  const char* want_path;
};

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
    std::string path = "dir/Text";
    EXPECT_EQ(append_type_suffix(h, path), c.want_result);
    EXPECT_EQ(path, c.want_path);
  }
}

struct HostfsSuffixCase {
  const char* name;
  uint8_t comptype;
  uint32_t load;
  uint32_t exec;
  const char* want_path;
};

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

struct CalendarCase {
  const char* name;
  uint32_t load;
  uint32_t exec;
  int32_t want;
};

const CalendarCase calendar_cases[] = {
    {"1970 epoch", 0x33, 0x6E996A00, 0},
    {"2000, no borrow", 0x49, 0x7947C800, 946684800},
    {"only the low byte of load counts", 0xFFFFFF49, 0x7947C800, 946684800},
    {"1999-12-31 23:59:59", 0x49, 0x7947C79C, 946684799},
    {"2023, borrow and rounded-up multiplier", 0x5B, 0x03638E00, 1700000001},
    {"2009, one second over", 0x50, 0x2D328408, 1234567891},
    {"1950 is negative", 0x25, 0x11CB8320, -616865401},
    {"1900 wraps modulo 2^32", 0x00, 0x00000000, 2085978493},
    {"2039 reads negative", 0x66, 0xA79F0200, -2094967294},
    {"largest stamp wraps", 0xFF, 0xFFFFFFFF, 196192893},
};

TEST(RiscosTime, ToCalendar) {
  for (const CalendarCase& c : calendar_cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(riscos_time_to_calendar(c.load, c.exec), c.want);
  }
}

struct RiscosStampCase {
  const char* name;
  const char* tz;
  uint32_t load;
  uint32_t exec;
  uint16_t date;
  uint16_t time;
};

const RiscosStampCase riscos_stamp_cases[] = {
    {"2000-01-01 00:00:00", "UTC", 0x49, 0x7947C800, 0x2821, 0x0000},
    {"59 seconds stored as 29", "UTC", 0x49, 0x7947C79C, 0x279F, 0xBF7D},
    {"1980-01-01", "UTC", 0x3A, 0xC7524200, 0x0021, 0x0000},
    {"1970: year bits hold -10 mod 128", "UTC", 0x33, 0x6E996A00, 0xEC21,
     0x0000},
    {"1950-06-15 08:29:59", "UTC", 0x25, 0x11CB8320, 0xC4CF, 0x43BD},
    {"2039 wraps to 1903", "UTC", 0x66, 0xA79F0200, 0x670D, 0x84CD},
    {"largest stamp: 1976-03-20 18:01:33", "UTC", 0xFF, 0xFFFFFFFF, 0xF874,
     0x9030},
    // Local time decides: summer time in London, not in winter.
    {"London summer: 13:00", "Europe/London", 0x49, 0xD743D700, 0x28E1,
     0x6800},
    {"UTC summer: 12:00", "UTC", 0x49, 0xD743D700, 0x28E1, 0x6000},
    {"London winter: 12:00", "Europe/London", 0x4A, 0x3605A700, 0x2A21,
     0x6000},
    {"London 1950 summer: 09:29:59", "Europe/London", 0x25, 0x11CB8320,
     0xC4CF, 0x4BBD},
};

TEST_F(LocalTime, StampFromRiscosTime) {
  ASSERT_TRUE(file_exists("/usr/share/zoneinfo/Europe/London"))
      << "tzdata is missing";
  for (const RiscosStampCase& c : riscos_stamp_cases) {
    SCOPED_TRACE(c.name);
    set_tz(c.tz);
    EntryHeader h;
    h.comptype = 0x82;
    h.load = c.load;
    h.exec = c.exec;
    h.crc = 0x1234;
    stamp_from_riscos_time(h);
    EXPECT_EQ(h.date, c.date);
    EXPECT_EQ(h.time, c.time);
    EXPECT_EQ(h.load, c.load);
    EXPECT_EQ(h.exec, c.exec);
    EXPECT_EQ(h.crc, 0x1234);
  }
}

}  // namespace
