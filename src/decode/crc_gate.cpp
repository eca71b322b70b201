/*
 * Meters an entry's expanded bytes into a running checksum and a sink, then turns the outcome into
 * a verdict. The checksum and the output count down separate budgets held in CrcGate, so one can
 * be fed without the other. arm_gate has to run before an entry's first byte, because the register
 * and budgets carry over between calls, and finish_entry has to follow the last one.
 */
#include "decode/crc_gate.h"

#include <zlib.h>

#include <climits>

#include "decode/crc16.h"

namespace {

// How many of n offered bytes a budget lets through; counts it down.
size_t take_from(int64_t& budget, size_t n) {
  if (budget <= 0) {
    return 0;
  }
  // The budget is positive here, so the unsigned cast keeps its value, and an n no larger than it
  // fits int64_t. With 3 left and n = 10, the code below returns 3 and leaves 0.
  if (static_cast<uint64_t>(budget) >= n) {
    budget -= static_cast<int64_t>(n);
    return n;
  }
  size_t take = static_cast<size_t>(budget);
  budget = 0;
  return take;
}

}  // namespace

void arm_gate(CrcGate& g, uint64_t origlen, CheckKind check) {
  // Lengths past this are beyond any file: they only keep the budgets open.
  constexpr uint64_t most = uint64_t{1} << 62;
  // The cap keeps the cast within int64_t and leaves room for the extra byte added below.
  const auto budget = static_cast<int64_t>(origlen < most ? origlen : most);
  g.check = check;
  g.reg = 0;
  g.crc_budget = check == CheckKind::length ? budget + 1 : budget;
  g.out_budget = budget;
}

namespace {

// zlib takes its length as uInt, which can be narrower than size_t, so a larger block goes in
// parts, each continuing from the last result.
uint32_t crc32_block(uint32_t crc, const uint8_t* p, size_t n) {
  while (n > 0) {
    const uInt part = n > UINT_MAX ? UINT_MAX : static_cast<uInt>(n);
    crc = static_cast<uint32_t>(::crc32(crc, p, part));
    p += part;
    n -= part;
  }
  return crc;
}

}  // namespace

void crc_update(CrcGate& g, uint8_t byte) {
  if (take_from(g.crc_budget, 1) == 1) {
    switch (g.check) {
    case CheckKind::crc16:
      g.reg = crc16_arc_update_byte(static_cast<uint16_t>(g.reg), byte);
      break;
    case CheckKind::crc32:
      g.reg = crc32_block(g.reg, &byte, 1);
      break;
    case CheckKind::length:
      break;
    }
  }
}

void crc_update_block(CrcGate& g, const uint8_t* p, size_t n) {
  size_t take = take_from(g.crc_budget, n);
  if (take > 0) {
    switch (g.check) {
    case CheckKind::crc16:
      g.reg = crc16_arc(p, take, static_cast<uint16_t>(g.reg));
      break;
    case CheckKind::crc32:
      g.reg = crc32_block(g.reg, p, take);
      break;
    case CheckKind::length:
      break;
    }
  }
}

void output_byte(CrcGate& g, ByteSink& out, uint8_t byte) {
  if (take_from(g.out_budget, 1) == 1) {
    out.write(&byte, 1);
  }
}

void output_block(CrcGate& g, ByteSink& out, const uint8_t* p, size_t n) {
  size_t take = take_from(g.out_budget, n);
  if (take > 0) {
    out.write(p, take);
  }
}

size_t output_taken(CrcGate& g, size_t n) { return take_from(g.out_budget, n); }

DecodeResult finish_entry(CrcGate& g, const EntryHeader& h, ByteStream& archive,
                          ByteSink* out, StreamStatus kept,
                          bool force_crc_failure) {
  assert(g.crc_budget >= 0 && g.out_budget >= 0);
  if (kept == StreamStatus::error || stream_status(archive) == StreamStatus::error) {
    return DecodeResult::read_error;
  }
  // Whatever is still buffered must reach its place before the verdict.
  if (out != nullptr && !out->flush()) {
    return DecodeResult::write_error;
  }
  if (g.check == CheckKind::length) {
    // For origlen 10 the budget starts at 11: ten bytes leave 1, nine leave 2, eleven or more
    // leave 0.
    return force_crc_failure || g.crc_budget != 1 ? DecodeResult::length_mismatch
                                                  : DecodeResult::ok;
  }
  if (force_crc_failure || h.crc != g.reg) {
    return DecodeResult::crc_mismatch;
  }
  return DecodeResult::ok;
}
