/*
 * Decodes stored, packed and LZW entries a byte at a time, and packs code lists for the LZW
 * reader. ref_decode hands the older methods to ref_decode_old; for the rest, bytes flow from a
 * RefStream to RefGates, directly or through RefRle. The LZW tables live in RefCarried, so an
 * entry can see what earlier ones left there. ref_pack_codes repeats the width and growth rules of
 * RefLzw and ref_lzw, so the two sides must change together.
 */
#include "support/reference_decoders.h"

#include "support/reference_pieces.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

// The stack follows the 65,536 suffixes in RefCarried::bytes and fills the rest: 65,536 + 196,608
// = 65,536 * 4, the size the constructor gives.
constexpr uint32_t stack_base = 65536;
constexpr uint32_t stack_size = 196608;

// The archive from the entry's data on, with stdio meanings.
struct RefStream {
  std::string_view data;
  uint64_t pos = 0;
  bool eof = false;

  // The 0xFF returned at the end is also a valid byte, so a caller must ask status() before using
  // it.
  uint8_t read_byte() {
    if (pos < data.size()) {
      return static_cast<uint8_t>(data[pos++]);
    }
    eof = true;
    return 0xFF;
  }
  size_t read_block(uint8_t* dst, size_t n) {
    size_t got = 0;
    while (got < n && pos < data.size()) {
      dst[got++] = static_cast<uint8_t>(data[pos++]);
    }
    if (got < n) {
      eof = true;
    }
    return got;
  }
  int status() {  // 0 ready, 1 end of file; reporting clears it
    if (eof) {
      eof = false;
      return 1;
    }
    return 0;
  }
  void seek_relative(uint64_t n) {
    pos += n;
    eof = false;
  }
};

struct RefLzw {
  RefCarried* carried;
  RefStream* s;
  uint32_t max_width = 0;
  uint32_t table_limit = 0;
  uint32_t width = 9;
  uint32_t max_code = 511;
  uint32_t next_free = 257;
  // Set by ref_lzw on a clear code; the next read_code then drops the rest of the chunk and
  // returns to 9 bits.
  bool clear_pending = false;
  uint32_t remaining = 0;
  uint8_t chunk[16] = {};
  uint32_t chunk_bytes = 0;
  uint32_t bit_offset = 0;

  int64_t read_code() {
    // A loop, since a fresh chunk may be too short for one code: a last chunk of 1 byte has 8
    // bits, fewer than 9, and the next pass finds nothing remaining.
    while (clear_pending || bit_offset + width > 8 * chunk_bytes ||
           next_free > max_code) {
      if (next_free > max_code) {
        ++width;
        // next_free stops at table_limit, so at the top width it can't exceed max_code and growth
        // ends. With max_width 9 the starting max_code is 511, so reaching 512 still moves the
        // width to 10.
        max_code = width == max_width ? table_limit : (1u << width) - 1;
      }
      if (clear_pending) {
        width = 9;
        max_code = 511;
        clear_pending = false;
      }
      if (width > 16) {
        std::abort();  // the growth rules never get here
      }
      if (remaining == 0) {
        return -1;
      }
      // As many bytes as a code has bits, so a full chunk holds exactly eight codes.
      const uint32_t want = std::min(width, remaining);
      const size_t got = s->read_block(chunk, want);
      if (got == 0) {
        return -1;
      }
      remaining -= static_cast<uint32_t>(got);
      chunk_bytes = static_cast<uint32_t>(got);
      bit_offset = 0;
    }
    // Lowest bit first: at width 9 the second code takes bits 9 to 17, seven from byte 1 and two
    // from byte 2.
    uint32_t code = 0;
    for (uint32_t k = 0; k < width; ++k) {
      const uint32_t p = bit_offset + k;
      code |= static_cast<uint32_t>((chunk[p / 8] >> (p % 8)) & 1) << k;
    }
    bit_offset += width;
    return code;
  }
};

void ref_lzw(RefCarried& c, const RefEntry& e, RefStream& s, RefGates& g,
             RefOutcome& o) {
  RefLzw z{&c, &s};
  RefRle rle{&c};
  const bool crunched = e.method == RefMethod::crunched;
  auto emit = [&](uint8_t b) {
    if (crunched) {
      rle.put(b, g);
    } else {
      g.emit(b);
    }
  };
  z.remaining = e.complen;
  if (e.method == RefMethod::squashed) {
    z.max_width = 13;
  } else if (e.arcfs) {
    z.max_width = e.arcfs_maxbits;
  } else {
    if (e.complen == 0) {
      return;  // no width byte: an empty entry
    }
    z.max_width = s.read_byte();
    z.remaining -= 1;
  }
  // Keeps table_limit within the 65,536 slots of the tables, whatever the width byte says.
  z.max_width = std::min(z.max_width, 16u);
  z.table_limit = 1u << z.max_width;
  uint16_t* const prefix = c.prefix.data();
  uint8_t* const suffix = c.bytes.data();
  uint8_t* const stack = c.bytes.data() + stack_base;
  for (uint32_t b = 0; b < 256; ++b) {
    suffix[b] = static_cast<uint8_t>(b);
    prefix[b] = 0;
  }
  // The first code adds no table entry and is cut to eight bits, so 256 here gives a zero byte and
  // not a clear. End of file is not asked about yet either, so a short first chunk still yields
  // this byte.
  int64_t code = z.read_code();
  if (code < 0) {
    return;
  }
  uint32_t old_code = static_cast<uint32_t>(code);
  uint8_t first_byte = static_cast<uint8_t>(code);
  emit(first_byte);
  for (;;) {
    code = z.read_code();
    if (code < 0) {
      break;
    }
    if (s.status() != 0) {
      break;  // end of file: the code is dropped
    }
    if (code == 256) {
      z.clear_pending = true;
      // The code read next is used at once, and the entry it adds falls in slot 256, so entries
      // that codes can name start again at 257. A second 256 here is taken as an ordinary code.
      z.next_free = 256;
      code = z.read_code();
      if (code < 0) {
        break;
      }
    }
    const uint32_t incoming = static_cast<uint32_t>(code);
    uint32_t cur = incoming;
    uint32_t sp = 0;
    bool overflow = false;
    auto push = [&](uint8_t b) {
      // Damaged codes can link a chain back to itself, so this bound, not a literal, may be what
      // ends the walk.
      if (sp == stack_size) {
        overflow = true;
        return;
      }
      stack[sp++] = b;
    };
    // A code not in the table yet means the previous string plus its own first byte. That byte is
    // pushed first because the stack empties backwards: after "ab" the result is "aba".
    if (cur >= z.next_free) {
      push(first_byte);
      cur = old_code;
    }
    while (cur >= 256 && !overflow) {
      push(suffix[cur]);
      cur = prefix[cur];
    }
    if (!overflow) {
      first_byte = suffix[cur];
      push(first_byte);
    }
    if (overflow) {
      o.stack_overflow = true;
      // Nothing of this string is emitted; remaining excludes the chunk already read, so this
      // lands on the entry's end.
      s.seek_relative(z.remaining);
      return;
    }
    while (sp > 0) {
      emit(stack[--sp]);
    }
    if (z.next_free < z.table_limit) {
      prefix[z.next_free] = static_cast<uint16_t>(old_code);
      suffix[z.next_free] = first_byte;
      ++z.next_free;
    }
    old_code = incoming;
  }
}

}  // namespace

