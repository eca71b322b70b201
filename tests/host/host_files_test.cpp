// Host file operations (sizes, kinds, directories, stamping), run
// in-process on a scratch directory.
#include "host/host_files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "support/cli_runner.h"
#include "support/output_path.h"
#include "support/linux_only.h"

namespace {

// A fresh directory, removed (with what the test left in it) afterwards.
class Scratch : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = make_scratch_dir("arxtra-host-");
    // A fatal failure here keeps the test body from running. With dir_ empty, at("f") would be
    // "/f", and the tests would work in the root directory.
    ASSERT_FALSE(dir_.empty());
  }
  void TearDown() override { remove_scratch_dir(dir_); }
  std::string at(const std::string& rel) const { return dir_ + "/" + rel; }
  // Mode "wb" empties a file that is already there, so a test can call this again for the same
  // name to start afresh.
  void make_file(const std::string& rel, const std::string& bytes) const {
    FILE* f = std::fopen(at(rel).c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }
  std::string dir_;
};

using HostFileSize = Scratch;

// The size of an open file (the archive's size is read so).
std::optional<uint64_t> size_of(const std::string& path) {
  const FileHandle f = open_for_reading(path.c_str());
  if (f == no_file) {
    return std::nullopt;
  }
  const std::optional<uint64_t> size = file_size(f);
  (void)close_file(f);
  return size;
}

TEST_F(HostFileSize, SizeOfOpenFile) {
  make_file("five", "12345");
  make_file("empty", "");
  EXPECT_EQ(size_of(at("five")), 5u);
  EXPECT_EQ(size_of(at("empty")), 0u);
}

TEST_F(HostFileSize, SizeAbove4GiBDoesNotWrap) {
  const int fd = ::open(at("big").c_str(), O_WRONLY | O_CREAT, 0600);
  ASSERT_GE(fd, 0);
  // Extends the file without writing its 4 GiB, which costs little where sparse files are
  // supported. The size is 2^32 + 1, so a result cut to 32 bits would be 1.
  if (::ftruncate(fd, 0x100000001LL) != 0) {
    ::close(fd);
    GTEST_SKIP() << "no sparse files here";
  }
  ::close(fd);
  EXPECT_EQ(size_of(at("big")), 0x100000001ull);
}

using PathKindTest = Scratch;

TEST_F(PathKindTest, Kinds) {
  make_file("file", "x");
  ASSERT_EQ(::mkdir(at("dir").c_str(), 0777), 0);
  struct Case {
    std::string path;
    PathKind want;
  };
  // "file/x" goes through something that is not a directory, and a name of 5000 characters is
  // beyond the system's limits. Both make the status call fail, and that counts as nothing there.
  std::vector<Case> cases = {
      {at("missing"), PathKind::none},
      {at("file"), PathKind::file},
      {at("dir"), PathKind::directory},
      {at("dir/"), PathKind::directory},
      {at("file/x"), PathKind::none},  // status cannot be read
      {at(std::string(5000, 'a')), PathKind::none},
  };
  // Links are followed, so the kind is that of the target, and a dangling link gives none although
  // its own name is taken. The targets are relative to the directory holding the link.
  if (linux_build) {
    ASSERT_EQ(::symlink("dir", at("to_dir").c_str()), 0);
    ASSERT_EQ(::symlink("file", at("to_file").c_str()), 0);
    ASSERT_EQ(::symlink("nowhere/x", at("dangling").c_str()), 0);
    cases.push_back({at("to_dir"), PathKind::directory});
    cases.push_back({at("to_file"), PathKind::file});
    cases.push_back({at("dangling"), PathKind::none});
    cases.push_back({"/dev/null", PathKind::file});  // anything not a directory
  }
  for (const Case& c : cases) {
    // Cut short so that the path of 5000 characters does not flood the failure message.
    SCOPED_TRACE(c.path.substr(0, 80));
    EXPECT_EQ(path_kind(c.path), c.want);
  }
}

using MakeDir = Scratch;

