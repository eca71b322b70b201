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

// Expanded bytes collect in `out`; it is handed to the gates once flush_at
// bytes are held, checked before every code, so one string (at most a full
// decode stack) and an 8-byte store past it always fit.
constexpr size_t flush_at = 64 * 1024;
constexpr size_t out_size = flush_at + stack_bytes + 64;

// The literal algorithm walks a code's prefix chain one byte at a time.
// Alongside the prefix and suffix tables every code keeps its string in
// pieces: `tail` holds the bytes from the last multiple of 8 to the end,
// `anc` is the code whose string is everything before them, `len` the
// length and `first` the first byte, so a string is written 8 bytes a
// step. `valid` says that the whole chain was defined in the current table
// generation (since the entry began or the last clear code): such a chain
// is a fresh, loop-free extension of earlier ones, and no entry in it is
// redefined before the generation ends. Codes 257 and up that are below
// next_free are exactly those defined in the current generation, so their
// flags are current; a chain that reaches into an older generation (the
// stale entries that damaged streams get at through old_code) is not
// valid and takes the literal walk. Literals 0-255 are valid for good.
struct CodeCache {
  uint64_t tail;
  uint16_t anc;
  uint16_t len;
  uint8_t first;
  uint8_t valid;
  uint8_t unused[2];
};
static_assert(sizeof(CodeCache) == 16);

struct LzwTables {
  uint16_t* lzw_prefix_table = nullptr;  // 65,536 codes
  uint8_t* lzw_byte_table = nullptr;     // 65,536 suffixes, then the stack
  CodeCache* cache = nullptr;
  uint8_t* out = nullptr;
};
LzwTables tables;  // allocated once, never freed

void set_literal_cache() {
  for (uint32_t c = 0; c < 256; ++c) {
    tables.cache[c] = CodeCache{c, 0, 1, static_cast<uint8_t>(c), 1, {}};
  }
}

inline void store8(uint8_t* dst, uint64_t v) { std::memcpy(dst, &v, 8); }

