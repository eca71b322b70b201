#include "decode/crunch_old.h"

#include <algorithm>
#include <cassert>
#include <cstdlib>
#include <cstring>

#include "decode/decoder.h"
#include "decode/rle.h"

namespace {

constexpr int slots = 4096;
constexpr size_t block = 32 * 1024;

// One table of strings. A slot's string is written 8 bytes a step: `tail`
// holds its bytes from the last multiple of 8 on, and `meta` the slot whose
// string is the part before them (bits 0-11), the length (bits 12-23, 0 for
// a free slot) and the first byte (bits 24-31). `effect` is what the
// string does to the run-length expander from either state of its pending
// marker (low and high half): bits 0-8 the last literal afterwards (256:
// unchanged), bit 9 a marker pending afterwards.
struct Table {
  struct Slot {
    uint64_t tail;
    uint32_t meta;
    uint32_t effect;
  };
  Slot slot[slots];
  uint16_t chain[slots];  // the first slot of the chain this one is on
  uint16_t last[slots];   // for a chain's first slot: its last slot
  uint64_t free_words[slots / 64];  // a set bit: the slot is free
  uint64_t free_summary;            // a set bit: that word has a free slot
  int count;
};

}  // namespace

struct CrunchOldStore {
  Table table;
  Table initial[2];                // the 256 one-byte strings: 5-6, 7
  uint16_t initial_slots[2][256];  // where each initial table holds them
  int current;                     // the initial table `table` began as
  // Slots written since `table` was last made from an initial table.
  uint16_t touched[slots];
  size_t touched_count;
  uint64_t touched_bits[slots / 64];
  // Four strings past `block`, each with 8 bytes of room for a whole step.
  uint8_t out[block + 4 * (slots + 8)];
  bool ready;  // the tables above are set up (calloc leaves it false)
};

