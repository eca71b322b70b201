// The Zip writer, read back by Python's zipfile: names, methods (deflated
// unless stored is smaller, held or streamed), the RISC OS and timestamp
// extra fields, the host each entry names, dropped entries, Zip64 end
// records for 65,536 entries and Zip64 local sizes, write failures.
#include "host/zip_writer.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/cli_runner.h"
#include "support/linux_only.h"
#include "support/zip_check.h"

namespace {

// The empty string stands for failure. mkstemp fills in the X's within t itself and creates the
// file, so only the name is needed and the descriptor is closed at once; the caller removes the
// file.
std::string scratch_file() {
  const char* tmp = std::getenv("TMPDIR");
  std::string t = std::string(tmp ? tmp : "/tmp") + "/arxtra-zip-XXXXXX";
  const int fd = ::mkstemp(t.data());
  if (fd < 0) {
    return {};
  }
  ::close(fd);
  return t;
}

// A file made for writing, as the writer's caller makes one (the tests
// that use it run on Linux alone).
FileHandle create_for_writing(const char* path) {
#ifdef _WIN32
  (void)path;
  return no_file;
#else
  // O_TRUNC lets the empty file scratch_file has already made be opened again by name, and O_CREAT
  // is there for a path that does not exist yet.
  return ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
#endif
}

// Repeatable noise: the same seed gives the same bytes. The 32-bit product wraps, and the cast
// keeps bits 23 to 30, since the low bits of such a generator repeat after few steps. Deflate
// cannot shrink the result, which is what makes the writer choose to store it.
std::string random_bytes(size_t n, uint32_t seed) {
  std::string s(n, '\0');
  for (char& c : s) {
    seed = seed * 1103515245u + 12345u;
    c = static_cast<char>(seed >> 23);
  }
  return s;
}

// Whole lines are added until there are at least n bytes, then the excess is cut. For 5000, 107
// lines of 47 bytes make 5029, and the last 29 bytes go.
std::string text_bytes(size_t n) {
  std::string s;
  while (s.size() < n) {
    s += "REM a line of BASIC that repeats, as text does\n";
  }
  s.resize(n);
  return s;
}

// Eight lower-case digits with leading zeros, the form of the crc= field in the zipfile lines; no
// bytes at all give 00000000.
std::string crc_hex(const std::string& bytes) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%08lx",
                crc32(0, reinterpret_cast<const Bytef*>(bytes.data()),
                      static_cast<uInt>(bytes.size())));
  return buf;
}

// One step of a test archive. For a directory only the entry is used: the loop in write_and_read
// moves on before it looks at bytes or drop.
struct File {
  ZipMember entry;
  std::string bytes;
  bool directory = false;
  bool drop = false;  // begun, written, then left out
};

// Writes the files in order; the zipfile lines, or one error line.
std::vector<std::string> write_and_read(const std::vector<File>& files,
                                        int level = 6) {
  const std::string path = scratch_file();
  if (path.empty()) {
    return {"error: mkstemp"};
  }
  const FileHandle f = create_for_writing(path.c_str());
  bool ok = f != no_file;
  {
    // The inner block ends the writer's life before the file is closed. The handle stays the
    // caller's to close.
    ZipWriter z(f, level);
    for (const File& file : files) {
      if (file.directory) {
        ok = ok && z.add_directory(file.entry);
        continue;
      }
      // After a first failure the && skips each later begin, finish and drop, and the result is
      // the single line "error: writer".
      ok = ok && z.begin_file(file.entry);
      // In pieces of odd sizes, as a decoder hands them over.
      for (size_t at = 0; at < file.bytes.size(); at += 70001) {
        // The last piece is whatever remains: 150,000 bytes go as 70,001, 70,001 and 9,998. An
        // empty file gets no write call.
        const size_t n = std::min<size_t>(70001, file.bytes.size() - at);
        z.write(reinterpret_cast<const uint8_t*>(file.bytes.data()) + at, n);
      }
      ok = ok && (file.drop ? z.drop_file() : z.finish_file());
    }
    ok = ok && z.finish();
  }
  // close_file stands first so that it runs even after a failure, and its own error counts too.
  ok = close_file(f) && ok;
  std::vector<std::string> lines =
      ok ? zipfile_lines(path) : std::vector<std::string>{"error: writer"};
  std::remove(path.c_str());
  return lines;
}

ZipMember riscos_entry(const std::string& name, uint32_t load, uint32_t exec,
                      uint32_t attr) {
  ZipMember e;
  e.name = name;
  e.riscos = true;
  e.load = load;
  e.exec = exec;
  e.attr = attr;
  // The year counts from 1900, so 124 is 2024. DOS time has two-second steps: 11 seconds read back
  // as 10 in the date, while the time field below keeps the odd second.
  dos_date_time(124, 5, 6, 7, 8, 11, e.dos_date, e.dos_time);
  e.has_time = true;
  e.time = 1714979291;  // 2024-05-06 07:08:11 UTC
  return e;
}

