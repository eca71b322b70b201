// The ArcFS catalogue reader: loading, the entries it hands out, where it
// leaves the stream, and the RISC OS time stamp conversions; then ArcFS
// archives walked by the whole program, damaged ones included, and the
// real ARC-format archives re-laid as ArcFS catalogues.
#include "formats/arcfs_reader.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "formats/byte_stream.h"
#include "run/options.h"
#include "support/archive_builder.h"
#include "support/cli_runner.h"
#include "support/encoders.h"

namespace {

// 2000-01-01 00:00:00 UTC as a RISC OS time stamp: MS-DOS date 0x2821,
// time 0x0000 in UTC.
constexpr uint32_t load_2000 = 0xFFFFFF49;
constexpr uint32_t exec_2000 = 0x7947C800;

ArcfsEntry file(const std::string& name, const std::string& data) {
  ArcfsEntry e;
  e.name = name;
  e.data = data;
  e.load = load_2000;
  e.exec = exec_2000;
  return e;
}

ArcfsEntry deleted(ArcfsEntry e) {
  e.object_type = 1;
  return e;
}

std::string describe(const EntryHeader& h) {
  char text[200];
  std::snprintf(text, sizeof text,
                "%02x '%s' complen=%u origlen=%u crc=%04x load=%08x exec=%08x "
                "attr=%x date=%04x time=%04x",
                h.comptype, h.name, h.complen, h.origlen, h.crc, h.load,
                h.exec, h.attr, h.date, h.time);
  return text;
}

const char* const end_text =
    "00 '' complen=0 origlen=0 crc=0000 load=00000000 exec=00000000 attr=0 "
    "date=0000 time=0000";

// Each test starts with a fresh reader, UTC and -C set (ArcFS names must
// never be lowercased).
class ArcfsReaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_arcfs_reader();
    saved_tz_ = std::getenv("TZ") ? std::getenv("TZ") : "";
    had_tz_ = std::getenv("TZ") != nullptr;
    set_tz("UTC");
    mutable_run_options().lowercase = 1;
  }
  void TearDown() override {
    reset_arcfs_reader();
    mutable_run_options() = RunOptions{};
    if (had_tz_) {
      ::setenv("TZ", saved_tz_.c_str(), 1);
    } else {
      ::unsetenv("TZ");
    }
    ::tzset();
  }
  static void set_tz(const char* tz) {
    ::setenv("TZ", tz, 1);
    ::tzset();
  }
  // The stream stands just after the magic, as the driver leaves it.
  void open(const std::string& archive) {
    open_memory_stream(stream_, archive);
    for (int i = 0; i < 8; ++i) {
      (void)read_byte(stream_);
    }
  }
  std::string next() { return describe(*read_arcfs_entry(stream_)); }

  ByteStream stream_;
  std::string saved_tz_;
  bool had_tz_ = false;
};

// ---------------------------------------------------------------------------
// Loading the catalogue

struct CatalogueCase {
  const char* name;
  std::vector<ArcfsEntry> entries;
  ArcfsLayout layout;
  std::vector<std::string> want;  // headers before the end
  std::string want_out;           // standard output of the whole walk
};

ArcfsEntry directory_fields() {
  ArcfsEntry e = arcfs_directory("Docs");
  e.load = 0xFFFDDC49;
  e.exec = exec_2000;
  e.attr = 0x13;
  e.crc = 0x1234;
  e.origlen = 7;
  e.complen = 9;
  e.maxbits = 5;
  return e;
}

ArcfsEntry end_with_directory_bit() {
  ArcfsEntry e = arcfs_end_of_directory();
  e.name = "Stale";
  e.load = load_2000;
  e.exec = exec_2000;
  e.origlen = 4;
  e.complen = 4;
  e.info = 0x80000010;
  return e;
}

ArcfsEntry typed(uint8_t object_type, ArcfsEntry e) {
  e.object_type = object_type;
  return e;
}

const char* const one_text =
    "82 'One' complen=5 origlen=5 crc=34d2 load=ffffff49 exec=7947c800 attr=3 "
    "date=2821 time=0000";
const char* const two_text =
    "82 'Two' complen=6 origlen=6 crc=33ef load=ffffff49 exec=7947c800 attr=3 "
    "date=2821 time=0000";
const char* const three_text =
    "82 'Three' complen=3 origlen=3 crc=9738 load=ffffff49 exec=7947c800 "
    "attr=3 date=2821 time=0000";

