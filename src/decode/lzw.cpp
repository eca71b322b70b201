#include "decode/lzw.h"

#include <algorithm>
#include <cassert>
#include <cstdlib>
#include <cstring>

#include "decode/decoder.h"
#include "decode/rle.h"

namespace {

// A hint that `p` is read soon; nothing where the compiler has no such
// builtin.
inline void prefetch(const void* p) {
#if defined(__GNUC__) || defined(__clang__)
  __builtin_prefetch(p);
#else
  static_cast<void>(p);
#endif
}

constexpr uint32_t code_count = 65536;
constexpr uint32_t clear_code = 256;
constexpr size_t stack_bytes = 196608;
static_assert(stack_bytes > 65536, "a loop-free chain (and its extra byte) fits");
constexpr uint32_t widest = 16;

// Expanded bytes collect in `out`; it is handed to the gates once flush_at
// bytes are held, checked before every chunk, so the strings of one chunk
// (eight codes, each at most a full decode stack, each with an 8-byte store
// past its end) always fit.
constexpr size_t flush_at = 64 * 1024;
constexpr size_t out_size = flush_at + 8 * (stack_bytes + 8) + 64;

// The literal algorithm walks a code's prefix chain one byte at a time.
// Every code keeps, beside its table entry (`prefix`, and the suffix, which
// is the last byte of `tail`), its string in pieces: `tail` holds the bytes
// from the last multiple of 8 to the end, `anc` is the code whose string is
// everything before them, `len` the length and `first` the first byte, so
// a string is written 8 bytes a step. `valid` says that the whole chain was
// defined in the current table generation (since the entry began or the
// last clear code): such a chain is a fresh, loop-free extension of earlier
// ones, and no entry in it is redefined before the generation ends. Codes
// 257 and up that are below next_free are exactly those defined in the
// current generation, so their flags are current; a chain that reaches
// into an older generation (the stale entries that damaged streams get at
// through old_code) is not valid and takes the literal walk. Literals
// 0-255 are valid for good. Lengths of invalid entries may wrap; the
// suffix stays right because len - 1 and the suffix's place in `tail`
// agree modulo 8.
//
// The fields other than `tail` are packed in one word, `meta`, so that
// every load and store of an entry is a pair of 8-byte scalars (a 16-byte
// load of an entry just stored in halves would stall on store forwarding).
}  // namespace

struct LzwCodeCache {
  uint64_t tail;
  uint64_t meta;  // anc | len << 16 | first << 32 | valid << 40 | prefix << 48
};
static_assert(sizeof(LzwCodeCache) == 16);

