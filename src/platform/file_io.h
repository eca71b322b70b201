// Files read and written as byte streams: the archive and the files and
// log the extraction writes.
//
// A FileHandle is the system's own (a descriptor or a HANDLE); no_file is
// none. Reads and writes are retried when a signal interrupts them; they
// return the bytes moved, 0 at end of file, -1 on error. Nothing here
// keeps state: the caller owns the handle and closes it.
#pragma once
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <optional>

using FileHandle = intptr_t;
constexpr FileHandle no_file = -1;

// Opens an existing file for reading; no_file on failure.
FileHandle open_for_reading(const char* path);

long long read_some(FileHandle f, void* dst, size_t n);
long long write_some(FileHandle f, const void* src, size_t n);
// Writes all `n` bytes unless a write fails or writes nothing; returns the
// bytes written (n when all went out).
inline size_t write_fully(FileHandle f, const void* src, size_t n) {
  const char* p = static_cast<const char*>(src);
  size_t done = 0;
  while (done < n) {
    const long long put = write_some(f, p + done, n - done);
    if (put <= 0) {
      if (put == 0) {
        errno = EIO;  // nothing written, and the system gave no reason
      }
      break;
    }
    done += static_cast<size_t>(put);
  }
  return done;
}
// Sets the position for the next read; false when it cannot be set.
bool seek_to(FileHandle f, uint64_t offset);
// True when the file's position can be set (not a pipe or a terminal).
bool is_seekable(FileHandle f);
// The file's size, or none when it cannot be had.
std::optional<uint64_t> file_size(FileHandle f);
// Cuts the file to `size` bytes; false when that fails.
bool truncate_file(FileHandle f, uint64_t size);
// False when the close reports that written data were lost.
bool close_file(FileHandle f);