const CatalogueCase catalogue_cases[] = {
    // Catalogue length.
    {"three entries", {file("One", "hello"), file("Two", "world!"),
                       file("Three", "abc")}, {},
     {one_text, two_text, three_text}, ""},
    {"length 0", {file("One", "hello")}, {.catalogue_length = 0}, {}, ""},
    {"length 35", {file("One", "hello")}, {.catalogue_length = 35}, {}, ""},
    {"length 100 reads two, ignores 28 bytes",
     {file("One", "hello"), file("Two", "world!"), file("Three", "abc")},
     {.catalogue_length = 100}, {one_text, two_text}, ""},
    {"length 107 reads two",
     {file("One", "hello"), file("Two", "world!"), file("Three", "abc")},
     {.catalogue_length = 107}, {one_text, two_text}, ""},

    // Deleted entries leave no trace.
    {"all deleted", {deleted(file("One", "hello")), deleted(file("Two", "x"))},
     {}, {}, ""},
    {"deleted between",
     {file("One", "hello"), deleted(file("Gone", "zz")), file("Three", "abc")},
     {}, {one_text, three_text}, ""},
    {"deleted directory", {deleted(arcfs_directory("Gone")),
                           file("One", "hello")}, {}, {one_text}, ""},

    // Version and format.
    {"version 0", {file("One", "hello")}, {.version = 0}, {one_text}, ""},
    {"version 40", {file("One", "hello")}, {.version = 40}, {one_text}, ""},
    {"version 41", {file("One", "hello")}, {.version = 41}, {},
     "Archive created by a newer version of ArcFS (0.41)\n"},
    {"version 260", {file("One", "hello")}, {.version = 260}, {},
     "Archive created by a newer version of ArcFS (2.60)\n"},
    {"version 0xFFFFFFFF is above 40", {file("One", "hello")},
     {.version = 0xFFFFFFFF}, {},
     "Archive created by a newer version of ArcFS (42949672.95)\n"},
    {"format 1", {file("One", "hello")}, {.format = 1}, {},
     "Archive format 1 not understood\n"},
    {"format 0xFFFFFFFF", {file("One", "hello")}, {.format = 0xFFFFFFFF}, {},
     "Archive format -1 not understood\n"},

    // Kinds of entry.
    {"directory keeps its fields, load becomes fffddcff",
     {directory_fields()}, {},
     {"02 'Docs' complen=9 origlen=7 crc=1234 load=fffddcff exec=7947c800 "
      "attr=13 date=2821 time=0000"}, ""},
    {"directory bit on any object type",
     {typed(0xFF, [] {
        ArcfsEntry e = file("Dir", "");
        e.directory = true;
        return e;
      }())}, {},
     {"02 'Dir' complen=0 origlen=0 crc=0000 load=fffddcff exec=7947c800 "
      "attr=3 date=2821 time=0000"}, ""},
    {"end of directory is all zero, bit 31 or not",
     {file("One", "hello"), end_with_directory_bit(), file("Two", "world!")},
     {}, {one_text, end_text, two_text}, ""},
    {"object types kept as read",
     {typed(0x02, file("Plain", "abc")), typed(0x83, file("Pack", "abc")),
      typed(0xFF, file("Comp", "abc")), typed(0x05, file("Odd", "abc"))}, {},
     {"02 'Plain' complen=3 origlen=3 crc=9738 load=ffffff49 exec=7947c800 "
      "attr=3 date=2821 time=0000",
      "83 'Pack' complen=3 origlen=3 crc=9738 load=ffffff49 exec=7947c800 "
      "attr=3 date=2821 time=0000",
      "ff 'Comp' complen=3 origlen=3 crc=9738 load=ffffff49 exec=7947c800 "
      "attr=3 date=2821 time=0000",
      "05 'Odd' complen=3 origlen=3 crc=9738 load=ffffff49 exec=7947c800 "
      "attr=3 date=2821 time=0000"}, ""},

    // Names: backslash to underscore, '/' to '.', out-of-range bytes end
    // the name, eleven bytes at most, case kept even with -C.
    {"names",
     {file("a\\b", ""), file("c\x7f" "d", ""), file("ReadMe/txt", ""),
      file("UPPER case", ""), file("ElevenChars", ""), file("x\xA0y", ""),
      file(" sp\x01z", "")}, {},
     {"82 'a_b' complen=0 origlen=0 crc=0000 load=ffffff49 exec=7947c800 "
      "attr=3 date=2821 time=0000",
      "82 'c' complen=0 origlen=0 crc=0000 load=ffffff49 exec=7947c800 "
      "attr=3 date=2821 time=0000",
      "82 'ReadMe.txt' complen=0 origlen=0 crc=0000 load=ffffff49 "
      "exec=7947c800 attr=3 date=2821 time=0000",
      "82 'UPPER case' complen=0 origlen=0 crc=0000 load=ffffff49 "
      "exec=7947c800 attr=3 date=2821 time=0000",
      "82 'ElevenChars' complen=0 origlen=0 crc=0000 load=ffffff49 "
      "exec=7947c800 attr=3 date=2821 time=0000",
      "82 'x' complen=0 origlen=0 crc=0000 load=ffffff49 exec=7947c800 "
      "attr=3 date=2821 time=0000",
      "82 ' sp' complen=0 origlen=0 crc=0000 load=ffffff49 exec=7947c800 "
      "attr=3 date=2821 time=0000"}, ""},

    // The attribute word: attributes, code width, CRC.
    {"attribute word split", {[] {
       ArcfsEntry e = file("Attr", "abc");
       e.attr = 3;
       e.maxbits = 12;
       e.crc = 0xBEEF;
       return e;
     }()}, {},
     {"82 'Attr' complen=3 origlen=3 crc=beef load=ffffff49 exec=7947c800 "
      "attr=3 date=2821 time=0000"}, ""},
    {"lengths as read", {[] {
       ArcfsEntry e = file("Lens", "abc");
       e.origlen = 0x12345678;
       e.complen = 0x9ABCDEF0;
       e.attr = 0xFF;
       return e;
     }()}, {},
     {"82 'Lens' complen=2596069104 origlen=305419896 crc=9738 load=ffffff49 "
      "exec=7947c800 attr=ff date=2821 time=0000"}, ""},
};

