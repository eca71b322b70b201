#include "decode/lzd.h"

#include <cstdlib>

#include "decode/decoder.h"

namespace {

constexpr uint32_t code_count = 1u << 16;
constexpr uint32_t clear_code = 256;
constexpr uint32_t end_code = 257;
constexpr uint32_t first_free = 258;

}  // namespace

LzdTables::~LzdTables() { std::free(prefix); }

// The four tables are one block: one large enough that the allocator maps
// it afresh, zeroed by the system, so that only the pages an entry writes
// become resident (a small calloc clears its memory, touching every page).
bool lzd_allocate_tables(LzdTables& t) {
  if (t.prefix != nullptr) {
    return true;
  }
  void* block = std::calloc(code_count * (sizeof(uint16_t) + 3), 1);
  if (block == nullptr) {
    return false;
  }
  t.prefix = static_cast<uint16_t*>(block);
  t.suffix = reinterpret_cast<uint8_t*>(t.prefix + code_count);
  t.first = t.suffix + code_count;
  t.stack = t.first + code_count;
  for (uint32_t c = 0; c < 256; ++c) {
    t.suffix[c] = static_cast<uint8_t>(c);
    t.first[c] = static_cast<uint8_t>(c);
  }
  return true;
}

DecodeResult decode_lzd(Decoder& d, const EntryHeader& h, ByteStream& archive,
                        ByteSink* out) {
  LzdTables& t = d.lzd;
  const uint32_t max_width = h.lzw_width < 9 ? 9 : h.lzw_width > 16 ? 16 : h.lzw_width;
  const uint32_t limit = 1u << max_width;
  BlockBuffer buf(d.gate, out);
  uint64_t remaining = h.complen;
  uint64_t bits = 0;      // bits not yet taken, the next code's lowest
  uint32_t held = 0;      // how many
  uint32_t width = 9;
  uint32_t next_free = first_free;
  uint32_t prev = clear_code;  // clear_code: a literal comes next
  bool damaged = false;
  StreamStatus kept = StreamStatus::ready;
  // Each turn takes one code: `held` bits are in `bits`, at most `remaining`
  // bytes of the entry are left, `prev` is the code before (or clear_code
  // right after a clear). The stack is empty between turns.
  while (!buf.spent()) {
    while (held < width && remaining > 0) {
      const uint8_t b = read_byte(archive);
      if (archive.eof || archive.error) {
        kept = stream_status(archive);
        remaining = 0;
        break;
      }
      bits |= uint64_t{b} << held;
      held += 8;
      --remaining;
    }
    if (held < width) {
      break;  // the data end without an end code: the length decides
    }
    const uint32_t code = static_cast<uint32_t>(bits) & ((1u << width) - 1);
    bits >>= width;
    held -= width;
    if (code == clear_code) {
      width = 9;
      next_free = first_free;
      prev = clear_code;
      continue;
    }
    if (code == end_code) {
      break;
    }
    if (prev == clear_code) {
      if (code > 255) {
        damaged = true;
        break;
      }
      buf.put(static_cast<uint8_t>(code));
      prev = code;
      continue;
    }
    uint32_t c = code;
    uint32_t depth = 0;
    if (code >= next_free) {
      if (code != next_free || next_free >= limit) {
        damaged = true;
        break;
      }
      t.stack[depth++] = t.first[prev];  // the previous string's first byte
      c = prev;
    }
    // Codes from 258 up extend a smaller code: the chain ends at a literal.
    while (c >= first_free) {
      t.stack[depth++] = t.suffix[c];
      c = t.prefix[c];
    }
    t.stack[depth++] = static_cast<uint8_t>(c);
    const uint8_t head = static_cast<uint8_t>(c);
    if (next_free < limit) {
      t.prefix[next_free] = static_cast<uint16_t>(prev);
      t.suffix[next_free] = head;
      t.first[next_free] = t.first[prev];
      ++next_free;
      if (next_free == (1u << width) && width < max_width) {
        ++width;
      }
    }
    while (depth > 0) {
      buf.put(t.stack[--depth]);
    }
    prev = code;
  }
  buf.flush();
  return finish_entry(d.gate, h, archive, out, kept, damaged);
}