namespace {

using CodeCache = LzwCodeCache;

constexpr uint64_t make_meta(uint32_t anc, uint32_t len, uint32_t first,
                             uint32_t valid, uint32_t prefix) {
  return uint64_t{anc} | uint64_t{len} << 16 | uint64_t{first} << 32 |
         uint64_t{valid} << 40 | uint64_t{prefix} << 48;
}
inline uint32_t anc_of(uint64_t meta) { return meta & 0xFFFF; }
inline uint32_t len_of(uint64_t meta) { return (meta >> 16) & 0xFFFF; }
inline uint8_t first_of(uint64_t meta) { return static_cast<uint8_t>(meta >> 32); }
inline bool valid_of(uint64_t meta) { return (meta >> 40) & 1; }
inline uint32_t prefix_of(uint64_t meta) { return static_cast<uint32_t>(meta >> 48); }

inline uint8_t suffix_of(const CodeCache& e) {
  return static_cast<uint8_t>(e.tail >> (8 * ((len_of(e.meta) - 1u) & 7u)));
}

void set_literal_cache(CodeCache* cache) {
  for (uint32_t c = 0; c < 256; ++c) {
    cache[c] = CodeCache{c, make_meta(0, 1, c, 1, 0)};
  }
}

// What a string does to the run-length expander of crunched entries, for
// use once no budget takes its bytes: for each state it may meet (a marker
// pending or not), the state it leaves and the last literal it sets, if
// any. Ten bits a state: pending, literal set, the literal; the state with
// a marker pending in bits 10 up; bit 20 says the effect is known. Entries
// keep their string's effect beside their cache record, under the same
// validity; it is worked out only once the budgets are spent (entries
// defined before then have it worked out from their bytes when first
// met), so that sound entries pay nothing for it.
constexpr uint32_t rle_fx_known = 1u << 20;
constexpr uint32_t rle_fx_none = 1u << 10 | rle_fx_known;  // the empty string

constexpr uint32_t rle_fx_half(uint32_t e, uint8_t b) {
  if ((e & 1) != 0) {
    return e & ~1u;  // b is a count; the literal stays
  }
  if (b == rle_marker) {
    return e | 1u;
  }
  return 2u | uint32_t{b} << 2;
}
constexpr uint32_t rle_fx_extend(uint32_t fx, uint8_t b) {
  return rle_fx_half(fx & 0x3FF, b) | rle_fx_half((fx >> 10) & 0x3FF, b) << 10 |
         rle_fx_known;
}
uint32_t rle_fx_of(const uint8_t* p, size_t n) {
  uint32_t fx = rle_fx_none;
  for (size_t i = 0; i < n; ++i) {
    fx = rle_fx_extend(fx, p[i]);
  }
  return fx;
}
inline void rle_fx_apply(RleState& r, uint32_t fx) {
  const uint32_t e = r.repeat_pending ? (fx >> 10) & 0x3FF : fx & 0x3FF;
  r.repeat_pending = (e & 1) != 0;
  if ((e & 2) != 0) {
    r.last_byte = static_cast<uint8_t>(e >> 2);
  }
}

inline void store8(uint8_t* dst, uint64_t v) { std::memcpy(dst, &v, 8); }

// Writes a valid code's string at dst (up to 7 bytes of scratch past its
// end) and returns its length. Strings longer than 8 bytes are written
// whole only when `write_long` (their bytes are wanted).
inline size_t put_cached(uint8_t* __restrict dst,
                         const CodeCache* __restrict cache, uint64_t tail,
                         uint64_t meta, bool write_long) {
  const size_t len = len_of(meta);
  size_t k = (len - 1u) & ~size_t{7};
  store8(dst + k, tail);
  if (k != 0 && write_long) [[unlikely]] {
    uint32_t a = anc_of(meta);
    do {
      k -= 8;
      store8(dst + k, cache[a].tail);
      a = anc_of(cache[a].meta);
    } while (k != 0);
  }
  return len;
}

struct Walked {
  size_t len;  // 0: the chain would overflow the decode stack, or is cut
  uint8_t first;
  bool cut;       // the walk took more steps than it was allowed
  uint64_t steps;  // steps taken
};

// The literal walk: pushes `extra` (when has_extra) and then the chain of
// `code` onto the decode stack, and pops it into dst (null: nowhere). It
// stops as `cut` after `allowed` steps.
[[gnu::noinline]] Walked walk_chain(const LzwTables& t, uint32_t code,
                                    bool has_extra, uint8_t extra,
                                    uint8_t* dst, uint64_t allowed) {
  uint8_t* const stack = t.stack;
  const CodeCache* const cache = t.cache;
  size_t sp = 0;
  if (has_extra) {
    stack[sp++] = extra;
  }
  // A chain that revisits a code loops for ever and overflows the stack
  // whatever its size; a loop-free one holds each code at most once and
  // always fits. So a loop is the overflow, found by Brent's method within
  // about twice the chain's length up to and around the loop instead of
  // after stack_bytes steps.
  uint32_t mark = code;
  uint32_t steps = 0;
  uint32_t period = 1;
  uint64_t taken = 0;
  while (code >= 256) {
    assert(code < code_count && sp <= stack_bytes);
    if (sp == stack_bytes) {
      return {0, 0, false, taken};
    }
    if (taken == allowed) [[unlikely]] {
      return {0, 0, true, taken};
    }
    ++taken;
    stack[sp++] = suffix_of(cache[code]);
    code = prefix_of(cache[code].meta);
    if (code == mark) {
      return {0, 0, false, taken};
    }
    if (++steps == period) {
      mark = code;
      steps = 0;
      period *= 2;
    }
  }
  if (sp == stack_bytes) {
    return {0, 0, false, taken};
  }
  const uint8_t first = static_cast<uint8_t>(code);
  stack[sp++] = first;
  if (dst != nullptr) {
    for (size_t i = 0; i < sp; ++i) {
      dst[i] = stack[sp - 1 - i];
    }
  }
  return {sp, first, false, taken};
}

// A valid code of a crunched entry once no budget takes its bytes: the
// effect of its string (old_code's and the first byte when it is not yet
// defined), worked out from its bytes (written at scratch) if its entry
// was defined before the budgets were spent, applied to the expander.
[[gnu::noinline]] uint32_t follow_effect(RleState& r, const LzwTables& t,
                                         uint32_t code, bool unknown,
                                         uint32_t prev_fx, uint8_t first_byte,
                                         uint8_t* scratch) {
  uint32_t fx;
  if (unknown) {
    fx = rle_fx_extend(prev_fx, first_byte);
  } else {
    fx = t.rle_fx[code];
    if ((fx & rle_fx_known) == 0) {
      const CodeCache& e = t.cache[code];
      fx = rle_fx_of(scratch, put_cached(scratch, t.cache, e.tail, e.meta, true));
      t.rle_fx[code] = fx;
    }
  }
  rle_fx_apply(r, fx);
  return fx;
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
// crunched entries); true once no budget takes another byte.
template <bool Crunched>
[[gnu::noinline]] bool hand_over(Decoder& d, const uint8_t* buf, size_t n,
                                 ByteSink* out, BlockBuffer& sink) {
  if constexpr (Crunched) {
    // Once both budgets are spent the repeats would only be dropped (an
    // entry that claims little can expand to gigabytes): the expander's
    // state, whose last literal carries over, is all that is kept, and
    // from then on it follows each code's effect instead of its bytes.
    if (budgets_spent(d.gate, out)) {
      rle_track_block(d.rle, buf, n);
      return true;
    }
    rle_put_block(d.rle, buf, n, sink);
    sink.flush();
    return budgets_spent(d.gate, out);
  } else {
    (void)sink;
    emit_block(d.gate, buf, n, out);
    return budgets_spent(d.gate, out);
  }
}

// The work allowances of one entry (see lzw.h).
constexpr uint64_t walk_slack = 4096;
constexpr uint64_t expand_slack = uint64_t{1} << 20;
inline uint64_t work_bound(const EntryHeader& h, uint64_t slack) {
  return 32 * (uint64_t{h.complen} + h.origlen) + slack;
}

template <bool Crunched>
DecodeResult expand(Decoder& d, const EntryHeader& h, ByteStream& s,
                    ByteSink* out, const LzwState& st) {
  const LzwTables& tables = d.lzw;
  CodeCache* __restrict const cache = tables.cache;
  uint32_t* __restrict const fx = tables.rle_fx;
  uint8_t* __restrict const buf = tables.out;
  const uint32_t max_width = st.max_width;
  const uint32_t table_limit = st.table_limit;
  uint32_t remaining = st.remaining;
  uint32_t width = 9;
  uint32_t max_code = 511;
  uint32_t next_free = 257;
  bool clear_pending = false;
  bool first_code = true;    // the next code is the entry's first
  bool after_clear = false;  // the next code follows a clear code
  uint32_t old_code = 0;
  uint8_t first_byte = 0;
  // old_code's string, when valid (prev_meta's valid bit says so), and
  // for crunched entries its run-length effect
  uint64_t prev_tail = 0;
  uint64_t prev_meta = 0;
  uint32_t prev_fx = rle_fx_none;
  size_t pos = 0;
  // Once both budgets are spent nothing more can be written or checked, so
  // the output is no longer handed over and long strings are not built;
  // the codes are still followed to stay exact (the tables carry over):
  // plain output only moves pos on (at most eight strings per chunk, which
  // the slack allows for), crunched output is followed through its effect
  // on the run-length expander and pos stays put.
  bool skip = budgets_spent(d.gate, out);
  uint64_t walk_left = work_bound(h, walk_slack);
  uint64_t expand_left = work_bound(h, expand_slack);
  BlockBuffer sink(d.gate, out);
  StreamStatus kept = StreamStatus::ready;
  bool overflow = false;
  bool cut = false;
  uint8_t padded[widest + 8];

  // Decodes one code that is neither a clear code nor the entry's first:
  // writes its string, defines the next entry and moves old_code on. After
  // a clear code the entry it defines extends a chain of the older
  // generation, so it is never valid. False when the literal walk would
  // overflow the decode stack, or the entry's work is cut off.
  auto decode = [&](uint32_t code, bool boundary) {
    const bool unknown = code >= next_free;
    uint64_t cur_tail = unknown ? prev_tail : cache[code].tail;
    uint64_t cur_meta = unknown ? prev_meta : cache[code].meta;
    uint32_t cur_fx = 0;
    uint8_t f;
    if (valid_of(cur_meta)) [[likely]] {
      f = first_of(cur_meta);
      if constexpr (Crunched) {
        if (skip) [[unlikely]] {
          cur_fx = follow_effect(d.rle, tables, code, unknown, prev_fx,
                                 first_byte, buf + pos);
        } else {
          const size_t len = len_of(cur_meta) + (unknown ? 1u : 0u);
          if (len > expand_left) [[unlikely]] {
            cut = true;
            return false;
          }
          expand_left -= len;
          pos += put_cached(buf + pos, cache, cur_tail, cur_meta, true);
          if (unknown) {
            buf[pos++] = first_byte;
          }
        }
      } else {
        pos += put_cached(buf + pos, cache, cur_tail, cur_meta, !skip);
        if (unknown) {
          buf[pos++] = first_byte;
        }
      }
    } else {
      // Crunched bytes are built even when skipping: the expander follows
      // them (pos stays put, so they are not handed over again).
      const bool build = Crunched || !skip;
      const Walked w = walk_chain(tables, unknown ? old_code : code, unknown,
                                  first_byte, build ? buf + pos : nullptr,
                                  walk_left);
      walk_left -= w.steps;
      if (w.len == 0) {
        cut = w.cut;
        return false;
      }
      f = w.first;
      // (The walk's allowance bounds the bytes it makes.)
      if (Crunched && skip) {
        rle_track_block(d.rle, buf + pos, w.len);
      } else {
        pos += w.len;
      }
    }
    if (next_free < table_limit) {
      const uint32_t prev_len = len_of(prev_meta);
      const uint32_t used = prev_len & 7u;
      const uint64_t tail =
          used != 0 ? prev_tail | static_cast<uint64_t>(f) << (8 * used) : f;
      const uint32_t anc = used != 0 ? anc_of(prev_meta) : old_code & 0xFFFF;
      const uint64_t meta = make_meta(
          anc, (prev_len + 1) & 0xFFFF, first_of(prev_meta),
          valid_of(prev_meta) && !boundary, old_code & 0xFFFF);
      cache[next_free].tail = tail;
      cache[next_free].meta = meta;
      uint32_t new_fx = 0;
      if constexpr (Crunched) {
        new_fx = skip ? rle_fx_extend(prev_fx, f) : 0;
        fx[next_free] = new_fx;
      }
      if (unknown) {
        const bool same = code == next_free;
        prev_tail = same ? tail : 0;
        prev_meta = same ? meta : 0;
        prev_fx = new_fx;
      } else {
        prev_tail = cur_tail;
        prev_meta = cur_meta;
        prev_fx = cur_fx;
      }
      ++next_free;
    } else {
      prev_tail = unknown ? 0 : cur_tail;
      prev_meta = unknown ? 0 : cur_meta;
      prev_fx = cur_fx;
    }
    old_code = code;
    first_byte = f;
    return true;
  };

  // One chunk per pass: the code reader's new-chunk step, then the codes
  // of the chunk. At the top of the code loop old_code and first_byte are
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
    if (static_cast<size_t>(s.end - s.next) >= 24) [[likely]] {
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
    const uint32_t ncodes =
        got == width ? 8 : static_cast<uint32_t>(8 * got) / width;
    if (ncodes == 0) [[unlikely]] {
      // A chunk too short for one whole code yields none, not even the
      // entry's first code or the one after a clear code.
      continue;
    }
    if (pos >= flush_at) [[unlikely]] {
      if (!skip) {
        skip = hand_over<Crunched>(d, buf, pos, out, sink);
        if constexpr (Crunched) {
          // From here on the effects are kept: old_code's first.
          if (skip && valid_of(prev_meta)) {
            prev_fx = rle_fx_of(
                buf, put_cached(buf, cache, prev_tail, prev_meta, true));
          }
        }
      }
      pos = 0;
    }
    // Room for the eight strings of this chunk, whatever they are.
    assert(pos < flush_at && pos + 8 * (stack_bytes + 8) <= out_size);
    const uint32_t mask = (1u << width) - 1;
    // The chunk's codes are independent of the tables: fetching their
    // entries ahead lets the misses of all of them overlap.
    uint32_t codes[8];
    for (uint32_t i = 0; i < 8; ++i) {
      const uint32_t bit = i * width;
      codes[i] = (load32(chunk + (bit >> 3)) >> (bit & 7)) & mask;
      prefetch(&cache[codes[i]]);
    }
    uint32_t i = 0;
    // The entry's first code and the code after a clear code open a chunk;
    // neither is checked for a clear code or for the stream's state.
    if (first_code) [[unlikely]] {
      first_code = false;
      const uint32_t code = codes[0];
      old_code = code;
      first_byte = static_cast<uint8_t>(code);
      prev_tail = cache[code & 0xFF].tail;
      prev_meta = code < 256 ? cache[code].meta : 0;
      if constexpr (Crunched) {
        rle_reset(d.rle);
        prev_fx = fx[code & 0xFF];
        if (skip) {
          rle_fx_apply(d.rle, prev_fx);
        } else {
          buf[pos++] = first_byte;
        }
      } else {
        buf[pos++] = first_byte;
      }
      i = 1;
    } else if (after_clear) [[unlikely]] {
      after_clear = false;
      if (!decode(codes[0], true)) {
        overflow = true;
        break;
      }
      i = 1;
    }
    // A stream that is not ready (a short chunk met the end of the file or
    // an error) stops the decoding at the next code read from this chunk.
    if (s.eof || s.error) [[unlikely]] {
      if (i < ncodes && next_free <= max_code) {
        kept = stream_status(s);
        break;
      }
      continue;
    }
    for (; i < ncodes; ++i) {
      if (next_free > max_code) {
        break;
      }
      const uint32_t code = codes[i];
      if (code == clear_code) [[unlikely]] {
        clear_pending = true;
        next_free = clear_code;
        after_clear = true;
        break;
      }
      if (!decode(code, false)) [[unlikely]] {
        overflow = true;
        goto done;
      }
    }
  }
done:
  if (!skip) {
    (void)hand_over<Crunched>(d, buf, pos, out, sink);
  }
  if constexpr (Crunched) {
    sink.flush();
  }
  d.lzw.cut = cut;
  if (overflow) {
    // Keep the archive in step: the rest of the entry is passed over.
    (void)seek_relative(s, remaining);
  }
  return finish_entry(d.gate, h, s, out, kept, overflow);
}

// The crunched step is past the compiler's inlining limit; flattening
// keeps it in the code loop (the plain one is inlined as it is).
[[gnu::flatten]] DecodeResult expand_crunched(Decoder& d, const EntryHeader& h,
                                              ByteStream& s, ByteSink* out,
                                              const LzwState& st) {
  return expand<true>(d, h, s, out, st);
}

}  // namespace

LzwTables::~LzwTables() {
  std::free(cache);
  std::free(stack);
  std::free(out);
  std::free(rle_fx);
}

bool lzw_allocate_tables(LzwTables& t) {
  if (t.cache == nullptr) {
    t.cache = static_cast<CodeCache*>(std::calloc(code_count, sizeof(CodeCache)));
    if (t.cache != nullptr) {
      set_literal_cache(t.cache);
    }
  }
  if (t.stack == nullptr) {
    t.stack = static_cast<uint8_t*>(std::calloc(stack_bytes, 1));
  }
  if (t.out == nullptr) {
    t.out = static_cast<uint8_t*>(std::calloc(out_size, 1));
  }
  if (t.rle_fx == nullptr) {
    t.rle_fx = static_cast<uint32_t*>(std::calloc(code_count, sizeof(uint32_t)));
    if (t.rle_fx != nullptr) {
      for (uint32_t c = 0; c < 256; ++c) {
        t.rle_fx[c] = rle_fx_extend(rle_fx_none, static_cast<uint8_t>(c));
      }
    }
  }
  return t.cache != nullptr && t.stack != nullptr && t.out != nullptr &&
         t.rle_fx != nullptr;
}

DecodeResult decode_lzw(Decoder& d, const EntryHeader& h, ByteStream& archive,
                        ByteSink* out, LzwVariant variant) {
  d.lzw.cut = false;
  LzwState st{};
  st.remaining = h.complen;
  if (variant == LzwVariant::squashed) {
    st.max_width = 13;
  } else if (h.lzw_width != 0) {
    st.max_width = h.lzw_width;
  } else {
    if (h.complen == 0) {
      return finish_entry(d.gate, h, archive, out, StreamStatus::ready);
    }
    st.max_width = read_byte(archive);
    st.remaining -= 1;
  }
  st.max_width = std::min(st.max_width, widest);
  st.table_limit = 1u << st.max_width;
  if (variant == LzwVariant::crunched) {
    return expand_crunched(d, h, archive, out, st);
  }
  return expand<false>(d, h, archive, out, st);
}
