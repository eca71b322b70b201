/*
 * Keeps a window of the input in storage, from buffer_start to end, and ties it to the file
 * through end_offset, the offset of the byte at end. The reading functions take bytes from next
 * and call fill once the window is empty. Seeks outside the window empty it and set end_offset;
 * for a file, the move itself waits for apply_pending_seek just before the next read. A memory
 * stream keeps all its bytes in the same buffer, so its refill only resets the pointers.
 */
#include "formats/byte_stream.h"

#include <cerrno>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/file_io.h"

namespace {

uint8_t* buffer_start(ByteStream& s) { return s.storage.get() + 1; }

// File offset of the window's first byte: with end_offset 65536 and a full 65536-byte window it is
// 0.
uint64_t buffer_start_offset(const ByteStream& s) {
  return s.end_offset - static_cast<uint64_t>(s.end - (s.storage.get() + 1));
}

// Puts back the buffered byte that a pushed-back byte replaced.
void restore_pushed_over(ByteStream& s) {
  if (s.pushed_over != nullptr) {
    *s.pushed_over = s.pushed_over_byte;
    s.pushed_over = nullptr;
  }
}

// Moves the file to end_offset if a seek is waiting; false (error set) if
// that fails.
bool apply_pending_seek(ByteStream& s) {
  if (!s.seek_pending) {
    return true;
  }
  s.seek_pending = false;
  errno = 0;  // a system that gives no reason leaves none
  if (!seek_to(s.file, s.end_offset)) {
    s.error = true;
    s.system_error = errno;
    return false;
  }
  return true;
}

// Refills an empty buffer. Returns false, with an indication set, when no
// byte could be had.
bool fill(ByteStream& s) {
  // End of file sticks: until stream_status or a seek clears it, further reads fail here without
  // touching the file.
  if (s.eof || !s.storage) {
    s.eof = true;
    return false;
  }
  // This must precede the read, because pushed_over points into the buffer and a late restore
  // would overwrite a fresh byte.
  restore_pushed_over(s);
  uint8_t* start = buffer_start(s);
  if (s.from_memory) {
    const uint64_t size = s.memory_size;
    if (s.end_offset >= size) {
      s.next = s.end = start;
      s.eof = true;
      return false;
    }
    // A seek outside the window left only end_offset, so the cursor is rebuilt from it. Offset 10
    // of 100 bytes gives next at start + 10 and end_offset 100.
    s.next = start + s.end_offset;
    s.end = start + size;
    s.end_offset = size;
    return true;
  }
  s.next = s.end = start;
  if (!apply_pending_seek(s)) {
    return false;
  }
  errno = 0;
  const long long got = read_some(s.file, start, ByteStream::buffer_size);
  if (got <= 0) {
    (got == 0 ? s.eof : s.error) = true;
    if (got < 0) {
      s.system_error = errno;
    }
    return false;
  }
  s.end = start + got;
  s.end_offset += static_cast<uint64_t>(got);
  return true;
}

}  // namespace

ByteStream::~ByteStream() { close_stream(*this); }

bool open_stream(ByteStream& s, const char* path) {
  close_stream(s);
  const FileHandle f = open_for_reading(path);
  if (f == no_file) {
    return false;
  }
  s.file = f;
  s.seekable = is_seekable(f);
  s.storage.reset(new uint8_t[ByteStream::buffer_size + 1]);
  s.next = s.end = buffer_start(s);
  return true;
}

void open_memory_stream(ByteStream& s, const std::string& bytes) {
  if (!open_memory_stream(s, reinterpret_cast<const uint8_t*>(bytes.data()),
                          bytes.size())) {
    std::abort();
  }
}

bool open_memory_stream(ByteStream& s, const uint8_t* bytes, size_t size) {
  close_stream(s);
  // The extra byte is the push-back slot; it also makes an empty input own storage, which tells it
  // from a closed stream.
  s.storage.reset(new (std::nothrow) uint8_t[size + 1]);
  if (s.storage == nullptr) {
    return false;
  }
  s.from_memory = true;
  s.memory_size = size;
  // An empty input may come with a null pointer, which memcpy must not be given.
  if (size != 0) {
    std::memcpy(buffer_start(s), bytes, size);
  }
  s.next = buffer_start(s);
  s.end = s.next + size;
  s.end_offset = size;
  return true;
}

void close_stream(ByteStream& s) {
  if (s.file != no_file) {
    (void)close_file(s.file);
  }
  s.file = no_file;
  s.from_memory = false;
  s.seekable = s.seek_pending = false;
  s.eof = s.error = false;
  s.storage.reset();
  s.next = s.end = nullptr;
  s.end_offset = 0;
  s.memory_size = 0;
  s.pushed_over = nullptr;
}

// 0xFF is also a valid data byte, so only the indications tell a failure from data.
uint8_t refill_and_read(ByteStream& s) {
  if (!fill(s)) {
    return 0xFF;
  }
  return *s.next++;
}