// Writes a valid code's string at dst (up to 7 bytes of scratch past its
// end) and returns its length.
inline size_t put_cached(uint8_t* __restrict dst,
                         const CodeCache* __restrict cache,
                         const CodeCache& e) {
  size_t k = (e.len - 1u) & ~size_t{7};
  store8(dst + k, e.tail);
  uint32_t a = e.anc;
  while (k != 0) {
    k -= 8;
    store8(dst + k, cache[a].tail);
    a = cache[a].anc;
  }
  return e.len;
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

struct LzwState {
  uint32_t max_width;
  uint32_t table_limit;
  uint32_t remaining;
};

inline uint32_t load32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

// Hands n expanded bytes to the gates (through the run-length expander for
// crunched entries); true when plain output need not be built any more.
template <bool Crunched>
[[gnu::noinline]] bool hand_over(const uint8_t* buf, size_t n, OutStream* out,
                                 Sink& sink) {
  if constexpr (Crunched) {
    rle_put_block(buf, n, sink);
    return false;
  } else {
    (void)sink;
    emit_block(buf, n, out);
    return budgets_spent(out);
  }
}

template <bool Crunched>
DecodeResult expand(const EntryHeader& h, ByteStream& s, OutStream* out,
                    const LzwState& st, StatusText text) {
  uint16_t* __restrict const prefix = tables.lzw_prefix_table;
  uint8_t* __restrict const suffix = tables.lzw_byte_table;
  CodeCache* __restrict const cache = tables.cache;
  uint8_t* __restrict const buf = tables.out;
  const uint32_t max_width = st.max_width;
  const uint32_t table_limit = st.table_limit;
  uint32_t remaining = st.remaining;
  uint32_t width = 9;
  uint32_t max_code = 511;
  uint32_t next_free = 257;
  bool clear_pending = false;
  bool first_code = true;   // the next code is the entry's first
  bool after_clear = false;  // the next code follows a clear code
  bool boundary = false;     // the next entry defined extends an old chain
  uint32_t old_code = 0;
  uint8_t first_byte = 0;
  CodeCache prev{};  // old_code's string, when valid
  size_t pos = 0;
  // Once both budgets are spent nothing more can be written or checked, so
  // plain LZW output stops being built; the walk still runs to stay exact.
  bool skip = !Crunched && budgets_spent(out);
  Sink sink(out);
  StreamStatus kept = stream_ready;
  bool overflow = false;
  uint8_t padded[widest + 8];

  // One chunk per pass: the code reader's new-chunk step, then the codes
  // of the chunk. At the top of the inner loop old_code and first_byte are
  // those of the last code decoded, prev its cached string (if valid), and
  // buf[0, pos) holds expanded bytes not yet flushed.
  for (;;) {
    if (next_free > max_code) {
      ++width;
      max_code = width == max_width ? table_limit : (1u << width) - 1;
    }
    if (clear_pending) {
      width = 9;
      max_code = 511;
      clear_pending = false;
    }
    if (remaining == 0) {
      break;
    }
    const uint32_t want = std::min(width, remaining);
    const uint8_t* chunk;
    size_t got;
    if (static_cast<size_t>(s.end - s.next) >= 24) {
      chunk = s.next;
      s.next += want;
      got = want;
    } else {
      got = read_block(s, padded, want);
      if (got == 0) {
        break;
      }
      std::memset(padded + got, 0, sizeof padded - got);
      chunk = padded;
    }
    remaining -= static_cast<uint32_t>(got);
    const uint32_t ncodes = static_cast<uint32_t>(8 * got) / width;
    // A stream that is not ready stops the decoding at the next code that
    // is read in the loop; only a first code or one after a clear code is
    // decoded unchecked.
    const bool not_ready = s.eof || s.error;
    const uint32_t mask = (1u << width) - 1;
    // The chunk's codes are independent of the tables: fetching their
    // entries ahead lets the misses of all of them overlap.
    uint32_t codes[8];
    for (uint32_t i = 0; i < 8; ++i) {
      const uint32_t bit = i * width;
      codes[i] = (load32(chunk + (bit >> 3)) >> (bit & 7)) & mask;
      __builtin_prefetch(&cache[codes[i]]);
    }
    for (uint32_t i = 0; i < ncodes; ++i) {
      if (next_free > max_code) {
        break;
      }
      const uint32_t code = codes[i];
      if (first_code) [[unlikely]] {
        first_code = false;
        old_code = code;
        first_byte = static_cast<uint8_t>(code);
        prev = cache[code & 0xFF];
        prev.valid = code < 256;
        if constexpr (Crunched) {
          rle_reset();
        }
        if (!skip) {
          buf[pos++] = first_byte;
        }
        continue;
      }
      if (after_clear) [[unlikely]] {
        after_clear = false;
      } else {
        if (not_ready) [[unlikely]] {
          kept = stream_status(s);
          goto done;
        }
        if (code == clear_code) [[unlikely]] {
          clear_pending = true;
          next_free = clear_code;
          after_clear = true;
          boundary = true;
          break;
        }
      }
      if (pos >= flush_at) [[unlikely]] {
        skip = hand_over<Crunched>(buf, pos, out, sink);
        pos = 0;
      }
      const bool unknown = code >= next_free;
      CodeCache cur = unknown ? prev : cache[code];
      if (cur.valid) [[likely]] {
        if (!skip) {
          const size_t n = put_cached(buf + pos, cache, cur);
          pos += n;
          if (unknown) {
            buf[pos++] = first_byte;
          }
        }
      } else {
        size_t n = 0;
        uint8_t f;
        if (!walk_chain(unknown ? old_code : code, unknown, first_byte,
                        skip ? nullptr : buf + pos, &n, &f)) {
          overflow = true;
          goto done;
        }
        if (!skip) {
          pos += n;
        }
        cur.first = f;
      }
      const uint8_t f = cur.first;
      if (next_free < table_limit) {
        prefix[next_free] = static_cast<uint16_t>(old_code);
        suffix[next_free] = f;
        const uint32_t used = prev.len & 7u;
        CodeCache e;
        e.tail = used != 0 ? prev.tail | static_cast<uint64_t>(f) << (8 * used)
                           : f;
        e.anc = used != 0 ? prev.anc : static_cast<uint16_t>(old_code);
        e.len = static_cast<uint16_t>(prev.len + 1);
        e.first = prev.first;
        e.valid = prev.valid & !boundary;
        cache[next_free] = e;
        if (unknown) {
          prev = code == next_free ? e : CodeCache{};
        } else {
          prev = cur;
        }
        ++next_free;
      } else {
        prev = unknown ? CodeCache{} : cur;
      }
      boundary = false;
      old_code = code;
      first_byte = f;
    }
  }
done:
  (void)hand_over<Crunched>(buf, pos, out, sink);
  if constexpr (Crunched) {
    sink.flush();
  }
  if (overflow) {
    // Keep the archive in step: the rest of the entry is passed over.
    (void)seek_relative(s, remaining);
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
  if (tables.cache != nullptr) {
    set_literal_cache();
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
  set_literal_cache();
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
  uint8_t* const suffix = tables.lzw_byte_table;
  for (uint32_t c = 0; c < 256; ++c) {
    suffix[c] = static_cast<uint8_t>(c);
    tables.lzw_prefix_table[c] = 0;
  }
  if (variant == crunched) {
    return expand<true>(h, archive, out, st, text);
  }
  return expand<false>(h, archive, out, st, text);
}
