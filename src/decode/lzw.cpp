#include "decode/lzw.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "decode/stored.h"
#include "formats/arc_reader.h"
#include "formats/arcfs_reader.h"

namespace {

constexpr uint32_t code_count = 65536;
constexpr uint32_t clear_code = 256;
constexpr size_t stack_bytes = 196608;
constexpr uint32_t widest = 16;

// Expanded bytes collect here; a flush happens before a code is decoded
// once flush_at bytes are held, so one string (at most a full decode stack)
// plus an 8-byte store always fits.
constexpr size_t flush_at = 128 * 1024;
constexpr size_t out_size = flush_at + stack_bytes + 64;

// The literal algorithm walks a code's prefix chain one byte at a time.
// For the codes defined in the current table generation (since the entry
// began or the last clear code) every chain is a fresh, loop-free extension
// of an earlier one, so each such code also caches its string in pieces:
// `tail` holds the bytes from the last multiple of 8 to the end, `anc` is
// the code whose string is everything before them, and `stamp` is the
// generation (high 24 bits) and the string's first byte (low 8 bits).
// A code whose stamp is from another generation, or whose prefix was not
// cached when it was defined, takes the literal walk, which is what the
// stale table entries of damaged streams need.
struct CodeCache {
  uint64_t tail;
  uint32_t stamp;
  uint16_t anc;
  uint16_t len;
};

struct LzwTables {
  uint16_t* lzw_prefix_table = nullptr;  // 65,536 codes
  uint8_t* lzw_byte_table = nullptr;     // 65,536 suffixes, then the stack
  CodeCache* cache = nullptr;
  uint8_t* out = nullptr;
  uint32_t generation = 0;
};
LzwTables tables;  // allocated once, never freed

struct LzwState {
  uint32_t max_width;
  uint32_t table_limit;
  uint32_t width;
  uint32_t max_code;
  uint32_t next_free;
  bool clear_pending;
  uint32_t remaining;
  uint32_t chunk_bits;  // 8 times the bytes in chunk
  uint32_t bit_offset;
  uint32_t old_code;
  uint8_t first_byte;
  uint8_t chunk[widest + 4];  // zero padding for 4-byte loads
};

void new_generation() {
  if (++tables.generation == (1u << 24)) {
    for (uint32_t c = 0; c < code_count; ++c) {
      tables.cache[c].stamp = 0;
    }
    tables.generation = 1;
  }
}

inline bool cached(uint32_t code) {
  return code < 256 || tables.cache[code].stamp >> 8 == tables.generation;
}

inline uint8_t cached_first_byte(uint32_t code) {
  return code < 256 ? static_cast<uint8_t>(code)
                    : static_cast<uint8_t>(tables.cache[code].stamp);
}

inline void store8(uint8_t* dst, uint64_t v) { std::memcpy(dst, &v, 8); }

// Writes the string of a cached code at dst (up to 7 bytes of scratch past
// its end) and returns its length.
inline size_t put_cached(uint8_t* dst, uint32_t code) {
  if (code < 256) {
    *dst = static_cast<uint8_t>(code);
    return 1;
  }
  const CodeCache* cache = tables.cache;
  const size_t len = cache[code].len;
  size_t k = (len - 1) & ~size_t{7};
  store8(dst + k, cache[code].tail);
  uint32_t a = cache[code].anc;
  while (k != 0) {
    k -= 8;
    store8(dst + k, cache[a].tail);
    a = cache[a].anc;
  }
  return len;
}

// The literal walk: pushes `extra` (when has_extra) and then the chain of
// `code` onto the decode stack, and pops it into dst (null: nowhere).
// Returns false when the chain would overflow the stack.
bool walk_chain(uint32_t code, bool has_extra, uint8_t extra, uint8_t* dst,
                size_t* len, uint8_t* first) {
  uint8_t* const stack = tables.lzw_byte_table + code_count;
  const uint8_t* const suffix = tables.lzw_byte_table;
  const uint16_t* const prefix = tables.lzw_prefix_table;
  size_t sp = 0;
  if (has_extra) {
    stack[sp++] = extra;
  }
  while (code >= 256) {
    if (sp == stack_bytes) {
      return false;
    }
    stack[sp++] = suffix[code];
    code = prefix[code];
  }
  if (sp == stack_bytes) {
    return false;
  }
  *first = suffix[code];
  stack[sp++] = *first;
  if (dst != nullptr) {
    for (size_t i = 0; i < sp; ++i) {
      dst[i] = stack[sp - 1 - i];
    }
  }
  *len = sp;
  return true;
}

// Defines entry next_free as old_code's string plus `byte`, if there is
// room below table_limit.
inline void define_entry(LzwState& st, uint8_t byte) {
  if (st.next_free >= st.table_limit) {
    return;
  }
  const uint32_t nf = st.next_free++;
  const uint32_t old = st.old_code;
  tables.lzw_prefix_table[nf] = static_cast<uint16_t>(old);
  tables.lzw_byte_table[nf] = byte;
  CodeCache& e = tables.cache[nf];
  if (!cached(old)) {
    e.stamp = 0;
    return;
  }
  uint32_t parent_len = 1;
  uint64_t parent_tail = old;
  uint16_t parent_anc = 0;
  if (old >= 256) {
    const CodeCache& p = tables.cache[old];
    parent_len = p.len;
    parent_tail = p.tail;
    parent_anc = p.anc;
  }
  const uint32_t used = parent_len & 7;
  if (used == 0) {
    e.tail = byte;
    e.anc = static_cast<uint16_t>(old);
  } else {
    e.tail = parent_tail | static_cast<uint64_t>(byte) << (8 * used);
    e.anc = parent_anc;
  }
  e.len = static_cast<uint16_t>(parent_len + 1);
  e.stamp = tables.generation << 8 | cached_first_byte(old);
}

// Loads the next chunk: grows the width or resets it first, as the table
// and a clear code ask. Returns false at the end of the code stream.
bool next_chunk(LzwState& st, ByteStream& s) {
  for (;;) {
    if (st.next_free > st.max_code) {
      ++st.width;
      st.max_code =
          st.width == st.max_width ? st.table_limit : (1u << st.width) - 1;
    }
    if (st.clear_pending) {
      st.width = 9;
      st.max_code = 511;
      st.clear_pending = false;
    }
    if (st.remaining == 0) {
      return false;
    }
    const size_t want = std::min(st.width, st.remaining);
    size_t got;
    if (static_cast<size_t>(s.end - s.next) >= want) {
      std::memcpy(st.chunk, s.next, want);
      s.next += want;
      got = want;
    } else {
      got = read_block(s, st.chunk, want);
      if (got == 0) {
        return false;
      }
    }
    st.remaining -= static_cast<uint32_t>(got);
    st.chunk_bits = static_cast<uint32_t>(8 * got);
    st.bit_offset = 0;
    if (st.width <= st.chunk_bits) {
      return true;
    }
  }
}

// The next code, or -1 at the end of the code stream.
inline int32_t lzw_read_code(LzwState& st, ByteStream& s) {
  if (st.clear_pending || st.bit_offset + st.width > st.chunk_bits ||
      st.next_free > st.max_code) {
    if (!next_chunk(st, s)) {
      return -1;
    }
  }
  uint32_t v;
  std::memcpy(&v, st.chunk + (st.bit_offset >> 3), 4);
  const uint32_t code = (v >> (st.bit_offset & 7)) & ((1u << st.width) - 1);
  st.bit_offset += st.width;
  return static_cast<int32_t>(code);
}

template <bool Crunched>
DecodeResult expand(const EntryHeader& h, ByteStream& s, OutStream* out,
                    LzwState& st, StatusText text) {
  Sink sink(out);
  uint8_t* const buf = tables.out;
  size_t pos = 0;
  // Once both budgets are spent nothing more can be written or checked, so
  // plain LZW output stops being built; the walk still runs to stay exact.
  bool skip = !Crunched && budgets_spent(out);
  auto flush = [&] {
    if (pos != 0) {
      if constexpr (Crunched) {
        rle_put_block(buf, pos, sink);
      } else {
        emit_block(buf, pos, out);
      }
      pos = 0;
    }
    if constexpr (!Crunched) {
      skip = budgets_spent(out);
    }
  };

  StreamStatus kept = stream_ready;
  bool overflow = false;
  int32_t code = lzw_read_code(st, s);
  if (code >= 0) {
    st.old_code = static_cast<uint32_t>(code);
    st.first_byte = static_cast<uint8_t>(code);
    if constexpr (Crunched) {
      rle_reset();
    }
    if (!skip) {
      buf[pos++] = st.first_byte;
    }
    // Each pass decodes one code. At the top: old_code is the previous
    // incoming code, first_byte the first byte of the last string, and
    // buf[0, pos) holds expanded bytes not yet flushed.
    for (;;) {
      code = lzw_read_code(st, s);
      if (code < 0) {
        break;
      }
      if (s.eof || s.error) {
        kept = stream_status(s);
        break;
      }
      if (code == static_cast<int32_t>(clear_code)) {
        st.clear_pending = true;
        st.next_free = clear_code;
        new_generation();
        code = lzw_read_code(st, s);
        if (code < 0) {
          break;
        }
      }
      if (pos >= flush_at) {
        flush();
      }
      const uint32_t incoming = static_cast<uint32_t>(code);
      uint8_t* const dst = skip ? nullptr : buf + pos;
      const bool unknown = incoming >= st.next_free;
      const uint32_t walk_from = unknown ? st.old_code : incoming;
      uint8_t first;
      if (cached(walk_from)) {
        first = cached_first_byte(walk_from);
        if (dst != nullptr) {
          pos += put_cached(dst, walk_from);
          if (unknown) {
            buf[pos++] = st.first_byte;
          }
        }
      } else {
        size_t len = 0;
        uint8_t* walk_dst = dst;
        if (!walk_chain(walk_from, unknown, st.first_byte, walk_dst, &len,
                        &first)) {
          overflow = true;
          break;
        }
        if (dst != nullptr) {
          pos += len;
        }
      }
      define_entry(st, first);
      st.old_code = incoming;
      st.first_byte = first;
    }
  }
  flush();
  if constexpr (Crunched) {
    sink.flush();
  }
  if (overflow) {
    // Keep the archive in step: the rest of the entry is passed over.
    (void)seek_relative(s, st.remaining);
  }
  return finish_entry(h, s, out, kept, text, overflow);
}

}  // namespace

