// A file being written: an entry's expanded bytes or the settypes log.
//
// OutputFile is the one owner of an output file handle: attach takes over
// one already open (a temporary file just made, standard output's copy),
// write buffers
// (256 KiB), and a failed write sets the error indication, after which
// later bytes are dropped. flush and close
// report whether anything was lost; close is the one place that checks, and
// the destructor closes a file still open.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>

#include "decode/sink.h"
#include "platform/file_io.h"

class OutputFile final : public ByteSink {
 public:
  static constexpr size_t buffer_size = 256 * 1024;

  OutputFile() = default;
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  ~OutputFile();

  // Takes over `f`, open for writing at its start; close closes it.
  void attach(FileHandle f);
  bool is_open() const { return file_ != no_file; }
  FileHandle file() const { return file_; }

  void write(const uint8_t* p, size_t n) override;
  // Writes the buffer out; false once any write has failed.
  bool flush() override;
  // The whole buffer, written out first if it holds anything, so that a
  // block made there is written whole; null once a write has failed or
  // when no file is open.
  uint8_t* room(size_t* n) override;
  void commit(size_t n) override;
  // Flushes and closes; false when anything written was lost. A file that
  // is not open closes successfully.
  bool close();
  // The errno value of the last failure (kept after close until the next
  // attach); 0 when none is known.
  int system_error() const { return system_error_; }

 private:
  void write_all(const uint8_t* p, size_t n);

  FileHandle file_ = no_file;
  bool error_ = false;
  int system_error_ = 0;
  std::unique_ptr<uint8_t[]> buffer_;
  size_t used_ = 0;
};