TEST_F(MakeDir, CreatesOneDirectory) {
  EXPECT_EQ(make_dir(at("d")), 0);
  EXPECT_EQ(path_kind(at("d")), PathKind::directory);
  // The parent must exist already, so this relies on the call for "d" above.
  EXPECT_EQ(make_dir(at("d/e")), 0);
  EXPECT_EQ(path_kind(at("d/e")), PathKind::directory);
}

TEST_F(MakeDir, Failures) {
  make_file("file", "x");
  ASSERT_EQ(::mkdir(at("d").c_str(), 0777), 0);
  std::vector<std::string> paths = {at("d"), at("file"), at("no/parent"),
                                    at("file/x"), at(std::string(5000, 'a'))};
  // mkdir does not follow a link in the last component, so the name counts as taken even though
  // path_kind reports none for it.
  if (have_symlinks) {
    ASSERT_EQ(::symlink("nowhere", at("dangling").c_str()), 0);
    paths.push_back(at("dangling"));
  }
  for (const std::string& path : paths) {
    SCOPED_TRACE(path.substr(0, 80));
    EXPECT_LT(make_dir(path), 0);
  }
  // The failed call for "no/parent" must not have made the parent on the way.
  EXPECT_EQ(path_kind(at("no")), PathKind::none);
}

// Sets TZ for one test and puts the old value back.
class TimeZone {
 public:
  // The old value is copied before setenv, which may overwrite or free the string getenv returned.
  // tzset then makes the C library take up the new zone.
  explicit TimeZone(const char* tz) {
    if (const char* old = std::getenv("TZ")) {
      old_ = old;
      had_ = true;
    }
    ::setenv("TZ", tz, 1);
    ::tzset();
  }
  ~TimeZone() {
    if (had_) {
      ::setenv("TZ", old_.c_str(), 1);
    } else {
      ::unsetenv("TZ");
    }
    ::tzset();
  }

 private:
  std::string old_;
  // Needed beside old_ because a TZ that is set but empty is not the same as no TZ at all.
  bool had_ = false;
};

// Differs from the stamps expected in the table below, so finding it afterwards means the times
// were left alone.
constexpr time_t untouched = 1000000000;  // 2001-09-09 01:46:40 UTC

struct StampCase {
  const char* label;
  const char* tz;
  uint8_t comptype;  // 0x80: RISC OS information
  uint32_t load;
  uint16_t date;  // MS-DOS: year-1980 << 9 | month << 5 | day
  uint16_t time;  // MS-DOS: hour << 11 | minute << 5 | second / 2
  time_t want;    // both times afterwards
};
// Out-of-range fields carry into the next unit: day 0 is 31 December 1993, month 0 is 1 December
// 1993, month 13 is 1 January 1995, and hour 25 is 01:00 on 2 January. 0x601F holds 31 in the
// seconds field, which counts in twos, so it means 62 seconds and gives 12:01:02.
const StampCase stamp_cases[] = {
    // The date-stamped test on the load address.
    {"noon 1 Jan 1994", "UTC", 0x82, 0xFFFFFF46, 0x1C21, 0x6000, 757425600},
    {"lowest stamped load", "UTC", 0x82, 0xFFF00000, 0x1C21, 0x6000, 757425600},
    {"load one below", "UTC", 0x82, 0xFFEFFFFF, 0x1C21, 0x6000, untouched},
    {"RISC OS information, load 0", "UTC", 0x82, 0, 0x1C21, 0x6000, untouched},
    // Without RISC OS information the MS-DOS date is the entry's date.
    {"no RISC OS information", "UTC", 0x02, 0, 0x1C21, 0x6000, 757425600},
    {"no RISC OS information, date word 0", "UTC", 0x02, 0, 0, 0x6000,
     untouched},
    {"no RISC OS information, CET", "CET-1CEST,M3.5.0,M10.5.0/3", 0x02, 0,
     0x1C21, 0x6000, 757422000},
    // Fields out of range are normalised by the conversion.
    {"62 seconds", "UTC", 0x82, 0xFFFFFF46, 0x1C21, 0x601F, 757425662},
    {"day 0", "UTC", 0x82, 0xFFFFFF46, 0x1C20, 0x6000, 757339200},
    {"month 0", "UTC", 0x82, 0xFFFFFF46, 0x1C01, 0x6000, 754747200},
    {"month 13", "UTC", 0x82, 0xFFFFFF46, 0x1DA1, 0x6000, 788961600},
    {"hour 25", "UTC", 0x82, 0xFFFFFF46, 0x1C21, 0xC800, 757472400},
    {"minute 63", "UTC", 0x82, 0xFFFFFF46, 0x1C21, 0x67E0, 757429380},
    // The ends of the MS-DOS range.
    {"1 Jan 1980", "UTC", 0x82, 0xFFFFFF46, 0x0021, 0x0000, 315532800},
    {"31 Dec 2107 23:59:58", "UTC", 0x82, 0xFFFFFF46, 0xFF9F, 0xBF7D, 4354819198},
    // Local time, with daylight saving decided from the date.
    {"winter in CET", "CET-1CEST,M3.5.0,M10.5.0/3", 0x82, 0xFFFFFF46, 0x1C21, 0x6000,
     757422000},
    {"summer in CEST", "CET-1CEST,M3.5.0,M10.5.0/3", 0x82, 0xFFFFFF46, 0x1CE1, 0x6000,
     773056800},
};