bool lzw_allocate_tables() {
  if (tables.lzw_byte_table == nullptr) {
    tables.lzw_byte_table = static_cast<uint8_t*>(std::calloc(code_count, 4));
  }
  if (tables.lzw_prefix_table == nullptr) {
    tables.lzw_prefix_table =
        static_cast<uint16_t*>(std::calloc(code_count, sizeof(uint16_t)));
  }
  if (tables.cache == nullptr) {
    tables.cache =
        static_cast<CodeCache*>(std::calloc(code_count, sizeof(CodeCache)));
  }
  if (tables.out == nullptr) {
    tables.out = static_cast<uint8_t*>(std::calloc(out_size, 1));
  }
  return tables.lzw_byte_table != nullptr &&
         tables.lzw_prefix_table != nullptr && tables.cache != nullptr &&
         tables.out != nullptr;
}

void lzw_clear_tables() {
  if (!lzw_allocate_tables()) {
    std::abort();
  }
  std::memset(tables.lzw_byte_table, 0, code_count * 4);
  std::memset(tables.lzw_prefix_table, 0, code_count * sizeof(uint16_t));
  std::memset(tables.cache, 0, code_count * sizeof(CodeCache));
}

DecodeResult decode_lzw(const EntryHeader& h, ByteStream& archive,
                        OutStream* out, LzwVariant variant) {
  static constexpr StatusText texts[] = {
      StatusText::compressed, StatusText::squashed, StatusText::crunched};
  const StatusText text = texts[variant];
  crc_reset();
  LzwState st{};
  st.remaining = h.complen;
  if (variant == squashed) {
    st.max_width = 13;
  } else if (arcfs_mode()) {
    st.max_width = arcfs_maxbits();
  } else {
    if (h.complen == 0) {
      return finish_entry(h, archive, out, stream_ready, text);
    }
    st.max_width = read_byte(archive);
    st.remaining -= 1;
  }
  st.max_width = std::min(st.max_width, widest);
  st.table_limit = 1u << st.max_width;
  st.width = 9;
  st.max_code = 511;
  uint8_t* const suffix = tables.lzw_byte_table;
  for (uint32_t c = 0; c < 256; ++c) {
    suffix[c] = static_cast<uint8_t>(c);
    tables.lzw_prefix_table[c] = 0;
  }
  st.next_free = 257;
  new_generation();
  if (variant == crunched) {
    return expand<true>(h, archive, out, st, text);
  }
  return expand<false>(h, archive, out, st, text);
}