TEST(ZipWriter, EntriesReadBackByZipfile) {
  SKIP_UNLESS_LINUX("Python's zipfile run from the tests");
  const std::string text = text_bytes(5000);
  const std::string noise = random_bytes(3000, 7);
  ZipMember plain;
  // With neither riscos nor has_time set, this entry must come back with no extra fields, sys=3
  // and an all-zero DOS date.
  plain.name = "notes";
  const std::vector<File> files = {
      {.entry = riscos_entry("App", 0xFFFDDC12, 0x34567890, 0x13),
       .directory = true},
      {.entry = riscos_entry("App/!Run", 0xFFFFEB12, 0x34567890, 0x33),
       .bytes = text},
      {.entry = riscos_entry("App/Data", 0xFFFFFD12, 0x34567890, 0x03),
       .bytes = noise},
      {.entry = riscos_entry("App/Code", 0x00008000, 0x00008040, 0x0B),
       .bytes = ""},
      {.entry = riscos_entry("App/\xE9t\xE9.txt", 0xFFFFFF12, 0x34567890, 0x03),
       .bytes = "x"},
      {.entry = plain, .bytes = text},
  };
  // The time is 0x663881DB, written low byte first.
  const std::string stamp = "db813866";  // 0x5455: flags 1, 1714979291
  // In x4341 the load, exec and attr words also stand low byte first: 0xFFFDDC12 is 12dcfdff.
  // Attributes 0x33 give mode 666, while 0x03 and 0x0B give 644. Noise, the empty file and the
  // single byte are stored (m=0) because deflating them saves nothing.
  const std::vector<std::string> expected = {
      "App/ sys=13 m=0 date=2024-05-06 07:08:10 mode=40755 x5455=01" + stamp +
          " x4341=41524330" "12dcfdff" "90785634" "13000000" "00000000 "
          "size=0 crc=00000000",
      "App/!Run sys=13 m=8 date=2024-05-06 07:08:10 mode=100666 x5455=01" +
          stamp + " x4341=41524330" "12ebffff" "90785634" "33000000" "00000000 "
          "size=5000 crc=" + crc_hex(text),
      "App/Data sys=13 m=0 date=2024-05-06 07:08:10 mode=100644 x5455=01" +
          stamp + " x4341=41524330" "12fdffff" "90785634" "03000000" "00000000 "
          "size=3000 crc=" + crc_hex(noise),
      "App/Code sys=13 m=0 date=2024-05-06 07:08:10 mode=100644 x5455=01" +
          stamp + " x4341=41524330" "00800000" "40800000" "0b000000" "00000000 "
          "size=0 crc=00000000",
      "App/\\xe9t\\xe9.txt sys=13 m=0 date=2024-05-06 07:08:10 mode=100644 "
      "x5455=01" + stamp + " x4341=41524330" "12ffffff" "90785634" "03000000"
      "00000000 size=1 crc=" + crc_hex("x"),
      "notes sys=3 m=8 date=1980-00-00 00:00:00 mode=100644 size=5000 crc=" +
          crc_hex(text),
      "entries=6",
  };
  EXPECT_EQ(write_and_read(files), expected);
}

TEST(ZipWriter, LargeFilesStreamDeflatedOrStored) {
  SKIP_UNLESS_LINUX("Python's zipfile run from the tests");
  // Both sizes pass hold_limit, the noise by a single byte, so the choice between deflating and
  // storing is tested beyond what the writer holds.
  const std::string text = text_bytes(ZipWriter::hold_limit * 2 + 12345);
  const std::string noise = random_bytes(ZipWriter::hold_limit + 1, 3);
  ZipMember a, b;
  a.name = "text";
  b.name = "noise";
  const std::vector<std::string> lines =
      write_and_read({{.entry = a, .bytes = text}, {.entry = b, .bytes = noise}});
  // Two entries and the closing count. An error would be one line alone, so this must stop the
  // test before lines[1] is read.
  ASSERT_EQ(lines.size(), 3u) << lines[0];
  EXPECT_NE(lines[0].find(" m=8 "), std::string::npos) << lines[0];
  EXPECT_NE(lines[0].find("crc=" + crc_hex(text)), std::string::npos);
  EXPECT_NE(lines[1].find(" m=0 "), std::string::npos) << lines[1];
  EXPECT_NE(lines[1].find("crc=" + crc_hex(noise)), std::string::npos);
  // Level 0 stores everything.
  const std::vector<std::string> stored = write_and_read({{.entry = a, .bytes = text}}, 0);
  ASSERT_EQ(stored.size(), 2u) << stored[0];
  EXPECT_NE(stored[0].find(" m=0 "), std::string::npos) << stored[0];
}

