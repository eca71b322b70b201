// The buffered archive stream: stdio meanings of end of file and error, the clearing rule of stream_status, push-back, seeks inside
// and outside the buffer, and block reads across the buffer boundary.
#include "formats/byte_stream.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

// A scratch directory removed at the end of the test.
class TempDir {
 public:
  TempDir() {
    const char* tmp = std::getenv("TMPDIR");
    std::string t = std::string(tmp ? tmp : "/tmp") + "/arxtra-stream-XXXXXX";
    std::vector<char> buf(t.begin(), t.end());
    buf.push_back('\0');
    path_ = ::mkdtemp(buf.data()) ? buf.data() : "";
  }
  ~TempDir() {
    for (const std::string& f : made_) {
      ::unlink(f.c_str());
      ::rmdir(f.c_str());
    }
    ::rmdir(path_.c_str());
  }
  std::string file(const std::string& name, const std::string& bytes) {
    const std::string p = path_ + "/" + name;
    const int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    EXPECT_GE(fd, 0);
    EXPECT_EQ(::write(fd, bytes.data(), bytes.size()),
              static_cast<ssize_t>(bytes.size()));
    ::close(fd);
    made_.push_back(p);
    return p;
  }
  std::string dir(const std::string& name) {
    const std::string p = path_ + "/" + name;
    ::mkdir(p.c_str(), 0755);
    made_.push_back(p);
    return p;
  }
  std::string path(const std::string& name) {
    made_.push_back(path_ + "/" + name);
    return path_ + "/" + name;
  }

 private:
  std::string path_;
  std::vector<std::string> made_;
};

// Byte i of the pattern files: differs from its neighbours and repeats
// only every 251 bytes, so a wrong offset shows.
std::string pattern(size_t n) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) {
    s[i] = static_cast<char>(i % 251);
  }
  return s;
}

void overwrite_at(const std::string& path, off_t offset, const std::string& b) {
  const int fd = ::open(path.c_str(), O_WRONLY);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::pwrite(fd, b.data(), b.size(), offset),
            static_cast<ssize_t>(b.size()));
  ::close(fd);
}

constexpr size_t kBuf = ByteStream::buffer_size;

TEST(ByteStream, EndOfFileGives0xFFAndStatusClearsIt) {
  ByteStream s;
  open_memory_stream(s, std::string("\x01\xFF", 2));
  EXPECT_EQ(read_byte(s), 0x01);
  EXPECT_EQ(read_byte(s), 0xFF);  // a real 0xFF
  EXPECT_EQ(stream_status(s), StreamStatus::ready);
  EXPECT_EQ(read_byte(s), 0xFF);  // end of file
  EXPECT_EQ(stream_status(s), StreamStatus::eof);
  EXPECT_EQ(stream_status(s), StreamStatus::ready);  // cleared by the first query
  EXPECT_EQ(read_byte(s), 0xFF);              // still at the end
  EXPECT_EQ(stream_status(s), StreamStatus::eof);
}

TEST(ByteStream, StatusPrefersEndOfFileAndClearsBoth) {
  ByteStream s;
  open_memory_stream(s, "x");
  s.eof = true;
  s.error = true;
  EXPECT_EQ(stream_status(s), StreamStatus::eof);
  EXPECT_EQ(stream_status(s), StreamStatus::ready);
  s.error = true;
  EXPECT_EQ(stream_status(s), StreamStatus::error);
  EXPECT_EQ(stream_status(s), StreamStatus::ready);
}

TEST(ByteStream, LittleEndianNumbersAndMissingBytes) {
  ByteStream s;
  open_memory_stream(s, std::string("\x34\x12\x78\x56\x34\x12\xAB", 7));
  EXPECT_EQ(read_le16(s), 0x1234);
  EXPECT_EQ(read_le32(s), 0x12345678u);
  EXPECT_EQ(stream_status(s), StreamStatus::ready);
  // One byte left: the three missing ones read as 0xFF.
  EXPECT_EQ(read_le32(s), 0xFFFFFFABu);
  EXPECT_EQ(stream_status(s), StreamStatus::eof);
  EXPECT_EQ(read_le16(s), 0xFFFF);
  EXPECT_EQ(stream_status(s), StreamStatus::eof);
}

TEST(ByteStream, PushBackOnMemoryStream) {
  ByteStream s;
  open_memory_stream(s, "abcdef");
  EXPECT_EQ(read_byte(s), 'a');
  unread_byte(s, 'a');
  EXPECT_EQ(stream_position(s), 0u);
  EXPECT_EQ(read_byte(s), 'a');
  EXPECT_EQ(read_byte(s), 'b');
  unread_byte(s, 'X');  // a byte other than the one read
  EXPECT_EQ(read_byte(s), 'X');
  EXPECT_EQ(read_byte(s), 'c');
  // A seek discards the pushed-back byte: position 1 holds 'b' again.
  ASSERT_TRUE(seek_absolute(s, 1));
  EXPECT_EQ(read_byte(s), 'b');
  // Push-back at the end of the data clears the end-of-file indication.
  ASSERT_TRUE(seek_absolute(s, 6));
  EXPECT_EQ(read_byte(s), 0xFF);
  unread_byte(s, 'Z');
  EXPECT_EQ(stream_status(s), StreamStatus::ready);
  EXPECT_EQ(read_byte(s), 'Z');
  EXPECT_EQ(read_byte(s), 0xFF);
  EXPECT_EQ(stream_status(s), StreamStatus::eof);
}