RefCarried::RefCarried() : prefix(65536, 0), bytes(65536 * 4, 0) {}

RefOutcome ref_decode(RefCarried& carried, const RefEntry& entry,
                      std::string_view archive, size_t keep) {
  switch (entry.method) {
  case RefMethod::squeezed:
  case RefMethod::crunched_5:
  case RefMethod::crunched_6:
  case RefMethod::crunched_7:
    return ref_decode_old(carried, entry, archive, keep);
  default:
    break;
  }
  RefOutcome o;
  RefStream s{archive};
  RefGates g{&o, keep, entry.origlen};
  switch (entry.method) {
  case RefMethod::stored:
    for (uint32_t i = 0; i < entry.complen; ++i) {
      const uint8_t b = s.read_byte();
      if (s.status() != 0) {
        break;
      }
      g.emit(b);
    }
    break;
  case RefMethod::packed: {
    RefRle rle{&carried};
    for (uint32_t i = 0; i < entry.complen; ++i) {
      const uint8_t b = s.read_byte();
      if (s.status() != 0) {
        break;
      }
      rle.put(b, g);
    }
    break;
  }
  case RefMethod::compressed:
  case RefMethod::squashed:
  case RefMethod::crunched:
    ref_lzw(carried, entry, s, g, o);
    break;
  default:
    break;
  }
  o.crc = g.reg;
  o.result = (o.stack_overflow || g.reg != entry.crc) ? 3 : 0;
  o.consumed = s.pos;
  return o;
}

// The new RefRle clears only a pending marker. last_byte stays, so input starting 0x90 0x03 emits
// the carried byte twice.
std::string ref_rle(RefCarried& carried, std::string_view coded) {
  RefOutcome o;
  RefGates g{&o, SIZE_MAX, 0};
  RefRle rle{&carried};
  for (char ch : coded) {
    rle.put(static_cast<uint8_t>(ch), g);
  }
  return o.offered;
}

std::string ref_pack_codes(const std::vector<uint32_t>& codes,
                           int max_width) {
  const uint32_t mw = static_cast<uint32_t>(std::clamp(max_width, 0, 16));
  const uint32_t table_limit = 1u << mw;
  uint32_t width = 9;
  uint32_t max_code = 511;
  uint32_t next_free = 257;
  bool clear_pending = false;
  // The decoder doesn't test the code after a clear for 256, so a second 256 in a row must grow
  // the table here too.
  bool after_clear = false;
  std::string out;
  size_t chunk_start = 0;
  uint32_t chunk_bytes = 0;
  uint32_t bit_offset = 0;
  for (size_t i = 0; i < codes.size(); ++i) {
    if (clear_pending || bit_offset + width > 8 * chunk_bytes ||
        next_free > max_code) {
      if (next_free > max_code) {
        ++width;
        max_code = width == mw ? table_limit : (1u << width) - 1;
      }
      if (clear_pending) {
        width = 9;
        max_code = 511;
        clear_pending = false;
      }
      chunk_start = out.size();
      // Zero-filled whole, so a chunk left early keeps its padding: a clear as third 9-bit code
      // uses 4 of 9 bytes, and the decoder skips the other 5.
      out.append(width, '\0');
      chunk_bytes = width;
      bit_offset = 0;
    }
    const uint32_t code = codes[i] & ((1u << width) - 1);
    for (uint32_t k = 0; k < width; ++k) {
      if ((code >> k) & 1) {
        const uint32_t p = bit_offset + k;
        out[chunk_start + p / 8] = static_cast<char>(
            static_cast<uint8_t>(out[chunk_start + p / 8]) | (1u << (p % 8)));
      }
    }
    bit_offset += width;
    if (i == 0) {
      continue;
    }
    if (code == 256 && !after_clear) {
      clear_pending = true;
      next_free = 256;
      after_clear = true;
      continue;
    }
    after_clear = false;
    if (next_free < table_limit) {
      ++next_free;
    }
  }
  out.resize(chunk_start + (bit_offset + 7) / 8);
  return out;
}