TEST(ZipWriter, DroppedFilesLeaveNothing) {
  SKIP_UNLESS_LINUX("Python's zipfile run from the tests");
  ZipMember a, b, c;
  a.name = "a";
  b.name = "b";
  c.name = "c";
  // One dropped file is three times hold_limit and the next only five bytes, so dropping is tried
  // both past the limit and below it.
  const std::string big = text_bytes(ZipWriter::hold_limit * 3);
  const std::vector<std::string> lines = write_and_read({
      {.entry = a, .bytes = "first"},
      {.entry = b, .bytes = big, .drop = true},
      {.entry = b, .bytes = "small", .drop = true},
      {.entry = c, .bytes = "last"},
  });
  ASSERT_EQ(lines.size(), 3u) << lines[0];
  EXPECT_EQ(lines[0].substr(0, 2), "a ");
  EXPECT_EQ(lines[1].substr(0, 2), "c ");
  EXPECT_NE(lines[1].find("crc=" + crc_hex("last")), std::string::npos);
}

TEST(ZipWriter, Zip64ForManyEntriesAndLargeHints) {
  SKIP_UNLESS_LINUX("Python's zipfile run from the tests");
  std::vector<File> files;
  // 65,536 is one more than the 16-bit count in the ordinary end record can hold.
  for (int i = 0; i < 65536; ++i) {
    File f;
    char name[32];
    std::snprintf(name, sizeof name, "d%d/f%d", i / 1000, i);
    f.entry.name = name;
    // Skips "d", the directory's digits and "/", leaving the file's own name as its content: for
    // "d0/f5" that is 1 + 2 = 3 characters, leaving "f5".
    f.bytes = name + std::to_string(i / 1000).size() + 2;
    files.push_back(f);
  }
  // One past the largest 32-bit size. It is only a hint: two bytes are written, and size=2 is
  // expected below.
  files[5].entry.size_hint = 0x100000000ull;  // Zip64 sizes in its local header
  const std::vector<std::string> lines = write_and_read(files);
  ASSERT_EQ(lines.size(), 65537u) << lines[0];
  EXPECT_EQ(lines.back(), "entries=65536");
  EXPECT_EQ(lines[5], "d0/f5 sys=3 m=0 date=1980-00-00 00:00:00 mode=100644 size=2 crc=" +
                          crc_hex("f5"));
  EXPECT_EQ(lines[65535].substr(0, 10), "d65/f65535");
}

TEST(ZipWriter, WriteFailureFailsTheWriter) {
  SKIP_UNLESS_LINUX("/dev/full");
  const FileHandle f = create_for_writing("/dev/full");
  ASSERT_NE(f, no_file);
  ZipWriter z(f);
  ZipMember e;
  e.name = "a";
  // /dev/full refuses every write with "no space". Twice the buffer's size of bytes that do not
  // compress cannot all wait in the buffer, so the error must show by finish_file, and from then
  // on the writer refuses further calls.
  const std::string big = random_bytes(ZipWriter::buffer_size * 2, 1);
  EXPECT_TRUE(z.begin_file(e));
  z.write(reinterpret_cast<const uint8_t*>(big.data()), big.size());
  EXPECT_FALSE(z.finish_file());
  EXPECT_TRUE(z.failed());
  EXPECT_FALSE(z.begin_file(e));
  EXPECT_FALSE(z.finish());
  (void)close_file(f);
}

TEST(ZipWriter, DosDateTime) {
  uint16_t d, t;
  dos_date_time(124, 5, 6, 7, 8, 11, d, t);
  EXPECT_EQ(d, ((124 - 80) << 9) | (5 << 5) | 6);
  EXPECT_EQ(t, (7 << 11) | (8 << 5) | 5);
  // 1979 lies before the DOS range, so the result is its first moment, 1980-01-01 00:00:00.
  dos_date_time(79, 12, 31, 23, 59, 59, d, t);
  EXPECT_EQ(d, (1 << 5) | 1);
  EXPECT_EQ(t, 0);
  // Year 2200 is beyond the seven-bit year, so the result is the last moment that fits: 1980 + 127
  // = 2107, 31 December, 23:59:58.
  dos_date_time(300, 1, 1, 0, 0, 0, d, t);
  EXPECT_EQ(d, (127 << 9) | (12 << 5) | 31);
  EXPECT_EQ(t, (23 << 11) | (59 << 5) | 29);
}

}  // namespace
