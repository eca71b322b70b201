// Preloaded into the program by tests that need a read error part way
// through an archive. With ARXTRA_FAIL_READ_AT=N in the environment,
// read(2) on a non-empty regular file (descriptors 3 and up) delivers the bytes
// before offset N and fails with EIO from offset N on. Without the
// variable every read passes through unchanged.
#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace {

using ReadFn = ssize_t (*)(int, void*, size_t);

ReadFn next_read() {
  static ReadFn fn = reinterpret_cast<ReadFn>(dlsym(RTLD_NEXT, "read"));
  return fn;
}

}  // namespace

extern "C" ssize_t read(int fd, void* buf, size_t count) {
  const char* limit_text = std::getenv("ARXTRA_FAIL_READ_AT");
  struct stat st;
  if (limit_text != nullptr && fd >= 3 && fstat(fd, &st) == 0 &&
      S_ISREG(st.st_mode) && st.st_size > 0) {
    const off_t limit =
        static_cast<off_t>(std::strtoll(limit_text, nullptr, 10));
    const off_t at = lseek(fd, 0, SEEK_CUR);
    if (at >= limit) {
      errno = EIO;
      return -1;
    }
    if (static_cast<off_t>(count) > limit - at) {
      count = static_cast<size_t>(limit - at);
    }
  }
  return next_read()(fd, buf, count);
}
