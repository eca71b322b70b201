// CRC gate and output sink: every expanded byte of an entry passes here.
//
// set_entry_budget(origlen) arms both budgets; bytes past a budget are
// dropped silently, so the CRC and the file cover exactly the first origlen
// bytes a decoder produces. Budgets never wrap: a block call equals n byte
// calls, however many bytes are offered. finish_entry is the one
// end-of-entry check that turns stream states and the CRC into a result.
// Single instance: the register and budgets live in crc_gate.cpp.
#pragma once
#include <cstddef>
#include <cstdint>

#include "decode/crc16.h"
#include "formats/byte_stream.h"
#include "formats/entry.h"
#include "run/messages.h"

enum [[nodiscard]] DecodeResult : int {
  decode_ok = 0,
  decode_read_error = 1,
  decode_write_error = 2,
  decode_crc_mismatch = 3,
};


void set_entry_budget(uint32_t origlen);
void crc_reset();
uint16_t crc_register();
void crc_update(uint8_t byte);
void crc_update_block(const uint8_t* p, size_t n);
void output_byte(OutStream& out, uint8_t byte);
void output_block(OutStream& out, const uint8_t* p, size_t n);
// True when neither gate would take another byte (out null: test mode).
bool budgets_spent(const OutStream* out);

// Both gates at once; `out` is null in test mode.
inline void emit_block(const uint8_t* p, size_t n, OutStream* out) {
  crc_update_block(p, n);
  if (out != nullptr) {
    output_block(*out, p, n);
  }
}

// The end-of-entry check. `kept` is the status that stopped the reading
// early (stream_ready if none); a set `force_crc_failure` makes a sound
// entry fail its CRC check. Prints the status text on success unless quiet.
DecodeResult finish_entry(const EntryHeader& h, ByteStream& archive,
                          OutStream* out, StreamStatus kept, StatusText text,
                          bool force_crc_failure = false);

// Collects expanded bytes into blocks for the gates.
class Sink {
 public:
  explicit Sink(OutStream* out) : out_(out) {}
  Sink(const Sink&) = delete;
  Sink& operator=(const Sink&) = delete;

  void put(uint8_t byte) {
    if (used_ == capacity) {
      flush();
    }
    buf_[used_++] = byte;
  }
  void flush() {
    if (used_ != 0) {
      emit_block(buf_, used_, out_);
      used_ = 0;
    }
  }

  // Direct filling: room() flushes when fewer than `slack` bytes are left
  // and returns where the next byte goes; up to `slack` bytes may be
  // written there before advance(n) keeps the first n of them.
  static constexpr size_t slack = 512;
  uint8_t* room() {
    if (used_ > capacity - slack) {
      flush();
    }
    return buf_ + used_;
  }
  void advance(size_t n) { used_ += n; }

 private:
  static constexpr size_t capacity = 64 * 1024;
  OutStream* out_;
  size_t used_ = 0;
  uint8_t buf_[capacity];
};
