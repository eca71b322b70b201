#include "decode/crc_gate.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "run/options.h"

namespace {

using CrcTables = std::array<std::array<uint16_t, 256>, 16>;

// tables[k][i]: the CRC of byte i followed by k zero bytes, for slicing
// sixteen bytes at a time. tables[0] is the classic byte table.
constexpr CrcTables make_crc_tables() {
  CrcTables t{};
  for (unsigned i = 0; i < 256; ++i) {
    unsigned c = i;
    for (int bit = 0; bit < 8; ++bit) {
      c = (c & 1) ? (c >> 1) ^ 0xA001u : c >> 1;
    }
    t[0][i] = static_cast<uint16_t>(c);
  }
  for (int k = 1; k < 16; ++k) {
    for (unsigned i = 0; i < 256; ++i) {
      const uint16_t prev = t[k - 1][i];
      t[k][i] = static_cast<uint16_t>((prev >> 8) ^ t[0][prev & 0xFF]);
    }
  }
  return t;
}

constexpr CrcTables crc_tables = make_crc_tables();
static_assert(crc_tables[0][1] == 0xC0C1);
static_assert(crc_tables[0][255] == 0x4040);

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

uint16_t crc16_arc(const uint8_t* p, size_t n, uint16_t crc) {
  const auto& t = crc_tables;
  uint32_t c = crc;
  while (n >= 16) {
    uint64_t v;
    uint64_t w;
    std::memcpy(&v, p, 8);
    std::memcpy(&w, p + 8, 8);
    v ^= c;
    c = t[15][v & 0xFF] ^ t[14][(v >> 8) & 0xFF] ^ t[13][(v >> 16) & 0xFF] ^
        t[12][(v >> 24) & 0xFF] ^ t[11][(v >> 32) & 0xFF] ^
        t[10][(v >> 40) & 0xFF] ^ t[9][(v >> 48) & 0xFF] ^ t[8][v >> 56] ^
        t[7][w & 0xFF] ^ t[6][(w >> 8) & 0xFF] ^ t[5][(w >> 16) & 0xFF] ^
        t[4][(w >> 24) & 0xFF] ^ t[3][(w >> 32) & 0xFF] ^
        t[2][(w >> 40) & 0xFF] ^ t[1][(w >> 48) & 0xFF] ^ t[0][w >> 56];
    p += 16;
    n -= 16;
  }
  while (n-- > 0) {
    c = (c >> 8) ^ t[0][(c ^ *p++) & 0xFF];
  }
  return static_cast<uint16_t>(c);
}

void set_entry_budget(uint32_t origlen) {
  gate.crc_budget = origlen;
  gate.out_budget = origlen;
}

void crc_reset() { gate.reg = 0; }
uint16_t crc_register() { return gate.reg; }

void crc_update(uint8_t byte) {
  if (take_from(gate.crc_budget, 1) == 1) {
    gate.reg = static_cast<uint16_t>((gate.reg >> 8) ^
                                     crc_tables[0][(gate.reg ^ byte) & 0xFF]);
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

void Sink::put_span(const uint8_t* p, size_t n) {
  if (n >= capacity / 2) {
    flush();
    emit_block(p, n, out_);
    return;
  }
  if (used_ + n > capacity) {
    flush();
  }
  std::memcpy(buf_ + used_, p, n);
  used_ += n;
}

void Sink::put_run(uint8_t byte, size_t n) {
  while (n > 0) {
    if (used_ == capacity) {
      flush();
    }
    size_t take = std::min(n, capacity - used_);
    std::memset(buf_ + used_, byte, take);
    used_ += take;
    n -= take;
  }
}