TEST(ByteStream, SeeksOnMemoryStream) {
  ByteStream s;
  open_memory_stream(s, "0123456789");
  ASSERT_TRUE(seek_relative(s, 4));
  EXPECT_EQ(read_byte(s), '4');
  ASSERT_TRUE(seek_relative(s, -3));
  EXPECT_EQ(read_byte(s), '2');
  EXPECT_FALSE(seek_relative(s, -4));  // before the start
  EXPECT_EQ(read_byte(s), '3');        // position unchanged
  // Past the end: the seek succeeds, the next read is end of file; a
  // seek clears that indication and reading goes on at the new place.
  ASSERT_TRUE(seek_relative(s, 100));
  EXPECT_EQ(stream_position(s), 104u);
  EXPECT_EQ(read_byte(s), 0xFF);
  ASSERT_TRUE(seek_absolute(s, 9));
  EXPECT_EQ(stream_status(s), StreamStatus::ready);
  EXPECT_EQ(read_byte(s), '9');
  uint8_t block[4] = {};
  EXPECT_EQ(read_block(s, block, 4), 0u);
  EXPECT_EQ(stream_status(s), StreamStatus::eof);
}

TEST(ByteStream, FileReadsAcrossBuffersAndSeeks) {
  TempDir dir;
  const std::string bytes = pattern(3 * kBuf + 1000);
  const std::string path = dir.file("p", bytes);
  ByteStream s;
  ASSERT_TRUE(open_stream(s, path.c_str()));
  // Byte reads run over the first refill boundary.
  ASSERT_TRUE(seek_absolute(s, kBuf - 2));
  for (size_t i = kBuf - 2; i < kBuf + 2; ++i) {
    ASSERT_EQ(read_byte(s), static_cast<uint8_t>(bytes[i])) << i;
  }
  // Far forward, then back to the start.
  ASSERT_TRUE(seek_relative(s, static_cast<int64_t>(2 * kBuf)));
  EXPECT_EQ(stream_position(s), 3 * kBuf + 2);
  EXPECT_EQ(read_byte(s), static_cast<uint8_t>(bytes[3 * kBuf + 2]));
  ASSERT_TRUE(seek_absolute(s, 0));
  EXPECT_EQ(read_byte(s), 0);
  // The last byte, then end of file.
  ASSERT_TRUE(seek_absolute(s, bytes.size() - 1));
  EXPECT_EQ(read_byte(s), static_cast<uint8_t>(bytes.back()));
  EXPECT_EQ(read_byte(s), 0xFF);
  EXPECT_EQ(stream_status(s), StreamStatus::eof);
  EXPECT_EQ(stream_status(s), StreamStatus::ready);
}

// A seek that stays inside the buffer takes the buffered bytes (the file
// changed behind the stream's back shows that nothing was read again); a
// seek outside it reads the file anew.
TEST(ByteStream, SeekInsideBufferDoesNotReadAgain) {
  TempDir dir;
  const std::string path = dir.file("p", pattern(2 * kBuf));
  ByteStream s;
  ASSERT_TRUE(open_stream(s, path.c_str()));
  EXPECT_EQ(read_byte(s), 0);  // fills the buffer with [0, kBuf)
  overwrite_at(path, 10, "\xEE");
  overwrite_at(path, kBuf + 10, "\xDD");
  ASSERT_TRUE(seek_absolute(s, 10));
  EXPECT_EQ(read_byte(s), 10);  // buffered, not the new 0xEE
  ASSERT_TRUE(seek_relative(s, 100));
  EXPECT_EQ(read_byte(s), 111);
  ASSERT_TRUE(seek_absolute(s, kBuf));  // the buffer's end: still inside
  ASSERT_TRUE(seek_absolute(s, kBuf + 10));
  EXPECT_EQ(read_byte(s), 0xDD);  // outside: read from the file
  ASSERT_TRUE(seek_absolute(s, 10));
  EXPECT_EQ(read_byte(s), 0xEE);  // the old buffer is gone
}

