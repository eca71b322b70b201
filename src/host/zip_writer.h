// Writing a Zip archive into an open file, one entry after another:
// local headers patched in place once an entry's sizes and CRC are known
// (no data descriptors), then the central directory and the end records,
// with Zip64 records where a size, an offset or the number of entries
// needs them.
//
// An entry with RISC OS information is "made by" RISC OS (13) and carries
// the extra field 0x4341 ("ARC0", load, exec, attributes, a zero word);
// one with a time carries the extended timestamp 0x5455 (modification
// time, seconds since 1970) beside its MS-DOS date and time. Names are
// written as given: bytes with '/' between directories, no UTF-8 flag.
//
// A file's bytes are deflated (raw deflate, zlib) unless storing them is
// smaller. Up to hold_limit bytes are held in memory and the choice is
// exact; past that the entry is deflated as it streams, and stored
// instead when its first hold_limit bytes do not shrink. Memory stays
// bounded by hold_limit and the output buffer, whatever the entry's size;
// the central directory grows by one record per entry.
//
// Any failed write fails the writer for good: every later call returns
// false and finish writes nothing more. The caller owns the file (open
// for writing, seekable, empty) and closes it after finish.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "decode/sink.h"
#include "platform/file_io.h"

// One entry as the writer records it.
struct ZipMember {
  // Its path, '/' between directories; a directory's without the final
  // '/' (the writer adds it).
  std::string name;
  bool riscos = false;  // load, exec and attr hold RISC OS information
  uint32_t load = 0;
  uint32_t exec = 0;
  uint32_t attr = 0;
  // MS-DOS date and time words; both 0 when the entry has no date.
  uint16_t dos_date = 0;
  uint16_t dos_time = 0;
  bool has_time = false;  // `time` holds its modification time
  int64_t time = 0;       // seconds since 1970
  // A file's expected size; from 0xFFFFFFFF up its local header carries
  // Zip64 sizes. A file that grows past 0xFFFFFFFF bytes without such a
  // hint cannot be finished.
  uint64_t size_hint = 0;
};

// The MS-DOS date and time words of a local time (years since 1900,
// months 1-12); 1980-01-01 00:00:00 for a time before 1980, 2107-12-31
// 23:59:58 for one after 2107.
void dos_date_time(int year, int month, int day, int hour, int minute,
                   int second, uint16_t& date, uint16_t& time);

class ZipWriter final : public ByteSink {
 public:
  static constexpr size_t hold_limit = 4 * 1024 * 1024;
  static constexpr size_t buffer_size = 256 * 1024;

  // `level` is zlib's (1-9; 0 stores every file).
  explicit ZipWriter(FileHandle f, int level = 6);
  ZipWriter(const ZipWriter&) = delete;
  ZipWriter& operator=(const ZipWriter&) = delete;
  ~ZipWriter();

  bool add_directory(const ZipMember& e);
  // Starts a file entry; its bytes follow through write().
  bool begin_file(const ZipMember& e);
  void write(const uint8_t* p, size_t n) override;
  // True while no write has failed.
  bool flush() override;
  // Completes the file begun: its data, header sizes and CRC.
  bool finish_file();
  // Leaves the file begun out, as if it had never been begun.
  bool drop_file();
  // Writes the central directory and the end records; nothing may be
  // added afterwards.
  bool finish();

  bool failed() const { return failed_; }
  uint64_t entry_count() const { return count_; }

 private:
  struct Deflater;

  void put(const void* p, size_t n);
  bool flush_buffer();
  bool patch(uint64_t offset, const std::string& bytes);
  void write_local_header(const ZipMember& e, bool directory, bool zip64);
  void add_central(const ZipMember& e, bool directory, uint16_t method,
                   uint32_t crc, uint64_t compressed, uint64_t size,
                   uint64_t offset);
  void stream_held();
  bool write_held_stored();

  FileHandle file_;
  int level_;
  bool failed_ = false;
  bool finished_ = false;
  std::unique_ptr<uint8_t[]> buffer_;
  size_t used_ = 0;
  uint64_t pos_ = 0;  // bytes written, the buffered ones included
  uint64_t count_ = 0;
  std::string central_;

  // The file entry begun, if any.
  bool in_file_ = false;
  ZipMember entry_;
  bool local_zip64_ = false;
  uint64_t header_offset_ = 0;
  uint64_t data_offset_ = 0;
  uint32_t crc_ = 0;
  uint64_t size_ = 0;
  std::string held_;  // bytes not yet deflated or stored
  bool streaming_ = false;  // deflating as the bytes come
  bool storing_ = false;    // storing as the bytes come
  std::unique_ptr<Deflater> deflater_;
};
