/*
 * Passes each operation to the matching system call on the descriptor held in the FileHandle. A
 * read or write is repeated only when a signal stopped it before any byte moved. A short count is
 * returned as it is, so a caller that needs every byte written has to loop, as write_fully does.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/file_io.h"

namespace {
int fd_of(FileHandle f) { return static_cast<int>(f); }
}  // namespace

FileHandle open_for_reading(const char* path) {
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  return fd < 0 ? no_file : fd;
}

long long read_some(FileHandle f, void* dst, size_t n) {
  for (;;) {
    const ssize_t got = ::read(fd_of(f), dst, n);
    if (got >= 0 || errno != EINTR) {
      return got;
    }
  }
}

long long write_some(FileHandle f, const void* src, size_t n) {
  for (;;) {
    const ssize_t put = ::write(fd_of(f), src, n);
    if (put >= 0 || errno != EINTR) {
      return put;
    }
  }
}

bool seek_to(FileHandle f, uint64_t offset) {
  return ::lseek(fd_of(f), static_cast<off_t>(offset), SEEK_SET) >= 0;
}

// Moving by 0 from the current position changes nothing, yet fails on a pipe or socket.
bool is_seekable(FileHandle f) { return ::lseek(fd_of(f), 0, SEEK_CUR) >= 0; }

std::optional<uint64_t> file_size(FileHandle f) {
  struct stat st;
  if (f == no_file || ::fstat(fd_of(f), &st) != 0) {
    return std::nullopt;
  }
  return static_cast<uint64_t>(st.st_size);
}

bool truncate_file(FileHandle f, uint64_t size) {
  return ::ftruncate(fd_of(f), static_cast<off_t>(size)) == 0;
}

bool close_file(FileHandle f) { return ::close(fd_of(f)) == 0; }