TEST(ByteStream, PushBackOnFileStream) {
  TempDir dir;
  const std::string bytes = pattern(kBuf + 100);
  const std::string path = dir.file("p", bytes);
  ByteStream s;
  ASSERT_TRUE(open_stream(s, path.c_str()));
  // Right after a seek outside the buffer nothing is buffered: the
  // pushed-back byte has a place of its own.
  ASSERT_TRUE(seek_absolute(s, kBuf + 5));
  EXPECT_EQ(read_byte(s), static_cast<uint8_t>(bytes[kBuf + 5]));
  ASSERT_TRUE(seek_absolute(s, kBuf + 50));
  unread_byte(s, 'Q');
  EXPECT_EQ(stream_position(s), kBuf + 49);
  EXPECT_EQ(read_byte(s), 'Q');
  EXPECT_EQ(read_byte(s), static_cast<uint8_t>(bytes[kBuf + 50]));
  // A different byte pushed back inside the buffer, then a seek back to
  // its position: the file's own byte is read.
  ASSERT_TRUE(seek_absolute(s, 20));
  EXPECT_EQ(read_byte(s), 20);
  unread_byte(s, 0xAA);
  EXPECT_EQ(read_byte(s), 0xAA);
  EXPECT_EQ(read_byte(s), 21);
  ASSERT_TRUE(seek_absolute(s, 20));
  EXPECT_EQ(read_byte(s), 20);
  EXPECT_EQ(read_byte(s), 21);
}

TEST(ByteStream, ReadBlockAcrossTheBufferAndDirect) {
  TempDir dir;
  const std::string bytes = pattern(4 * kBuf + 123);
  const std::string path = dir.file("p", bytes);
  ByteStream s;
  ASSERT_TRUE(open_stream(s, path.c_str()));
  ASSERT_EQ(read_byte(s), 0);
  std::vector<uint8_t> got(2 * kBuf);
  auto got_text = [&](size_t n) {
    return std::string(got.begin(), got.begin() + static_cast<long>(n));
  };
  // Inside the first buffer.
  ASSERT_EQ(read_block(s, got.data(), 1000), 1000u);
  EXPECT_EQ(got_text(1000), bytes.substr(1, 1000));
  // Across its end: the rest of the buffer, then a refill.
  ASSERT_EQ(read_block(s, got.data(), kBuf), kBuf);
  EXPECT_EQ(got_text(kBuf), bytes.substr(1001, kBuf));
  size_t pos = 1001 + kBuf;
  EXPECT_EQ(stream_position(s), pos);
  // More than a buffer still wanted once the buffer is empty: the rest
  // goes straight into `got`.
  ASSERT_EQ(read_block(s, got.data(), 2 * kBuf), 2 * kBuf);
  EXPECT_EQ(got_text(2 * kBuf), bytes.substr(pos, 2 * kBuf));
  pos += 2 * kBuf;
  EXPECT_EQ(stream_position(s), pos);
  EXPECT_EQ(read_byte(s), static_cast<uint8_t>(bytes[pos]));
  ++pos;
  // A seek back into what was read directly, then byte reads again.
  ASSERT_TRUE(seek_absolute(s, pos - 300));
  EXPECT_EQ(read_byte(s), static_cast<uint8_t>(bytes[pos - 300]));
  ASSERT_TRUE(seek_absolute(s, pos));
  // A short count at the end of the file.
  const size_t left = bytes.size() - pos;
  ASSERT_EQ(read_block(s, got.data(), got.size()), left);
  EXPECT_EQ(got_text(left), bytes.substr(pos));
  EXPECT_EQ(stream_status(s), StreamStatus::eof);
}

TEST(ByteStream, ReadViewHandsOutBufferedBytes) {
  ByteStream s;
  open_memory_stream(s, "abcdef");
  size_t got = 0;
  const uint8_t* p = read_view(s, 4, &got);
  ASSERT_EQ(got, 4u);
  EXPECT_EQ(std::string(p, p + 4), "abcd");
  p = read_view(s, 100, &got);
  ASSERT_EQ(got, 2u);
  EXPECT_EQ(std::string(p, p + 2), "ef");
  EXPECT_EQ(read_view(s, 100, &got), nullptr);
  EXPECT_EQ(got, 0u);
  EXPECT_EQ(stream_status(s), StreamStatus::eof);
}

// On Linux a directory opens for reading and every read of it fails.
TEST(ByteStream, ReadErrorGives0xFFAndErrorStatus) {
  TempDir dir;
  const std::string path = dir.dir("d");
  ByteStream s;
  ASSERT_TRUE(open_stream(s, path.c_str()));
  EXPECT_EQ(read_byte(s), 0xFF);
  EXPECT_EQ(stream_status(s), StreamStatus::error);
  EXPECT_EQ(stream_status(s), StreamStatus::ready);
  uint8_t block[8];
  EXPECT_EQ(read_block(s, block, sizeof block), 0u);
  EXPECT_EQ(stream_status(s), StreamStatus::error);
  EXPECT_EQ(read_le32(s), 0xFFFFFFFFu);
  EXPECT_EQ(stream_status(s), StreamStatus::error);
}

TEST(ByteStream, OpenFailsForMissingFile) {
  TempDir dir;
  ByteStream s;
  EXPECT_FALSE(open_stream(s, dir.path("missing").c_str()));
}

}  // namespace
