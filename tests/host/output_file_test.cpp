// Output files: bytes and blocks reach the file in order across the
// buffer, a write error is kept and reported by flush and close, and an
// open that fails leaves nothing open.
#include "host/output_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "support/cli_runner.h"
#include "support/output_path.h"

namespace {

std::string scratch_dir() {
  const char* tmp = std::getenv("TMPDIR");
  std::string t = std::string(tmp ? tmp : "/tmp") + "/arxtra-out-XXXXXX";
  return ::mkdtemp(t.data()) != nullptr ? t : std::string();
}

void put(OutputFile& f, char c) {
  const uint8_t b = static_cast<uint8_t>(c);
  f.write(&b, 1);
}

TEST(OutputFile, WritesBytesAndBlocksInOrder) {
  const std::string dir = scratch_dir();
  ASSERT_FALSE(dir.empty());
  const std::string path = dir + "/out";
  std::string big(OutputFile::buffer_size + 17, '\0');
  for (size_t i = 0; i < big.size(); ++i) {
    big[i] = static_cast<char>(i % 251);
  }
  OutputFile f;
  ASSERT_TRUE(open_output_path(f, path));
  EXPECT_TRUE(f.is_open());
  put(f, 'A');
  f.write(reinterpret_cast<const uint8_t*>(big.data()), big.size());
  for (char c : {'x', 'y', 'z'}) {
    put(f, c);
  }
  EXPECT_TRUE(f.flush());
  EXPECT_TRUE(f.close());
  EXPECT_FALSE(f.is_open());
  EXPECT_TRUE(read_file(path) == "A" + big + "xyz");
  ::unlink(path.c_str());
  ::rmdir(dir.c_str());
}

TEST(OutputFile, WriteErrorIsKeptAndReportedByFlushAndClose) {
  OutputFile f;
  ASSERT_TRUE(open_output_path(f, "/dev/full"));
  put(f, 'a');
  EXPECT_FALSE(f.flush());
  EXPECT_FALSE(f.flush()) << "a failed file stays failed";
  put(f, 'b');
  EXPECT_FALSE(f.close());
}

TEST(OutputFile, OpenFailsInMissingDirectory) {
  const std::string dir = scratch_dir();
  ASSERT_FALSE(dir.empty());
  OutputFile f;
  EXPECT_FALSE(open_output_path(f, dir + "/nodir/out"));
  EXPECT_FALSE(f.is_open());
  EXPECT_TRUE(f.close());  // closing nothing loses nothing
  ::rmdir(dir.c_str());
}

}  // namespace
