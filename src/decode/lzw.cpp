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

// Strings are copied out of the bytes already expanded. The output buffer
// holds, in this order: the 256 one-byte strings of the literals, then the
// window, where expanded bytes are written and from which the table's
// strings are copied, then the staging area. Each code's string goes at
// the write position `cur`; bytes are handed to the gates once flush_at of
// them wait, or before the buffer is rearranged. Before each code, a write
// position past the end of the region in use (window or staging) starts it
// again, with the previous code's string moved to its start (the next code
// may extend it):
//  - while the table is filling, the window restarts: a new epoch, which
//    leaves every entry but the literals outside the window;
//  - once the table is full its strings no longer change: the window is
//    kept as it is and further output goes to the staging area, which
//    restarts in place; a clear code ends this and restarts the window.
// Any string can be written past the region's end (the extra room holds
// the longest walk), and a copy may write 16 bytes past its end.
constexpr size_t flush_at = 64 * 1024;
constexpr size_t window_start = 256;
// The window's size depends on the entry's widest code: it must hold what
// is written while the table fills, so that the strings of a full table
// lie in it (those that do not are built from their chains). Tables of up
// to 13 bits fill within 128 KiB of ordinary data (at 12 and 13 bits a
// larger window is no faster); 16-bit tables of text need 512 KiB (with
// 256 KiB they run at a third of the speed). Pages of the buffer past
// what an entry uses are never touched.
constexpr size_t window_bytes_max = 512 * 1024;
constexpr size_t window_bytes_for(uint32_t max_width) {
  return max_width <= 13 ? 128 * 1024 : window_bytes_max;
}
constexpr size_t out_size = window_start + window_bytes_max + flush_at + stack_bytes + 64;
static_assert(out_size < (size_t{1} << 21), "offsets fit a string record");

// Every code has two records. The string record (`strings`, 8 bytes, the
// one the code loop reads) gives where its string was last written in the
// output buffer, its length and first byte, the epoch of the window it was
// written in and whether it is valid; the chain record (`chains`, 4 bytes)
// holds the literal table entry: the prefix and the suffix.
//
// `valid` says that the whole chain was defined in the current table
// generation (since the entry began or the last clear code): such a chain
// is a fresh, loop-free extension of earlier ones, each prefix one byte
// shorter, and no entry in it is redefined before the generation ends.
// Codes 257 and up that are below next_free are exactly those defined in
// the current generation, so their flags are current; a chain that reaches
// into an older generation (the stale entries that damaged streams get at
// through old_code) is not valid and takes the literal walk, charged to the
// walk allowance. Literals 0-255 are valid for good. Entry 256 never is:
// only the code after a clear code defines it, and that code's entry is
// never valid, so a code whose string record is placed is never the clear
// code.
//
// A valid string whose epoch is the current one lies in the buffer at its
// offset; one of another epoch (or of epoch 0, which is never current:
// strings defined while nothing is written) is written by following its
// chain back to the first prefix that does lie there. Lengths of invalid
// entries may wrap; nothing reads them.
constexpr uint64_t string_record(uint32_t offset, uint32_t len, uint8_t first,
                                 uint32_t epoch, bool valid) {
  return uint64_t{offset} | uint64_t{len & 0xFFFF} << 21 |
         uint64_t{first} << 37 | uint64_t{epoch} << 45 | uint64_t{valid} << 63;
}
inline uint32_t offset_of(uint64_t r) { return r & 0x1FFFFF; }
inline uint32_t len_of(uint64_t r) { return (r >> 21) & 0xFFFF; }
inline uint8_t first_of(uint64_t r) { return static_cast<uint8_t>(r >> 37); }
inline bool valid_of(uint64_t r) { return (r >> 63) != 0; }
// Epochs take 18 bits; the top bits of a valid string record of the given
// epoch.
constexpr uint32_t epoch_mask = 0x3FFFF;
inline uint32_t placed_key(uint32_t epoch) { return 1u << 18 | epoch; }
inline bool placed(uint64_t r, uint32_t key) { return (r >> 45) == key; }
inline uint64_t unplaced(uint64_t r) { return r & ~(uint64_t{epoch_mask} << 45); }
// The record of a placed string as written again at `offset`.
inline uint64_t moved_to(uint64_t r, size_t offset) {
  return (r & ~uint64_t{0x1FFFFF}) | offset;
}
// The record of the entry that extends a placed string by one byte (at
// the same place: the byte is written right after it by the next code).
inline uint64_t extended(uint64_t r) { return r + (uint64_t{1} << 21); }

