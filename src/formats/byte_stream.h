// Buffered binary input with stdio meanings for end of file and error.
//
// ByteStream reads a file (or, for tests, a block of memory) through one
// 64 KiB buffer, small enough to leave the decoders' tables in the cache:
// read_byte is an inline pop, a refill is one read.
// A failed or short read returns 0xFF from read_byte and sets the stream's
// end-of-file or error indication; stream_status reports it and clears both.
// Seeks that land inside the buffer only move the cursor; others are
// applied at the next read, so a run of seeks costs one system call. One
// byte may be pushed back after any read.
// The record does not allocate after it is opened and closes itself.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/file_io.h"

enum class StreamStatus : int { ready, eof, error };

struct ByteStream {
  static constexpr size_t buffer_size = 64 * 1024;

  ByteStream() = default;
  ByteStream(const ByteStream&) = delete;
  ByteStream& operator=(const ByteStream&) = delete;
  ~ByteStream();

  FileHandle file = no_file;
  bool from_memory = false;
  bool seekable = false;      // the file's position can be set
  bool seek_pending = false;  // end_offset is not yet the file's position
  bool eof = false;
  bool error = false;
  int system_error = 0;  // errno of the last failed read or seek
  // storage[0] is kept free so that a pushed-back byte always has room.
  std::unique_ptr<uint8_t[]> storage;
  uint8_t* next = nullptr;  // next byte to hand out
  uint8_t* end = nullptr;   // one past the last buffered byte
  uint64_t end_offset = 0;  // file offset of the byte at `end`
  uint64_t memory_size = 0;  // bytes in storage when from_memory
  // A pushed-back byte that differs from the one read is written over it;
  // the buffered byte it replaced comes back before any seek or refill,
  // so that a later seek inside the buffer reads the file's own byte.
  uint8_t* pushed_over = nullptr;
  uint8_t pushed_over_byte = 0;
};

// Opens `path` for reading; false (errno set) when it cannot be opened.
bool open_stream(ByteStream& s, const char* path);
// Makes `s` read the given bytes; used by tests and fuzz targets.
void open_memory_stream(ByteStream& s, const std::string& bytes);
// The same for `size` bytes at `bytes`, copied; false when the memory for
// the copy cannot be had.
bool open_memory_stream(ByteStream& s, const uint8_t* bytes, size_t size);
void close_stream(ByteStream& s);

uint8_t refill_and_read(ByteStream& s);

inline uint8_t read_byte(ByteStream& s) {
  if (s.next != s.end) [[likely]] {
    return *s.next++;
  }
  return refill_and_read(s);
}

// Two or four bytes, least significant first. Bytes missing at end of file
// or after an error read as 0xFF, so a truncated length is never small.
uint16_t read_le16(ByteStream& s);
uint32_t read_le32(ByteStream& s);

// Copies up to n bytes into dst; returns how many. A short count means end
// of file or an error, recorded in the indications.
size_t read_block(ByteStream& s, uint8_t* dst, size_t n);

// Hands out up to `max` buffered bytes without copying, refilling first if
// the buffer is empty; `*got` is 0 at end of file or on error. The bytes
// stay valid until the next call on the stream.
const uint8_t* read_view(ByteStream& s, size_t max, size_t* got);

// The buffered bytes from the cursor on, refilling first if the buffer is
// empty, without taking them; `*got` is 0 at end of file or on error.
const uint8_t* peek_view(ByteStream& s, size_t* got);

// Both seeks clear the end-of-file indication, as fseek does; false when
// the position cannot be had (negative, or the file cannot seek).
bool seek_relative(ByteStream& s, int64_t offset);
bool seek_absolute(ByteStream& s, uint64_t offset);

// Pushes `byte` back so that the next read returns it; clears end of file.
// A seek discards the pushed-back byte: the position's own byte is read.
void unread_byte(ByteStream& s, uint8_t byte);

uint64_t stream_position(const ByteStream& s);

// The size of the file the stream reads (or of its bytes in memory); 0
// when it cannot be had.
uint64_t stream_file_size(const ByteStream& s);

// 1 if end of file is indicated, else 2 if an error is, else 0; reporting
// 1 or 2 clears both indications.
inline StreamStatus stream_status(ByteStream& s) {
  if (s.eof) {
    s.eof = s.error = false;
    return StreamStatus::eof;
  }
  if (s.error) {
    s.error = false;
    return StreamStatus::error;
  }
  return StreamStatus::ready;
}
