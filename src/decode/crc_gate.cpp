#include "decode/crc_gate.h"

#include "decode/crc16.h"
#include "run/options.h"

namespace {

struct CrcGate {
  uint16_t reg = 0;
  int64_t crc_budget = 0;  // bytes the CRC still takes; never below 0
  int64_t out_budget = 0;  // bytes the sink still writes; never below 0
};
CrcGate gate;  // the run's only CRC gate

// How many of n offered bytes a budget lets through; counts it down.
size_t take_from(int64_t& budget, size_t n) {
  if (budget <= 0) {
    return 0;
  }
  if (static_cast<uint64_t>(budget) >= n) {
    budget -= static_cast<int64_t>(n);
    return n;
  }
  size_t take = static_cast<size_t>(budget);
  budget = 0;
  return take;
}

}  // namespace

void set_entry_budget(uint32_t origlen) {
  gate.crc_budget = origlen;
  gate.out_budget = origlen;
}

void crc_reset() { gate.reg = 0; }
uint16_t crc_register() { return gate.reg; }

void crc_update(uint8_t byte) {
  if (take_from(gate.crc_budget, 1) == 1) {
    gate.reg = crc16_arc_update_byte(gate.reg, byte);
  }
}

void crc_update_block(const uint8_t* p, size_t n) {
  size_t take = take_from(gate.crc_budget, n);
  if (take > 0) {
    gate.reg = crc16_arc(p, take, gate.reg);
  }
}

void output_byte(OutStream& out, uint8_t byte) {
  if (take_from(gate.out_budget, 1) == 1) {
    write_out_byte(out, byte);
  }
}

void output_block(OutStream& out, const uint8_t* p, size_t n) {
  size_t take = take_from(gate.out_budget, n);
  if (take > 0) {
    write_out(out, p, take);
  }
}

bool budgets_spent(const OutStream* out) {
  return gate.crc_budget <= 0 && (out == nullptr || gate.out_budget <= 0);
}

DecodeResult finish_entry(const EntryHeader& h, ByteStream& archive,
                          OutStream* out, StreamStatus kept, StatusText text,
                          bool force_crc_failure) {
  if (kept == stream_error || stream_status(archive) == stream_error) {
    return decode_read_error;
  }
  if (out != nullptr) {
    // Whatever is still buffered must reach the file before the verdict.
    flush_out(*out);
    if (stream_status(*out) == stream_error) {
      return decode_write_error;
    }
  }
  if (force_crc_failure || h.crc != gate.reg) {
    return decode_crc_mismatch;
  }
  if (!run_options().quiet) {
    out_status_text(text, out == nullptr);
  }
  return decode_ok;
}
