/*
 * Gives the fuzz targets silent standard streams, scratch directories and in-memory files.
 * Failures here end in an abort through fuzz_fail, not an error return. A MemFile holds one
 * descriptor for life, and its path and contents() reach the same file.
 */
#include "fuzz_support.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>

std::string fuzz_scratch_dir(const char* prefix) {
  const char* tmp = std::getenv("ARXTRA_FUZZ_TMP");
  if (tmp == nullptr) {
    struct stat st;
    tmp = ::stat("/dev/shm", &st) == 0 && S_ISDIR(st.st_mode) ? "/dev/shm" : "/tmp";
  }
  std::string pattern = std::string(tmp) + "/" + prefix + "XXXXXX";
  // mkdtemp replaces the X's in place, so pattern becomes the path returned.
  if (::mkdtemp(pattern.data()) == nullptr) {
    fuzz_fail("mkdtemp");
  }
  return pattern;
}

void fuzz_quiet_stdio() {
  const int null_in = ::open("/dev/null", O_RDONLY);
  const int null_out = ::open("/dev/null", O_WRONLY);
  if (null_in < 0 || null_out < 0 || ::dup2(null_in, 0) < 0 ||
      ::dup2(null_out, 1) < 0) {
    fuzz_fail("cannot point fd 0 and 1 at /dev/null");
  }
  ::close(null_in);
  ::close(null_out);
  ::setenv("TZ", "UTC", 1);
  ::tzset();
}

void fuzz_fail(const char* what, unsigned long long a, unsigned long long b) {
  std::fprintf(stderr, "\nFUZZ CHECK FAILED: %s (%llu, %llu)\n", what, a, b);
  std::abort();
}

MemFile::MemFile() {
  fd_ = ::memfd_create("arxtra-fuzz", 0);
  if (fd_ < 0) {
    fuzz_fail("memfd_create");
  }
  // Resolves only while fd_ stays open in this process.
  path_ = "/proc/self/fd/" + std::to_string(fd_);
}

MemFile::~MemFile() { ::close(fd_); }

std::string MemFile::contents() const {
  struct stat st;
  if (::fstat(fd_, &st) != 0) {
    fuzz_fail("fstat on memfd");
  }
  std::string out(static_cast<size_t>(st.st_size), '\0');
  size_t done = 0;
  while (done < out.size()) {
    // Short reads resume: after 6 of 10 bytes, the next asks for 4 at offset 6.
    const ssize_t r = ::pread(fd_, out.data() + done, out.size() - done,
                              static_cast<off_t>(done));
    // Zero means the file shrank after fstat; accepting it would loop forever.
    if (r <= 0) {
      fuzz_fail("pread on memfd");
    }
    done += static_cast<size_t>(r);
  }
  return out;
}
