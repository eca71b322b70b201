// Preloaded into the program by tests that need a full disk or a signal
// part way through writing a file. On a regular file (descriptors 3 and
// up), write(2):
// - with ARXTRA_FAIL_WRITE_AT=N, writes the bytes before offset N and fails
//   with ENOSPC from offset N on, as a file system that has filled up;
// - with ARXTRA_SIGNAL_AT_WRITE=S:N, writes the bytes before offset N and
//   then raises signal S (once), as a user who interrupts the run there;
// - with ARXTRA_PAUSE_AT_WRITE=N, writes the bytes before offset N and then
//   sleeps for up to 20 seconds (once), so that a test can signal the
//   process from outside while the file stands half written.
// And, as a file system that refuses new names:
// - with ARXTRA_FAIL_CREATE=N, the Nth openat(2) that creates a new file
//   (O_CREAT with O_EXCL, or a file without a name: O_TMPFILE; counted
//   from 1) fails with ENOSPC;
// - with ARXTRA_FAIL_MKDIR set, every mkdirat(2) fails with ENOSPC.
// Without the variables every call passes through unchanged.
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <ctime>

namespace {

using WriteFn = ssize_t (*)(int, const void*, size_t);

WriteFn next_write() {
  static WriteFn fn = reinterpret_cast<WriteFn>(dlsym(RTLD_NEXT, "write"));
  return fn;
}

bool regular_file(int fd) {
  struct stat st;
  return fd >= 3 && fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
}

// Writes no more than up to offset `limit`; true when `fd` stands there.
bool clip(int fd, off_t limit, size_t& count) {
  const off_t at = lseek(fd, 0, SEEK_CUR);
  if (at >= limit) {
    return true;
  }
  if (static_cast<off_t>(count) > limit - at) {
    count = static_cast<size_t>(limit - at);
  }
  return false;
}

}  // namespace

extern "C" ssize_t write(int fd, const void* buf, size_t count) {
  const char* full = std::getenv("ARXTRA_FAIL_WRITE_AT");
  if (full != nullptr && regular_file(fd) &&
      clip(fd, static_cast<off_t>(std::strtoll(full, nullptr, 10)), count)) {
    errno = ENOSPC;
    return -1;
  }
  static bool raised = false;
  const char* sig = std::getenv("ARXTRA_SIGNAL_AT_WRITE");
  if (sig != nullptr && !raised && regular_file(fd)) {
    char* colon = nullptr;
    const int signal_number = static_cast<int>(std::strtol(sig, &colon, 10));
    const off_t limit =
        static_cast<off_t>(std::strtoll(colon + (*colon == ':'), nullptr, 10));
    if (clip(fd, limit, count)) {
      raised = true;
      raise(signal_number);
    }
  }
  static bool paused = false;
  const char* pause = std::getenv("ARXTRA_PAUSE_AT_WRITE");
  if (pause != nullptr && !paused && regular_file(fd) &&
      clip(fd, static_cast<off_t>(std::strtoll(pause, nullptr, 10)), count)) {
    paused = true;
    struct timespec t = {20, 0};
    nanosleep(&t, nullptr);
  }
  return next_write()(fd, buf, count);
}

extern "C" int openat(int dirfd, const char* path, int flags, ...) {
  mode_t mode = 0;
#ifdef O_TMPFILE
  const bool unnamed = (flags & O_TMPFILE) == O_TMPFILE;
#else
  const bool unnamed = false;
#endif
  if ((flags & O_CREAT) != 0 || unnamed) {
    va_list args;
    va_start(args, flags);
    mode = static_cast<mode_t>(va_arg(args, unsigned));
    va_end(args);
  }
  static int creates = 0;
  const char* fail = std::getenv("ARXTRA_FAIL_CREATE");
  if (fail != nullptr &&
      ((flags & (O_CREAT | O_EXCL)) == (O_CREAT | O_EXCL) || unnamed) &&
      ++creates == std::atoi(fail)) {
    errno = ENOSPC;
    return -1;
  }
  using OpenatFn = int (*)(int, const char*, int, ...);
  static OpenatFn next =
      reinterpret_cast<OpenatFn>(dlsym(RTLD_NEXT, "openat"));
  return next(dirfd, path, flags, mode);
}

extern "C" int mkdirat(int dirfd, const char* path, mode_t mode) {
  if (std::getenv("ARXTRA_FAIL_MKDIR") != nullptr) {
    errno = ENOSPC;
    return -1;
  }
  using MkdiratFn = int (*)(int, const char*, mode_t);
  static MkdiratFn next =
      reinterpret_cast<MkdiratFn>(dlsym(RTLD_NEXT, "mkdirat"));
  return next(dirfd, path, mode);
}