TEST_F(ArcfsReaderTest, LoadsTheCatalogue) {
  for (const CatalogueCase& c : catalogue_cases) {
    SCOPED_TRACE(c.name);
    reset_arcfs_reader();
    open(build_arcfs(c.entries, c.layout));
    testing::internal::CaptureStdout();
    std::vector<std::string> got;
    for (size_t i = 0; i < c.want.size() + 3; ++i) {
      got.push_back(next());
    }
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.want_out);
    std::vector<std::string> want = c.want;
    want.resize(c.want.size() + 3, end_text);
    EXPECT_EQ(got, want);
  }
}

TEST_F(ArcfsReaderTest, ReadsAtMost32768EntriesDeletedOnesCounted) {
  std::vector<ArcfsEntry> entries;
  for (int i = 0; i < 32770; ++i) {
    ArcfsEntry e = file(std::string("n").append(std::to_string(i)), "");
    entries.push_back(i == 0 ? deleted(e) : e);
  }
  open(build_arcfs(entries));
  std::string last;
  int count = 0;
  for (;;) {
    const EntryHeader* h = read_arcfs_entry(stream_);
    if (h->comptype == 0) {
      break;
    }
    ++count;
    last = h->name;
  }
  EXPECT_EQ(count, 32767);
  EXPECT_EQ(last, "n32767");
}

// A catalogue that announces far more entries than the file holds: the
// entries past the end are built from what the reads return (0xFF bytes),
// which makes nameless directories, and the count still stops at 32,768.
TEST_F(ArcfsReaderTest, CatalogueCutShortByTheEndOfTheFile) {
  open(build_arcfs({file("One", ""), file("Two", "")},
                   {.catalogue_length = 0xFFFFFFFF}));
  testing::internal::CaptureStdout();
  std::vector<std::string> got;
  for (int i = 0; i < 32768 + 2; ++i) {
    got.push_back(next());
  }
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(got[0],
            "82 'One' complen=0 origlen=0 crc=0000 load=ffffff49 "
            "exec=7947c800 attr=3 date=2821 time=0000");
  EXPECT_EQ(got[1],
            "82 'Two' complen=0 origlen=0 crc=0000 load=ffffff49 "
            "exec=7947c800 attr=3 date=2821 time=0000");
  const std::string phantom =
      "02 '' complen=4294967295 origlen=4294967295 crc=ffff load=fffddcff "
      "exec=ffffffff attr=ff date=f874 time=9030";
  EXPECT_EQ(got[2], phantom);
  EXPECT_EQ(got[32767], phantom);
  EXPECT_EQ(got[32768], end_text);
  EXPECT_EQ(got[32769], end_text);
}