namespace {

constexpr uint32_t no_pred = 0xFFFF;
constexpr uint32_t unchanged = 256;  // effect: the last literal stays
constexpr uint32_t pending = 0x200;  // effect: a marker is pending
// The empty string's effect: from either state, nothing changes.
constexpr uint32_t no_effect = unchanged | (unchanged | pending) << 16;

constexpr uint32_t hash(bool multiply, uint32_t pred, uint32_t c) {
  const uint32_t sum = (pred + c) & 0xFFFF;
  if (multiply) {
    return (sum * 15073u) & 0xFFF;
  }
  const uint32_t k = sum | 0x800;
  return ((k * k) >> 6) & 0xFFF;
}
static_assert(hash(false, no_pred, 0) == 0x800);
static_assert(hash(false, no_pred, 1) == 0 && hash(true, no_pred, 1) == 0,
              "byte 1 is placed first at slot 0 by both hashes");

// One more byte through the run-length expander, for one half of an effect.
constexpr uint32_t step_half(uint32_t half, uint32_t c) {
  if ((half & pending) != 0) {
    return half & 0x1FF;  // c is a count
  }
  if (c == rle_marker) {
    return (half & 0x1FF) | pending;
  }
  return c;
}
constexpr uint32_t step_effect(uint32_t e, uint32_t c) {
  return step_half(e & 0xFFFF, c) | step_half(e >> 16, c) << 16;
}

void touch(CrunchOldStore& t, uint32_t s) {
  uint64_t& word = t.touched_bits[s >> 6];
  const uint64_t bit = uint64_t{1} << (s & 63);
  if ((word & bit) == 0) {
    word |= bit;
    t.touched[t.touched_count++] = static_cast<uint16_t>(s);
  }
}

// The first free slot from `from` upward, wrapping; the table has one.
uint32_t find_free(const Table& tb, uint32_t from) {
  uint32_t w = from >> 6;
  const uint64_t here = tb.free_words[w] & (~uint64_t{0} << (from & 63));
  if (here != 0) {
    return w * 64 + static_cast<uint32_t>(__builtin_ctzll(here));
  }
  uint64_t words = w == 63 ? 0 : tb.free_summary & (~uint64_t{0} << (w + 1));
  if (words == 0) {
    words = tb.free_summary;
  }
  w = static_cast<uint32_t>(__builtin_ctzll(words));
  return w * 64 + static_cast<uint32_t>(__builtin_ctzll(tb.free_words[w]));
}

inline uint32_t make_meta(uint32_t anc, uint32_t length, uint32_t first) {
  return anc | length << 12 | first << 24;
}
inline uint32_t anc_of(uint32_t meta) { return meta & 0xFFF; }
inline uint32_t length_of(uint32_t meta) { return (meta >> 12) & 0xFFF; }
inline uint32_t first_of(uint32_t meta) { return meta >> 24; }

// Places the string of `pred` (no_pred: the empty string) followed by c;
// the table has room. Returns its slot.
template <bool Multiply>
uint32_t insert(CrunchOldStore& t, uint32_t pred, uint32_t c) {
  Table& tb = t.table;
  const uint32_t h = hash(Multiply, pred, c);
  uint32_t s = h;
  if (length_of(tb.slot[h].meta) == 0) {
    tb.chain[s] = static_cast<uint16_t>(s);
    tb.last[s] = static_cast<uint16_t>(s);
  } else {
    // Slot 0 is never free (byte 1 takes it first), so the link to the
    // slot found is never the link of 0 that would end the chain.
    const uint32_t head = tb.chain[h];
    s = find_free(tb, (tb.last[head] + 101u) & 0xFFF);
    assert(s != 0);
    tb.chain[s] = static_cast<uint16_t>(head);
    tb.last[head] = static_cast<uint16_t>(s);
    touch(t, head);
  }
  touch(t, s);
  Table::Slot& to = tb.slot[s];
  if (pred == no_pred) {
    to = {c, make_meta(0, 1, c), step_effect(no_effect, c)};
  } else {
    const Table::Slot& p = tb.slot[pred];
    const uint32_t length = length_of(p.meta);
    const uint32_t used = length & 7;
    to.tail = used != 0 ? p.tail | uint64_t{c} << (8 * used) : c;
    to.meta = make_meta(used != 0 ? anc_of(p.meta) : pred, length + 1,
                        first_of(p.meta));
    to.effect = step_effect(p.effect, c);
  }
  uint64_t& word = tb.free_words[s >> 6];
  word &= ~(uint64_t{1} << (s & 63));
  if (word == 0) {
    tb.free_summary &= ~(uint64_t{1} << (s >> 6));
  }
  ++tb.count;
  return s;
}

void copy_slot(Table& to, const Table& from, uint32_t s) {
  to.slot[s] = from.slot[s];
  to.chain[s] = from.chain[s];
  to.last[s] = from.last[s];
}

// Makes the table the initial one of `which` again, rewriting only the
// slots that differ: those written since, and when the hash changes the
// one-byte strings of both.
void begin_entry(CrunchOldStore& t, int which) {
  const Table& from = t.initial[which];
  for (size_t i = 0; i < t.touched_count; ++i) {
    copy_slot(t.table, from, t.touched[i]);
  }
  if (which != t.current) {
    for (int c = 0; c < 256; ++c) {
      copy_slot(t.table, from, t.initial_slots[t.current][c]);
      copy_slot(t.table, from, t.initial_slots[which][c]);
    }
  }
  std::memcpy(t.table.free_words, from.free_words, sizeof from.free_words);
  t.table.free_summary = from.free_summary;
  t.table.count = from.count;
  std::memset(t.touched_bits, 0, sizeof t.touched_bits);
  t.touched_count = 0;
  t.current = which;
}

inline void store8(uint8_t* dst, uint64_t v) { std::memcpy(dst, &v, 8); }

// Writes the string of a slot in use at dst (with up to 7 bytes of scratch
// past its end) and returns its length.
inline uint32_t write_string(const Table& tb, uint32_t code, uint8_t* dst) {
  const Table::Slot& e = tb.slot[code];
  const uint32_t length = length_of(e.meta);
  uint32_t k = (length - 1) & ~7u;
  store8(dst + k, e.tail);
  uint32_t a = anc_of(e.meta);
  while (k != 0) {
    k -= 8;
    store8(dst + k, tb.slot[a].tail);
    a = anc_of(tb.slot[a].meta);
  }
  return length;
}

struct Ending {
  bool damaged = false;
  bool ran_out = false;
  uint32_t unread = 0;  // entry bytes not read
};

// The codes of one entry. At the top of the code loop `old` is the last
// code (a slot in use) and t.out[0, pos) holds bytes not yet handed on.
// Once both budgets are spent (`produce` false) strings are no longer
// written: method 5 hands on nothing, 6 and 7 hand the expander at most
// three bytes per code that leave it as the string would, from `marker`,
// its pending marker after the bytes in t.out (kept only then).
template <bool Rle, bool Multiply>
Ending expand(Decoder& d, ByteStream& s, uint32_t remaining, ByteSink* out,
              BlockBuffer& sink) {
  CrunchOldStore& t = *d.crunch_old.store;
  Table& tb = t.table;
  uint8_t* const buf = t.out;
  size_t pos = 0;
  bool produce = !budgets_spent(d.gate, out);
  bool first_code = true;
  uint32_t old = 0;
  uint32_t marker = 0;
  Ending end;

  auto hand_over = [&]() {
    if (produce) {
      if constexpr (Rle) {
        rle_put_block(d.rle, buf, pos, sink);
      } else {
        emit_block(d.gate, buf, pos, out);
      }
      produce = !budgets_spent(d.gate, out);
      marker = d.rle.repeat_pending ? 1 : 0;
    } else if constexpr (Rle) {
      rle_track_block(d.rle, buf, pos);
    }
    pos = 0;
  };

  // False when the entry is damaged.
  auto decode = [&](uint32_t code) {
    bool defined = false;
    if (length_of(tb.slot[code].meta) == 0) [[unlikely]] {
      // Only the string that this code itself defines may be unknown.
      if (first_code || tb.count == slots ||
          insert<Multiply>(t, old, first_of(tb.slot[old].meta)) != code) {
        return false;
      }
      defined = true;
    }
    if (produce) {
      pos += write_string(tb, code, buf + pos);
    } else if constexpr (Rle) {
      const uint32_t e = (tb.slot[code].effect >> (16 * marker)) & 0x3FF;
      if (marker != 0) {
        buf[pos++] = 1;  // a count, taken as the pending marker's
      }
      if ((e & 0x1FF) != unchanged) {
        buf[pos++] = static_cast<uint8_t>(e);
      }
      marker = e >> 9;
      if (marker != 0) {
        buf[pos++] = rle_marker;
      }
    }
    if (!first_code && !defined && tb.count < slots) {
      (void)insert<Multiply>(t, old, first_of(tb.slot[code].meta));
    }
    first_code = false;
    old = code;
    return true;
  };

  // Two codes per pass; a short read gives the codes its bytes hold. Once
  // the table is full no slot is empty and none changes, so while strings
  // are wanted the codes go four at a time with nothing to check.
  while (remaining > 0) {
    if (pos >= block) [[unlikely]] {
      hand_over();
    }
    if (tb.count == slots && produce) {
      while (remaining >= 6 && s.end - s.next >= 6 && pos < block) {
        const uint8_t* p = s.next;
        const uint32_t c0 = static_cast<uint32_t>(p[0] << 4 | p[1] >> 4);
        const uint32_t c1 = (p[1] & 0xFu) << 8 | p[2];
        const uint32_t c2 = static_cast<uint32_t>(p[3] << 4 | p[4] >> 4);
        const uint32_t c3 = (p[4] & 0xFu) << 8 | p[5];
        s.next += 6;
        remaining -= 6;
        pos += write_string(tb, c0, buf + pos);
        pos += write_string(tb, c1, buf + pos);
        pos += write_string(tb, c2, buf + pos);
        pos += write_string(tb, c3, buf + pos);
        old = c3;
      }
      if (remaining == 0) {
        break;
      }
      if (pos >= block) {
        continue;
      }
    }
    uint8_t b[3];
    uint32_t got;
    if (remaining >= 3 && s.end - s.next >= 3) [[likely]] {
      std::memcpy(b, s.next, 3);
      s.next += 3;
      got = 3;
    } else {
      const uint32_t want = std::min<uint32_t>(3, remaining);
      got = static_cast<uint32_t>(read_block(s, b, want));
      end.ran_out = got < want;
    }
    remaining -= got;
    if (got >= 2 && !decode(static_cast<uint32_t>(b[0] << 4 | b[1] >> 4))) {
      end.damaged = true;
      break;
    }
    if (got == 3 && !decode((b[1] & 0xFu) << 8 | b[2])) {
      end.damaged = true;
      break;
    }
    if (end.ran_out) {
      break;
    }
  }
  hand_over();
  end.unread = remaining;
  return end;
}

template <bool Multiply>
void fill_initial(CrunchOldStore& t, int which) {
  Table& tb = t.table;
  std::memset(&tb, 0, sizeof tb);
  std::memset(tb.free_words, 0xFF, sizeof tb.free_words);
  tb.free_summary = ~uint64_t{0};
  for (uint32_t c = 0; c < 256; ++c) {
    t.initial_slots[which][c] =
        static_cast<uint16_t>(insert<Multiply>(t, no_pred, c));
  }
  t.initial[which] = tb;
}

// The table's starting state, made when the first entry needs it (a run
// that expands no such entry never touches the storage).
void set_up(CrunchOldStore& s) {
  fill_initial<false>(s, 0);
  fill_initial<true>(s, 1);
  s.table = s.initial[0];
  std::memset(s.touched_bits, 0, sizeof s.touched_bits);
  s.touched_count = 0;
  s.current = 0;
  s.ready = true;
}

template <bool Rle, bool Multiply>
DecodeResult decode_crunched_old(Decoder& d, const EntryHeader& h,
                                 ByteStream& archive, ByteSink* out) {
  rle_reset(d.rle);
  if (h.complen == 0) {
    return finish_entry(d.gate, h, archive, out, StreamStatus::ready);
  }
  CrunchOldStore& store = *d.crunch_old.store;
  if (!store.ready) [[unlikely]] {
    set_up(store);
  }
  begin_entry(store, Multiply ? 1 : 0);
  BlockBuffer sink(d.gate, out);
  const Ending end = expand<Rle, Multiply>(d, archive, h.complen, out, sink);
  sink.flush();
  const StreamStatus kept = end.ran_out ? stream_status(archive) : StreamStatus::ready;
  if (end.damaged) {
    // Keep the archive in step: the rest of the entry is passed over.
    (void)seek_relative(archive, end.unread);
  }
  return finish_entry(d.gate, h, archive, out, kept, end.damaged);
}


}  // namespace

CrunchOldTables::~CrunchOldTables() { std::free(store); }

bool crunch_old_allocate_tables(CrunchOldTables& t) {
  if (t.store != nullptr) {
    return true;
  }
  t.store = static_cast<CrunchOldStore*>(std::calloc(1, sizeof(CrunchOldStore)));
  return t.store != nullptr;
}

DecodeResult decode_crunched_5(Decoder& d, const EntryHeader& h,
                               ByteStream& archive, ByteSink* out) {
  return decode_crunched_old<false, false>(d, h, archive, out);
}
DecodeResult decode_crunched_6(Decoder& d, const EntryHeader& h,
                               ByteStream& archive, ByteSink* out) {
  return decode_crunched_old<true, false>(d, h, archive, out);
}
DecodeResult decode_crunched_7(Decoder& d, const EntryHeader& h,
                               ByteStream& archive, ByteSink* out) {
  return decode_crunched_old<true, true>(d, h, archive, out);
}