constexpr uint32_t chain_record(uint32_t prefix, uint8_t suffix) {
  return (prefix & 0xFFFF) | uint32_t{suffix} << 16;
}
inline uint32_t prefix_of(uint32_t c) { return c & 0xFFFF; }
inline uint8_t suffix_of(uint32_t c) { return static_cast<uint8_t>(c >> 16); }

// What a string does to the run-length expander of crunched entries, for
// use once no budget takes its bytes: for each state it may meet (a marker
// pending or not), the state it leaves and the last literal it sets, if
// any. Ten bits a state: pending, literal set, the literal; the state with
// a marker pending in bits 10 up; bit 20 says the effect is known. Entries
// keep their string's effect beside their string record, under the same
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

// Copies n bytes from src to dst 16 at a time (up to 15 bytes past the end
// of both are read or written). The copy may overlap the bytes past the
// source's end, never the source itself: src + n <= dst.
inline void copy_string(uint8_t* dst, const uint8_t* src, size_t n) {
  uint8_t chunk[16];
  std::memcpy(chunk, src, 16);
  std::memcpy(dst, chunk, 16);
  if (n > 16) [[unlikely]] {
    size_t k = 16;
    do {
      std::memcpy(chunk, src + k, 16);
      std::memcpy(dst + k, chunk, 16);
      k += 16;
    } while (k < n);
  }
}

// Writes the string of a valid code whose string does not lie in the
// window (of length len) at dst: the bytes of the first prefix in its
// chain that does lie there (a literal at the latest), then the suffixes
// of the chain after it, last first (the copy's scratch bytes past the
// prefix are written over).
[[gnu::noinline]] void put_unplaced(const LzwTables& t, uint8_t* dst,
                                    uint32_t code, size_t len, uint32_t key) {
  const uint64_t* const strings = t.strings;
  const uint32_t* const chains = t.chains;
  uint32_t at = code;
  size_t k = len;
  while (!placed(strings[at], key)) {
    at = prefix_of(chains[at]);
    --k;
  }
  assert(len_of(strings[at]) == k);
  copy_string(dst, t.out + offset_of(strings[at]), k);
  for (size_t i = len; i > k; --i) {
    const uint32_t c = chains[code];
    dst[i - 1] = suffix_of(c);
    code = prefix_of(c);
  }
}