// ---------------------------------------------------------------------------
// Handing out entries

TEST_F(ArcfsReaderTest, PositionsTheStreamAndSetsTheCodeWidth) {
  ArcfsEntry one = file("One", "hello");
  ArcfsEntry dir = arcfs_directory("Dir");
  dir.maxbits = 9;
  ArcfsEntry two = file("Two", "xyz");
  two.maxbits = 12;
  ArcfsEntry end = arcfs_end_of_directory();
  end.maxbits = 7;
  // Catalogue of four entries: data from 96 + 144 = 240.
  open(build_arcfs({one, dir, two, end}));
  EXPECT_EQ(stream_position(stream_), 8u);

  EXPECT_EQ(std::string(read_arcfs_entry(stream_)->name), "One");
  EXPECT_EQ(stream_position(stream_), 240u);
  EXPECT_EQ(arcfs_maxbits(), 0);
  EXPECT_EQ(read_byte(stream_), 'h');
  EXPECT_EQ(read_byte(stream_), 'e');

  EXPECT_EQ(std::string(read_arcfs_entry(stream_)->name), "Dir");
  EXPECT_EQ(stream_position(stream_), 242u) << "a directory is not positioned";
  EXPECT_EQ(arcfs_maxbits(), 9);

  EXPECT_EQ(std::string(read_arcfs_entry(stream_)->name), "Two");
  EXPECT_EQ(stream_position(stream_), 245u);
  EXPECT_EQ(arcfs_maxbits(), 12);
  EXPECT_EQ(read_byte(stream_), 'x');

  EXPECT_EQ(describe(*read_arcfs_entry(stream_)), end_text);
  EXPECT_EQ(stream_position(stream_), 0u) << "end of directory goes to 0";
  EXPECT_EQ(arcfs_maxbits(), 7);

  EXPECT_EQ(describe(*read_arcfs_entry(stream_)), end_text);
  EXPECT_EQ(stream_position(stream_), 0u);
}

TEST_F(ArcfsReaderTest, DataPositionIsModulo2To32) {
  // Data start 0xFFFFFF00 and offset 0x184 add up to 132 modulo 2^32: the
  // data right after a one-entry catalogue.
  const std::string archive =
      build_arcfs({file("One", "hello")}, {.data_start = 0xFFFFFF00});
  ASSERT_EQ(archive.substr(96 + 32, 4), std::string("\x84\x01\0\0", 4));
  open(archive);
  EXPECT_EQ(std::string(read_arcfs_entry(stream_)->name), "One");
  EXPECT_EQ(stream_position(stream_), 132u);
  EXPECT_EQ(read_byte(stream_), 'h');
}

// On a stream that cannot seek backwards, positioning fails: the message,
// an end header, and the cursor stays, so each later call tries again.
TEST_F(ArcfsReaderTest, CannotSeekKeepsTheCursor) {
  ArcfsEntry far = file("Far", "abc");
  far.info = 0x00100000;  // 240 + 1 MiB: far past the bytes buffered
  const std::string archive =
      build_arcfs({arcfs_directory("Dir"), far, file("Two", "xyz")});
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  ASSERT_EQ(::write(fds[1], archive.data(), archive.size()),
            static_cast<ssize_t>(archive.size()));
  ::close(fds[1]);
  ASSERT_TRUE(open_stream(stream_,
                          ("/proc/self/fd/" + std::to_string(fds[0])).c_str()));
  ::close(fds[0]);
  for (int i = 0; i < 8; ++i) {
    (void)read_byte(stream_);
  }
  testing::internal::CaptureStdout();
  const std::string dir = next();
  const std::string first = next();
  const std::string second = next();
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Cannot seek compressed data in this file\n"
            "Cannot seek compressed data in this file\n");
  EXPECT_EQ(dir.substr(0, 8), "02 'Dir'");
  EXPECT_EQ(first, end_text);
  EXPECT_EQ(second, end_text);
}

// ---------------------------------------------------------------------------
// RISC OS time stamps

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

struct StampCase {
  const char* name;
  const char* tz;
  uint32_t load;
  uint32_t exec;
  uint16_t date;
  uint16_t time;
};

const StampCase stamp_cases[] = {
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

TEST_F(ArcfsReaderTest, StampFromRiscosTime) {
  ASSERT_TRUE(file_exists("/usr/share/zoneinfo/Europe/London"))
      << "tzdata is missing";
  for (const StampCase& c : stamp_cases) {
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