using StampFile = Scratch;

TEST_F(StampFile, Cases) {
  // The last MS-DOS date gives 4354819198, which is more than even an unsigned 32-bit value can
  // hold.
  static_assert(sizeof(time_t) >= 8, "dates up to 2107 need a wide time_t");
  for (const StampCase& c : stamp_cases) {
    SCOPED_TRACE(c.label);
    if (std::strcmp(c.tz, "UTC") != 0 &&
        skip_row_unless_linux("POSIX TZ rules with a daylight saving rule")) {
      continue;
    }
    // Must be in place before stamp_file converts the date. It lasts for one row, and its
    // destructor then restores the zone.
    TimeZone tz(c.tz);
    make_file("f", "data");
    // Sets a known time first; a file just written would carry the current time, which could not
    // be compared exactly.
    ASSERT_TRUE(write_times(at("f"), untouched));
    EntryHeader h;
    h.comptype = c.comptype;
    h.load = c.load;
    h.date = c.date;
    h.time = c.time;
    // Leaving the file unstamped is also a success, so the return value does not tell the two
    // apart and the times have to be read back.
    EXPECT_EQ(stamp_file(h, at("f")), 0);
    time_t mtime = 0, atime = 0;
    ASSERT_TRUE(read_times(at("f"), &mtime, &atime));
    EXPECT_EQ(mtime, c.want);
    EXPECT_EQ(atime, c.want);
    EXPECT_EQ(read_file(at("f")), "data");
  }
}

TEST_F(StampFile, DirectoriesNeverStamped) {
  ASSERT_EQ(::mkdir(at("d").c_str(), 0777), 0);
  ASSERT_TRUE(write_times(at("d"), untouched));
  EntryHeader h;
  // A date-stamped load with a valid date, so being a directory is the only thing that can hold
  // the stamp back.
  h.load = 0xFFFDDC46;
  h.date = 0x1C21;
  h.time = 0x6000;
  EXPECT_EQ(stamp_file(h, at("d")), 0);
  time_t mtime = 0, atime = 0;
  ASSERT_TRUE(read_times(at("d"), &mtime, &atime));
  EXPECT_EQ(mtime, untouched);
}

TEST_F(StampFile, NothingThereFailsOnlyWhenStamped) {
  EntryHeader h;
  h.comptype = 0x82;
  h.date = 0x1C21;
  h.time = 0x6000;
  // With the 0x80 bit set the load address decides. This one calls for a stamp, so the missing
  // file is an error; load 0 calls for none, and the same path then gives 0.
  h.load = 0xFFFFFF46;
  EXPECT_EQ(stamp_file(h, at("missing")), -1);
  h.load = 0;
  EXPECT_EQ(stamp_file(h, at("missing")), 0);
}

}  // namespace
