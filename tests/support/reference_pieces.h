// The pieces the literal reference decoders share: the two gates (output
// kept up to a length, the CRC register over the original length), one
// byte at a time, and the run-length expander that packed, squeezed and
// crunched entries go through.
#pragma once
#include <cstddef>
#include <cstdint>

#include "support/reference_decoders.h"

// Both gates, one byte at a time, the CRC budget counted down on every
// call.
struct RefGates {
  RefOutcome* outcome;
  size_t keep;
  int64_t crc_budget;
  uint16_t reg = 0;

  void emit(uint8_t b) {
    ++outcome->offered_count;
    if (outcome->offered.size() < keep) {
      outcome->offered += static_cast<char>(b);
    }
    if (crc_budget-- > 0) {
      reg ^= b;
      for (int bit = 0; bit < 8; ++bit) {
        reg = (reg & 1) ? static_cast<uint16_t>((reg >> 1) ^ 0xA001)
                        : static_cast<uint16_t>(reg >> 1);
      }
    }
  }
};

struct RefRle {
  RefCarried* carried;
  bool repeat_pending = false;

  void put(uint8_t c, RefGates& g) {
    if (repeat_pending) {
      if (c == 0) {
        g.emit(0x90);
      } else {
        for (int i = 1; i < c; ++i) {
          g.emit(carried->last_byte);
        }
      }
      repeat_pending = false;
      return;
    }
    if (c == 0x90) {
      repeat_pending = true;
      return;
    }
    carried->last_byte = c;
    g.emit(c);
  }
};