uint16_t read_le16(ByteStream& s) {
  // Two statements fix the order of the reads; operands of one expression could be evaluated
  // either way round.
  uint16_t lo = read_byte(s);
  uint16_t hi = read_byte(s);
  return static_cast<uint16_t>(lo | hi << 8);
}

// With only the bytes 34 12 left, the result is 0xFFFF1234 and end of file is indicated.
uint32_t read_le32(ByteStream& s) {
  uint32_t v = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    v |= static_cast<uint32_t>(read_byte(s)) << shift;
  }
  return v;
}

size_t read_block(ByteStream& s, uint8_t* dst, size_t n) {
  size_t done = 0;
  while (done < n) {
    size_t avail = static_cast<size_t>(s.end - s.next);
    if (avail > 0) {
      size_t take = std::min(avail, n - done);
      std::memcpy(dst + done, s.next, take);
      s.next += take;
      done += take;
      continue;
    }
    // The direct read below does not go through fill, so the sticky end of file is tested here for
    // both paths.
    if (s.eof || !s.storage) {
      s.eof = true;
      break;
    }
    if (!s.from_memory && n - done >= ByteStream::buffer_size) {
      // Large reads go straight to the caller's memory.
      if (!apply_pending_seek(s)) {
        break;
      }
      errno = 0;
      const long long got = read_some(s.file, dst + done, n - done);
      if (got <= 0) {
        (got == 0 ? s.eof : s.error) = true;
        if (got < 0) {
          s.system_error = errno;
        }
    if (got < 0) {
      s.system_error = errno;
    }
        break;
      }
      // The bytes bypassed the buffer, so the window is emptied at the new end_offset; otherwise
      // stream_position would count stale bytes as unread.
      s.next = s.end = buffer_start(s);
      s.end_offset += static_cast<uint64_t>(got);
      done += static_cast<size_t>(got);
      continue;
    }
    if (!fill(s)) {
      break;
    }
  }
  return done;
}

const uint8_t* read_view(ByteStream& s, size_t max, size_t* got) {
  *got = 0;
  if (s.next == s.end && !fill(s)) {
    return nullptr;
  }
  const uint8_t* p = s.next;
  size_t take = std::min(max, static_cast<size_t>(s.end - s.next));
  s.next += take;
  *got = take;
  return p;
}

const uint8_t* peek_view(ByteStream& s, size_t* got) {
  *got = 0;
  if (s.next == s.end && !fill(s)) {
    return nullptr;
  }
  *got = static_cast<size_t>(s.end - s.next);
  return s.next;
}

// With end_offset 65536 and 100 bytes unread the position is 65436. While a seek is pending the
// window is empty, so the answer is already the target.
uint64_t stream_position(const ByteStream& s) {
  return s.end_offset - static_cast<uint64_t>(s.end - s.next);
}

uint64_t stream_file_size(const ByteStream& s) {
  if (s.from_memory) {
    return s.memory_size;
  }
  return file_size(s.file).value_or(0);
}

bool seek_relative(ByteStream& s, int64_t offset) {
  const uint64_t pos = stream_position(s);
  if (offset < 0 && static_cast<uint64_t>(-offset) > pos) {
    return false;
  }
  // A negative offset works through unsigned wrap-around: position 100 and offset -30 give 70.
  return seek_absolute(s, pos + static_cast<uint64_t>(offset));
}

bool seek_absolute(ByteStream& s, uint64_t offset) {
  if (!s.storage) {
    return false;
  }
  restore_pushed_over(s);
  const uint64_t start = buffer_start_offset(s);
  // The window's end counts as inside: next then equals end, and the following read refills from
  // where the file already stands.
  if (offset >= start && offset <= s.end_offset) {
    s.next = buffer_start(s) + (offset - start);
    s.eof = false;
    return true;
  }
  if (!s.from_memory) {
    if (!s.seekable || offset > static_cast<uint64_t>(INT64_MAX)) {
      return false;
    }
    s.seek_pending = true;
  }
  // Nothing checks the target against the input's size; a memory stream sought past its end
  // reports end of file at the next read.
  s.next = s.end = buffer_start(s);
  s.end_offset = offset;
  s.eof = false;
  return true;
}

void unread_byte(ByteStream& s, uint8_t byte) {
  if (!s.storage) {
    return;
  }
  if (s.next == s.storage.get()) {
    return;  // a second push-back in a row is not supported
  }
  restore_pushed_over(s);
  --s.next;
  // The spare slot before the buffer holds no byte of the file, so a push-back into it leaves
  // nothing to restore.
  if (s.next != s.storage.get() && *s.next != byte) {
    s.pushed_over = s.next;
    s.pushed_over_byte = *s.next;
  }
  *s.next = byte;
  s.eof = false;
}