// Writes a valid code's string at dst (up to 16 bytes of scratch past its
// end).
inline void put_string(const LzwTables& t, uint8_t* dst, uint32_t code,
                       uint64_t r, uint32_t key) {
  if (placed(r, key)) [[likely]] {
    copy_string(dst, t.out + offset_of(r), len_of(r));
  } else {
    put_unplaced(t, dst, code, len_of(r), key);
  }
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
  const uint32_t* const chains = t.chains;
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
    const uint32_t c = chains[code];
    stack[sp++] = suffix_of(c);
    code = prefix_of(c);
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
                                         uint8_t* scratch, uint32_t key) {
  uint32_t fx;
  if (unknown) {
    fx = rle_fx_extend(prev_fx, first_byte);
  } else {
    fx = t.rle_fx[code];
    if ((fx & rle_fx_known) == 0) {
      const uint64_t s = t.strings[code];
      put_string(t, scratch, code, s, key);
      fx = rle_fx_of(scratch, len_of(s));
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

// The chunk's codes, `width` bits each, least significant first (the
// chunk has 24 readable bytes).
template <uint32_t Width>
inline void read_codes(const uint8_t* chunk, uint32_t* codes) {
  constexpr uint32_t mask = (1u << Width) - 1;
#pragma GCC unroll 8
  for (uint32_t i = 0; i < 8; ++i) {
    const uint32_t bit = i * Width;
    codes[i] = (load32(chunk + (bit >> 3)) >> (bit & 7)) & mask;
  }
}

inline void read_chunk_codes(uint32_t width, const uint8_t* chunk,
                             uint32_t* codes) {
  switch (width) {
    case 9: read_codes<9>(chunk, codes); break;
    case 10: read_codes<10>(chunk, codes); break;
    case 11: read_codes<11>(chunk, codes); break;
    case 12: read_codes<12>(chunk, codes); break;
    case 13: read_codes<13>(chunk, codes); break;
    case 14: read_codes<14>(chunk, codes); break;
    case 15: read_codes<15>(chunk, codes); break;
    default: read_codes<16>(chunk, codes); break;
  }
}

// Runs of plain output read whole chunks at a time from the stream's
// buffer, for the codes that need nothing but their copy and, while the
// table fills, the entry they define (old_code's string, placed where it
// was just written, one byte longer): codes whose string is placed and
// below next_free. A run takes chunks while the stream holds 24 bytes of
// one, the entry has one left, fewer than flush_at bytes wait to be handed
// over and (while the table fills) the code width holds; it stops at the
// first code that is a clear code, is next_free or above, has a string
// that is not placed, or meets a write position at or past `limit`, which
// the caller then decodes with the rest of its chunk (left in `codes`,
// from `stop`; 8: the run ended between chunks, as it does where the
// table reaches the width's end, which is always a chunk's last code).
// With a full table at the widest code (Filling false) no code
// defines an entry and every code is below next_free.
struct CodeRun {
  uint64_t* strings;  // written while the table fills
  uint32_t* chains;
  uint8_t* buf;
  const uint8_t* in_end;
  size_t limit;
  size_t flush_end;  // the run ends before a chunk once cur reaches it
  uint32_t key;      // of the strings placed
  uint32_t max_code;
  uint32_t table_limit;
  // in and out
  const uint8_t* in;
  uint32_t remaining;
  size_t cur;
  uint32_t next_free;
  uint32_t old_code;
  uint64_t prev_rec;  // old_code's string record, placed where written
  // out
  size_t prev_out = 0;  // where old_code's string was written, if any code was
  uint32_t stop = 8;
  uint32_t codes[8] = {};
};

template <uint32_t Width, bool Filling>
[[gnu::noinline]] void run_codes(CodeRun& run) {
  uint64_t* __restrict const strings = run.strings;
  uint32_t* __restrict const chains = run.chains;
  uint8_t* __restrict const buf = run.buf;
  const uint8_t* const in_end = run.in_end;
  const size_t limit = run.limit;
  const size_t flush_end = run.flush_end;
  const uint32_t key = run.key;
  const uint32_t max_code = run.max_code;
  // while the table fills: the run ends once next_free reaches this
  const uint32_t fill_end = std::min(max_code + 1, run.table_limit);
  const uint8_t* in = run.in;
  uint32_t remaining = run.remaining;
  size_t cur = run.cur;
  uint32_t next_free = run.next_free;
  uint32_t old_code = run.old_code;
  uint64_t prev_rec = run.prev_rec;
  size_t prev_out = 0;
  uint32_t stop = 8;
  while (remaining >= Width && in_end - in >= 24 && cur < flush_end) {
    uint32_t codes[8];
    read_codes<Width>(in, codes);
    in += Width;
    remaining -= Width;
    if constexpr (Width > 12) {
      for (uint32_t i = 0; i < 8; ++i) {
        prefetch(&strings[codes[i]]);
      }
    }
#pragma GCC unroll 8
    for (uint32_t i = 0; i < 8; ++i) {
      const uint32_t code = codes[i];
      const uint64_t r = strings[code];
      // (A clear code's record is never placed; see string_record.)
      if ((Filling && code >= next_free) || !placed(r, key) || cur >= limit)
          [[unlikely]] {
        stop = i;
        std::memcpy(run.codes, codes, sizeof codes);
        goto out;
      }
      copy_string(buf + cur, buf + offset_of(r), len_of(r));
      if constexpr (Filling) {
        strings[next_free] = extended(prev_rec);
        chains[next_free] = chain_record(old_code, first_of(r));
        ++next_free;
      }
      prev_rec = moved_to(r, cur);
      prev_out = cur;
      old_code = code;
      cur += len_of(r);
      if (Filling && next_free == fill_end) {
        // Every code from a chunk's start defines an entry (the entry's
        // first code excepted, and the one after a clear code defines
        // 256), and each width holds a multiple of eight entries: a width's
        // last entry, and the table's, is its chunk's last code.
        assert(i == 7);
        goto out;
      }
    }
  }
out:
  run.in = in;
  run.remaining = remaining;
  run.cur = cur;
  run.next_free = next_free;
  run.old_code = old_code;
  run.prev_rec = prev_rec;
  run.prev_out = prev_out;
  run.stop = stop;
}

template <bool Filling>
void run_codes(uint32_t width, CodeRun& run) {
  switch (width) {
    case 9: run_codes<9, Filling>(run); break;
    case 10: run_codes<10, Filling>(run); break;
    case 11: run_codes<11, Filling>(run); break;
    case 12: run_codes<12, Filling>(run); break;
    case 13: run_codes<13, Filling>(run); break;
    case 14: run_codes<14, Filling>(run); break;
    case 15: run_codes<15, Filling>(run); break;
    default: run_codes<16, Filling>(run); break;
  }
}

// The epoch after `epoch`, 1 up to epoch_mask; when the count starts
// again, every string record is set to epoch 0 first, so that none is
// taken for one of the new epochs.
uint32_t next_epoch(LzwTables& t) {
  if (t.epoch == epoch_mask) {
    for (uint32_t c = 0; c < code_count; ++c) {
      t.strings[c] = unplaced(t.strings[c]);
    }
    t.epoch = 0;
  }
  ++t.epoch;
  for (uint32_t c = 0; c < 256; ++c) {
    t.strings[c] = string_record(c, 1, static_cast<uint8_t>(c), t.epoch, true);
  }
  return t.epoch;
}

template <bool Crunched>
DecodeResult expand(Decoder& d, const EntryHeader& h, ByteStream& s,
                    ByteSink* out, const LzwState& st) {
  LzwTables& tables = d.lzw;
  uint64_t* __restrict const strings = tables.strings;
  uint32_t* __restrict const chains = tables.chains;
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
  // old_code's string: whether it is valid, its length and where it was
  // written (buf[prev_out, cur)), and for crunched entries its run-length
  // effect
  bool prev_valid = false;
  uint32_t prev_len = 0;
  size_t prev_out = window_start;
  uint32_t prev_fx = rle_fx_none;
  // old_code's string record, placed where it was just written (0 when the
  // string is not valid); only while output goes to the window
  uint64_t prev_rec = 0;
  // The output buffer (see above): strings placed in the current epoch
  // carry read_key; write_key is what the strings written now carry (0
  // while they are not kept: in the staging area, or nothing is written).
  uint32_t epoch = next_epoch(tables);
  uint32_t read_key = placed_key(epoch);
  uint32_t write_key = read_key;
  bool staging = false;
  size_t cur = window_start;
  size_t handed = cur;  // buf[handed, cur) is not yet handed over
  const size_t window_end = window_start + window_bytes_for(max_width);
  const size_t staging_end = window_end + flush_at;
  size_t limit = window_end;
  // Once both budgets are spent nothing more can be written or checked, so
  // the output is no longer handed over and strings are not written; the
  // codes are still followed to stay exact (the tables carry over): plain
  // output only has its lengths looked up, crunched output is followed
  // through its effect on the run-length expander. The budgets are looked
  // at only where a chunk starts; `spent` says a hand-over since then
  // found them spent.
  bool skip = budgets_spent(d.gate, out);
  bool spent = skip;
  if (skip) {
    write_key = 0;
  }
  uint64_t walk_left = work_bound(h, walk_slack);
  uint64_t expand_left = work_bound(h, expand_slack);
  BlockBuffer sink(d.gate, out);
  StreamStatus kept = StreamStatus::ready;
  bool overflow = false;
  bool cut = false;
  uint8_t padded[widest + 8];

  auto hand_pending = [&] {
    if (!skip && cur != handed) {
      spent = hand_over<Crunched>(d, buf + handed, cur - handed, out, sink);
    }
    handed = cur;
  };
  // Before a code: a write position past the region in use starts it
  // again (see above), old_code's string moved to its start.
  auto make_room = [&]() __attribute__((always_inline)) {
    hand_pending();
    const bool full = next_free >= table_limit;
    size_t start;
    if (full) {
      if (!staging) {
        // The string last written may reach past the window; it is no
        // longer there once staging starts.
        const uint64_t r = strings[old_code];
        if (placed(r, read_key) && offset_of(r) + len_of(r) > window_end) {
          strings[old_code] = unplaced(r);
        }
        staging = true;
        write_key = 0;
      }
      start = window_end;
      limit = staging_end;
    } else {
      epoch = next_epoch(tables);
      read_key = placed_key(epoch);
      write_key = skip ? 0 : read_key;
      staging = false;
      start = window_start;
      limit = window_end;
    }
    if (prev_valid && !skip) {
      std::memmove(buf + start, buf + prev_out, prev_len);
    }
    prev_out = start;
    cur = start + (prev_valid && !skip ? prev_len : 0);
    handed = cur;
    prev_rec = prev_valid ? string_record(static_cast<uint32_t>(start), prev_len,
                                          first_byte, write_key & epoch_mask, true)
                          : 0;
  };

  // Decodes one code that is neither a clear code nor the entry's first:
  // writes its string, defines the next entry and moves old_code on. After
  // a clear code the entry it defines extends a chain of the older
  // generation, so it is never valid. False when the literal walk would
  // overflow the decode stack, or the entry's work is cut off.
  auto decode = [&](uint32_t code, bool boundary) __attribute__((always_inline)) {
    if (cur >= limit) [[unlikely]] {
      make_room();
    }
    const bool unknown = code >= next_free;
    const uint64_t r = unknown ? 0 : strings[code];
    const bool valid = unknown ? prev_valid : valid_of(r);
    const size_t at = cur;
    uint32_t cur_fx = 0;
    uint32_t len = 0;  // of a valid string
    uint8_t f;
    if (valid) [[likely]] {
      len = unknown ? prev_len + 1 : len_of(r);
      bool write = !skip;
      if constexpr (Crunched) {
        if (skip) [[unlikely]] {
          cur_fx = follow_effect(d.rle, tables, code, unknown, prev_fx,
                                 first_byte, buf + cur, read_key);
        } else {
          if (len > expand_left) [[unlikely]] {
            cut = true;
            return false;
          }
          expand_left -= len;
        }
      }
      if (write) [[likely]] {
        if (unknown) {
          copy_string(buf + cur, buf + prev_out, prev_len);
          buf[cur + prev_len] = first_byte;
        } else {
          put_string(tables, buf + cur, code, r, read_key);
        }
        cur += len;
      }
      f = unknown ? first_byte : first_of(r);
    } else {
      // Crunched bytes are built even when skipping: the expander follows
      // them (cur stays put, so they are not handed over again).
      const bool build = Crunched || !skip;
      const Walked w = walk_chain(tables, unknown ? old_code : code, unknown,
                                  first_byte, build ? buf + cur : nullptr,
                                  walk_left);
      walk_left -= w.steps;
      if (w.len == 0) {
        cut = w.cut;
        return false;
      }
      f = w.first;
      // (The walk's allowance bounds the bytes it makes.)
      if (!skip) {
        cur += w.len;
      } else if constexpr (Crunched) {
        rle_track_block(d.rle, buf + cur, w.len);
      }
    }
    if (next_free < table_limit) {
      const bool new_valid = prev_valid && !boundary;
      const uint32_t new_len = (prev_len + 1) & 0xFFFF;
      strings[next_free] =
          string_record(static_cast<uint32_t>(prev_out), new_len, first_byte,
                        write_key & epoch_mask, new_valid);
      chains[next_free] = chain_record(old_code, f);
      uint32_t new_fx = 0;
      if constexpr (Crunched) {
        new_fx = skip ? rle_fx_extend(prev_fx, f) : 0;
        fx[next_free] = new_fx;
      }
      if (unknown) {
        const bool same = code == next_free;
        prev_valid = same && new_valid;
        prev_len = new_len;
        prev_fx = new_fx;
      } else {
        prev_valid = valid;
        prev_len = len;
        prev_fx = cur_fx;
      }
      ++next_free;
    } else {
      prev_valid = !unknown && valid;
      prev_len = len;
      prev_fx = cur_fx;
    }
    if (!unknown && valid && write_key != 0 && !placed(r, read_key)) {
      // A string that had to be built from its chain lies here now.
      strings[code] = string_record(static_cast<uint32_t>(at), len, f, epoch, true);
    }
    prev_out = at;
    old_code = code;
    first_byte = f;
    prev_rec = prev_valid ? string_record(static_cast<uint32_t>(at), prev_len, f,
                                          write_key & epoch_mask, true)
                          : 0;
    return true;
  };

  // The same for a code whose string is placed, while output is written:
  // its string copied, the entry it defines extending old_code's (prev_rec,
  // placed where it was just written, one byte longer; in the staging area
  // the table is full).
  auto decode_placed = [&](uint32_t code) __attribute__((always_inline)) {
    const uint64_t r = strings[code];
    if (code >= next_free || !placed(r, read_key) || cur >= limit || skip)
        [[unlikely]] {
      return decode(code, false);
    }
    const uint32_t len = len_of(r);
    const size_t at = cur;
    copy_string(buf + at, buf + offset_of(r), len);
    const uint8_t f = first_of(r);
    if (next_free < table_limit) {
      strings[next_free] = extended(prev_rec);
      chains[next_free] = chain_record(old_code, f);
      ++next_free;
    }
    // (The record keeps where the string was; it is where it is now that
    // the next entry extends.)
    prev_rec = moved_to(r, at);
    prev_valid = true;
    prev_len = len;
    prev_out = at;
    old_code = code;
    first_byte = f;
    cur = at + len;
    return true;
  };

  // One chunk per pass: the code reader's new-chunk step, then the codes
  // of the chunk. While plain output is written with the table full, a
  // run of whole chunks goes first (run_full_table), and the chunk it
  // stopped in, if any, takes the place of the new one. At the top of the
  // code loop old_code and first_byte are those of the last code decoded,
  // and prev_valid, prev_len and prev_out describe its string.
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
    uint32_t codes[8];
    uint32_t i = 0;
    uint32_t ncodes = 8;
    bool resumed = false;  // codes[i, 8) are the rest of a chunk read
    if constexpr (!Crunched) {
      const bool full = next_free == table_limit && width == max_width;
      const bool filling =
          next_free < table_limit && next_free <= max_code && !staging;
      if ((full || filling) && !skip && !spent && !first_code &&
          !after_clear && !s.eof && !s.error) {
        CodeRun run{strings, chains, buf, s.end, limit, handed + flush_at,
                    read_key, max_code, table_limit, s.next, remaining, cur,
                    next_free, old_code, prev_rec};
        if (full) {
          run_codes<false>(width, run);
        } else {
          run_codes<true>(width, run);
        }
        if (run.prev_out != 0) {
          old_code = run.old_code;
          first_byte = first_of(run.prev_rec);
          prev_valid = true;
          prev_len = len_of(run.prev_rec);
          prev_out = run.prev_out;
          prev_rec = run.prev_rec;
          next_free = run.next_free;
        }
        s.next += run.in - s.next;
        remaining = run.remaining;
        cur = run.cur;
        if (run.stop < 8) {
          std::memcpy(codes, run.codes, sizeof codes);
          i = run.stop;
          resumed = true;
        } else if (next_free > max_code) {
          continue;  // the rest of the chunk is passed over; a wider code
        }
      }
    }
    if (!resumed) {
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
      ncodes = got == width ? 8 : static_cast<uint32_t>(8 * got) / width;
      if (ncodes == 0) [[unlikely]] {
        // A chunk too short for one whole code yields none, not even the
        // entry's first code or the one after a clear code.
        continue;
      }
      if (!skip && (spent || cur - handed >= flush_at)) [[unlikely]] {
        hand_pending();
        if (spent) {
          skip = true;
          write_key = 0;
          if constexpr (Crunched) {
            // From here on the effects are kept: old_code's first.
            if (prev_valid) {
              prev_fx = rle_fx_of(buf + prev_out, prev_len);
            }
          }
        }
      }
      read_chunk_codes(width, chunk, codes);
      for (uint32_t k = 0; k < 8; ++k) {
        prefetch(&strings[codes[k]]);
      }
      // The entry's first code and the code after a clear code open a
      // chunk; neither is checked for a clear code or for the stream's
      // state.
      if (first_code) [[unlikely]] {
        first_code = false;
        const uint32_t code = codes[0];
        old_code = code;
        first_byte = static_cast<uint8_t>(code);
        prev_valid = code < 256;
        prev_len = 1;
        prev_out = cur;
        prev_rec = prev_valid ? string_record(static_cast<uint32_t>(cur), 1,
                                              first_byte,
                                              write_key & epoch_mask, true)
                              : 0;
        if constexpr (Crunched) {
          rle_reset(d.rle);
          prev_fx = fx[code & 0xFF];
          if (skip) {
            rle_fx_apply(d.rle, prev_fx);
          } else {
            buf[cur++] = first_byte;
          }
        } else {
          if (!skip) {
            buf[cur++] = first_byte;
          }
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
      // A stream that is not ready (a short chunk met the end of the file
      // or an error) stops the decoding at the next code read from this
      // chunk.
      if (s.eof || s.error) [[unlikely]] {
        if (i < ncodes && next_free <= max_code) {
          kept = stream_status(s);
          break;
        }
        continue;
      }
    }
    for (; i < ncodes; ++i) {
      if (next_free > max_code) {
        break;
      }
      const uint32_t code = codes[i];
      if (code == clear_code) [[unlikely]] {
        assert(!valid_of(strings[clear_code]));
        clear_pending = true;
        next_free = clear_code;
        after_clear = true;
        if (staging) {
          limit = 0;  // the window starts again at the next code
        }
        break;
      }
      bool ok;
      if constexpr (Crunched) {
        ok = decode(code, false);
      } else {
        ok = decode_placed(code);
      }
      if (!ok) [[unlikely]] {
        overflow = true;
        goto done;
      }
    }
  }
done:
  hand_pending();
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
  std::free(strings);
  std::free(chains);
  std::free(stack);
  std::free(out);
  std::free(rle_fx);
}

bool lzw_allocate_tables(LzwTables& t) {
  if (t.strings == nullptr) {
    t.strings = static_cast<uint64_t*>(std::calloc(code_count, sizeof(uint64_t)));
  }
  if (t.chains == nullptr) {
    t.chains = static_cast<uint32_t*>(std::calloc(code_count, sizeof(uint32_t)));
    if (t.chains != nullptr) {
      for (uint32_t c = 0; c < 256; ++c) {
        t.chains[c] = chain_record(0, static_cast<uint8_t>(c));
      }
    }
  }
  if (t.stack == nullptr) {
    t.stack = static_cast<uint8_t*>(std::calloc(stack_bytes, 1));
  }
  if (t.out == nullptr) {
    t.out = static_cast<uint8_t*>(std::calloc(out_size, 1));
    if (t.out != nullptr) {
      for (uint32_t c = 0; c < 256; ++c) {
        t.out[c] = static_cast<uint8_t>(c);
      }
    }
  }
  if (t.rle_fx == nullptr) {
    t.rle_fx = static_cast<uint32_t*>(std::calloc(code_count, sizeof(uint32_t)));
    if (t.rle_fx != nullptr) {
      for (uint32_t c = 0; c < 256; ++c) {
        t.rle_fx[c] = rle_fx_extend(rle_fx_none, static_cast<uint8_t>(c));
      }
    }
  }
  return t.strings != nullptr && t.chains != nullptr && t.stack != nullptr &&
         t.out != nullptr && t.rle_fx != nullptr;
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
