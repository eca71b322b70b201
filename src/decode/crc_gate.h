// CRC gate and output budget: every expanded byte of an entry passes here.
//
// arm_gate(origlen, check) zeroes the CRC register and sets both budgets;
// bytes past a budget are dropped silently, so the CRC and the sink cover
// exactly the first origlen bytes a decoder produces. The check is the
// archive kind's: a CRC-16 (ARC, ArcFS), a CRC-32 (Zip), or only the
// length (Squash, PackDir: no CRC), where the CRC budget counts one byte
// more than origlen, so that a stream that runs long is seen. Budgets never wrap: a block
// call equals n byte calls, however many bytes are offered. finish_entry is
// the one end-of-entry check that turns the stream states and the CRC into
// a result. The caller owns the gate (it lives in the decoder record).
#pragma once
#include <cassert>
#include <cstddef>
#include <cstdint>

#include "decode/sink.h"
#include "formats/byte_stream.h"
#include "formats/entry.h"

enum class [[nodiscard]] DecodeResult : int {
  ok = 0,
  read_error = 1,
  write_error = 2,
  crc_mismatch = 3,
  length_mismatch = 4,  // ended early or ran long (no CRC)
};

enum class CheckKind : uint8_t { crc16, crc32, length };

struct CrcGate {
  CheckKind check = CheckKind::crc16;
  uint32_t reg = 0;
  int64_t crc_budget = 0;  // bytes the CRC still takes; never below 0
  int64_t out_budget = 0;  // bytes the sink still takes; never below 0
};

void arm_gate(CrcGate& g, uint64_t origlen, CheckKind check = CheckKind::crc16);
void crc_update(CrcGate& g, uint8_t byte);
void crc_update_block(CrcGate& g, const uint8_t* p, size_t n);
void output_byte(CrcGate& g, ByteSink& out, uint8_t byte);
void output_block(CrcGate& g, ByteSink& out, const uint8_t* p, size_t n);
// For n bytes made in the sink's own room: how many of them the output
// budget takes (counted down), for the caller to commit.
size_t output_taken(CrcGate& g, size_t n);
// True when neither budget would take another byte (out null: test mode).
inline bool budgets_spent(const CrcGate& g, const ByteSink* out) {
  return g.crc_budget <= 0 && (out == nullptr || g.out_budget <= 0);
}

// Both gates at once; `out` is null in test mode.
inline void emit_block(CrcGate& g, const uint8_t* p, size_t n, ByteSink* out) {
  crc_update_block(g, p, n);
  if (out != nullptr) {
    output_block(g, *out, p, n);
  }
}
inline void emit_byte(CrcGate& g, uint8_t b, ByteSink* out) {
  crc_update(g, b);
  if (out != nullptr) {
    output_byte(g, *out, b);
  }
}

// The end-of-entry check, in this order: a read error (`kept` is the
// status that stopped the reading early, StreamStatus::ready if none, or the
// archive's own indication), then a failed write (the sink is flushed
// first), then the CRC (or the length); a set `force_crc_failure` makes a
// sound entry fail its check.
DecodeResult finish_entry(CrcGate& g, const EntryHeader& h, ByteStream& archive,
                          ByteSink* out, StreamStatus kept,
                          bool force_crc_failure = false);

// Collects expanded bytes into blocks for the gates.
class BlockBuffer {
 public:
  BlockBuffer(CrcGate& gate, ByteSink* out) : gate_(gate), out_(out) {}
  BlockBuffer(const BlockBuffer&) = delete;
  BlockBuffer& operator=(const BlockBuffer&) = delete;

  void put(uint8_t byte) {
    if (used_ == capacity) {
      flush();
    }
    buf_[used_++] = byte;
  }
  void flush() {
    if (used_ != 0) {
      emit_block(gate_, buf_, used_, out_);
      used_ = 0;
    }
  }
  bool spent() const { return budgets_spent(gate_, out_); }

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
  void advance(size_t n) {
    assert(n <= slack && used_ + n <= capacity);
    used_ += n;
  }

 private:
  static constexpr size_t capacity = 64 * 1024;
  CrcGate& gate_;
  ByteSink* out_;
  size_t used_ = 0;
  uint8_t buf_[capacity];
};
