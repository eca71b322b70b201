/*
 * Encodes by LZW where a string's code is the hash-table slot that holds it. crunch_old run-length
 * packs the input unless the method is 5, crunch_old_codes turns the bytes into slots through a
 * Table, and pack_codes12 writes these as 12-bit values. The order of insertion decides where
 * colliding strings land, so a decoder has to add the same strings in the same order to arrive at
 * the same codes.
 */
#include "support/crunch_old_encoder.h"

#include "support/encoders.h"

namespace {

constexpr uint16_t no_pred = 0xFFFF;
constexpr int slots = 4096;

struct Table {
  int method;
  bool used[slots] = {};
  uint16_t pred[slots] = {};
  uint8_t byte[slots] = {};
  uint16_t next[slots] = {};  // 0 ends a chain
  int count = 0;

  explicit Table(int m) : method(m) {
    for (int c = 0; c < 256; ++c) {
      add(no_pred, static_cast<uint8_t>(c));
    }
  }

  void add(uint16_t p, uint8_t c) {
    // A full table takes no more strings, which also guarantees that the probe below finds a free
    // slot.
    if (count == slots) {
      return;
    }
    int slot = crunch_old_hash(method, p, c);
    if (used[slot]) {
      while (next[slot] != 0) {
        slot = next[slot];
      }
      // Probing starts 101 past the end of the chain and wraps: from slot 4000 it begins at 4101 %
      // 4096 = 5.
      int free = (slot + 101) % slots;
      while (used[free]) {
        free = (free + 1) % slots;
      }
      next[slot] = static_cast<uint16_t>(free);
      slot = free;
    }
    used[slot] = true;
    pred[slot] = p;
    byte[slot] = c;
    next[slot] = 0;
    ++count;
  }

  // The slot holding (p, c), or -1.
  int find(uint16_t p, uint8_t c) const {
    int slot = crunch_old_hash(method, p, c);
    if (!used[slot]) {
      return -1;
    }
    for (;;) {
      if (pred[slot] == p && byte[slot] == c) {
        return slot;
      }
      slot = next[slot];
      if (slot == 0) {
        return -1;
      }
    }
  }
};

}  // namespace

uint16_t crunch_old_hash(int method, uint16_t pred, uint8_t byte) {
  // The sum wraps at 16 bits. For pred 0xFFFF and byte 97 it is 96: method 7 gives 96 * 15073 &
  // 0xFFF = 1120, the other methods give k = 2144 and slot 2192.
  const uint32_t sum = (uint32_t{pred} + byte) & 0xFFFF;
  if (method == 7) {
    return static_cast<uint16_t>((sum * 15073u) & 0xFFF);
  }
  const uint32_t k = sum | 0x800;
  return static_cast<uint16_t>(((k * k) >> 6) & 0xFFF);
}

std::vector<uint16_t> crunch_old_codes(const std::string& coded, int method) {
  std::vector<uint16_t> codes;
  if (coded.empty()) {
    return codes;
  }
  Table t(method);
  // Always found, because the table's constructor enters all 256 single bytes.
  int w = t.find(no_pred, static_cast<uint8_t>(coded[0]));
  for (size_t i = 1; i < coded.size(); ++i) {
    const uint8_t c = static_cast<uint8_t>(coded[i]);
    const int longer = t.find(static_cast<uint16_t>(w), c);
    if (longer >= 0) {
      w = longer;
      continue;
    }
    // "aaa" emits the slot of "a" and adds "aa"; the next two bytes then match "aa", which is
    // emitted after the loop.
    codes.push_back(static_cast<uint16_t>(w));
    t.add(static_cast<uint16_t>(w), c);
    w = t.find(no_pred, c);
  }
  codes.push_back(static_cast<uint16_t>(w));
  return codes;
}

std::string pack_codes12(const std::vector<uint16_t>& codes) {
  std::string out;
  size_t i = 0;
  for (; i + 1 < codes.size(); i += 2) {
    const uint16_t a = codes[i] & 0xFFF;
    const uint16_t b = codes[i + 1] & 0xFFF;
    // 0xABC and 0xDEF become the bytes AB CD EF; a lone 0xABC becomes AB C0.
    out += static_cast<char>(a >> 4);
    out += static_cast<char>(((a & 0xF) << 4) | (b >> 8));
    out += static_cast<char>(b & 0xFF);
  }
  if (i < codes.size()) {
    const uint16_t a = codes[i] & 0xFFF;
    out += static_cast<char>(a >> 4);
    out += static_cast<char>((a & 0xF) << 4);
  }
  return out;
}

std::string crunch_old(const std::string& plain, int method) {
  return pack_codes12(
      crunch_old_codes(method == 5 ? plain : rle_pack(plain), method));
}
