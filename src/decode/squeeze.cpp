#include "decode/squeeze.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "decode/decoder.h"
#include "decode/rle.h"

namespace {

constexpr int max_nodes = 256;
constexpr int end_symbol = 256;
constexpr int lookup_bits = 12;
constexpr size_t block = 32 * 1024;
// A lookup entry: a symbol (bits 0-8) and its code length (bits 9-12), or
// with long_code set the node (bits 0-7) that all lookup_bits bits lead to.
constexpr uint16_t long_code = 0x8000;

}  // namespace

// `runs` resolves the same bits to up to three byte symbols at once: the
// length of their codes in bits 0-5 (so that the entry itself is the shift
// count), how many in bits 6-7 (0: take `lookup`, for the end symbol or a
// long code) and the bytes in bits 8-31, stored with one 4-byte write.
struct SqueezeStore {
  int16_t child[max_nodes][2];
  uint16_t lookup[1 << lookup_bits];
  uint32_t runs[1 << lookup_bits];
  uint8_t symbols[block + 4];  // decoded bytes before the run-length expander
};

namespace {

enum class Tree { ok, empty, damaged, ran_out };

// The entry's bits, least significant first: `held` of them are in `bits`,
// and the bits above those are zero or copies of the entry's next bytes
// (which a later refill writes over with the same values), so a lookup
// near the end of the data sees zeros past the last byte.
struct BitReader {
  uint64_t bits = 0;
  uint32_t held = 0;
  uint32_t remaining = 0;  // entry bytes not yet taken from the stream
  bool ran_out = false;    // end of file or an error inside the entry
};

[[gnu::noinline]] void refill_slow(BitReader& br, ByteStream& s) {
  while (br.held <= 56 && br.remaining > 0 && !br.ran_out) {
    const uint8_t b = read_byte(s);
    if (s.eof || s.error) {
      br.ran_out = true;
      return;
    }
    br.bits |= uint64_t{b} << br.held;
    br.held += 8;
    --br.remaining;
  }
}

// Checks the `count` nodes of t.child: every child is a node or a symbol,
// and no path from the root comes back to a node on it. Sets `deepest` to
// the length of the longest code. Each node reachable from the root is
// finished once, by a depth-first walk on an explicit stack.
bool check_tree(const SqueezeStore& t, int count, int& deepest) {
  for (int n = 0; n < count; ++n) {
    for (int bit = 0; bit < 2; ++bit) {
      const int v = t.child[n][bit];
      if (v >= count || v < -(end_symbol + 1)) {
        return false;
      }
    }
  }
  enum : uint8_t { unseen, open, done };
  uint8_t state[max_nodes] = {};
  int depth[max_nodes];  // for a done node: its longest code below it
  struct Frame {
    int node;
    int next_bit;
  };
  Frame stack[max_nodes + 1];
  int sp = 0;
  stack[sp++] = {0, 0};
  state[0] = open;
  while (sp > 0) {
    Frame& f = stack[sp - 1];
    if (f.next_bit == 2) {
      int longest = 0;
      for (int bit = 0; bit < 2; ++bit) {
        const int c = t.child[f.node][bit];
        longest = std::max(longest, 1 + (c < 0 ? 0 : depth[c]));
      }
      depth[f.node] = longest;
      state[f.node] = done;
      --sp;
      continue;
    }
    const int c = t.child[f.node][f.next_bit++];
    if (c < 0 || state[c] == done) {
      continue;
    }
    if (state[c] == open) {
      return false;
    }
    state[c] = open;
    stack[sp++] = {c, 0};
  }
  deepest = depth[0];
  return true;
}

// Fills the lookup table for k bits: a leaf at depth d <= k fills the
// 2^(k-d) entries that begin with its code, a node at depth k the one entry
// that leads to it. Each path of fewer than k bits is visited once.
void fill_lookup(SqueezeStore& t, int k) {
  struct Visit {
    int node;
    int depth;
    uint32_t code;  // the bits that lead to it
  };
  Visit stack[2 * lookup_bits + 2];
  int sp = 0;
  stack[sp++] = {0, 0, 0};
  while (sp > 0) {
    const Visit v = stack[--sp];
    const int d = v.depth + 1;
    for (int bit = 0; bit < 2; ++bit) {
      const int c = t.child[v.node][bit];
      const uint32_t code = v.code | static_cast<uint32_t>(bit) << v.depth;
      if (c < 0) {
        const uint16_t e = static_cast<uint16_t>(-(c + 1) | d << 9);
        for (uint32_t i = code; i < (1u << k); i += 1u << d) {
          t.lookup[i] = e;
        }
      } else if (d == k) {
        t.lookup[code] = static_cast<uint16_t>(long_code | c);
      } else {
        stack[sp++] = {c, d, code};
      }
    }
  }
}

// Follows every short byte code with up to two more short byte codes, as
// long as all of them fit in the k bits.
void fill_runs(SqueezeStore& t, int k) {
  const uint32_t size = 1u << k;
  for (uint32_t i = 0; i < size; ++i) {
    uint32_t run = 0;
    uint32_t used = 0;
    uint32_t count = 0;
    while (count < 3) {
      const uint16_t e = t.lookup[i >> used];
      const uint32_t len = e >> 9;
      if ((e & long_code) != 0 || (e & 0x1FF) == end_symbol ||
          used + len > static_cast<uint32_t>(k)) {
        break;
      }
      run |= uint32_t{static_cast<uint8_t>(e)} << (8 + 8 * count);
      used += len;
      ++count;
    }
    t.runs[i] = count == 0 ? 0 : run | count << 6 | used;
  }
}

// Reads the node count and every node (all of them before any is looked
// at), then checks the tree and builds the lookup table for k bits.
Tree read_tree(SqueezeStore& t, ByteStream& s, uint32_t& remaining, int& k) {
  uint8_t raw[4 * max_nodes];
  if (remaining < 2) {
    remaining = 0;
    return read_block(s, raw, 1) < 1 ? Tree::ran_out : Tree::damaged;
  }
  remaining -= 2;
  if (read_block(s, raw, 2) < 2) {
    return Tree::ran_out;
  }
  const uint32_t count = raw[0] | raw[1] << 8;
  if (count > max_nodes || remaining < 4 * count) {
    return Tree::damaged;
  }
  const size_t n = 4 * count;
  remaining -= static_cast<uint32_t>(n);
  if (read_block(s, raw, n) < n) {
    return Tree::ran_out;
  }
  if (count == 0) {
    return Tree::empty;
  }
  for (uint32_t i = 0; i < count; ++i) {
    for (int bit = 0; bit < 2; ++bit) {
      const uint8_t* p = raw + 4 * i + 2 * bit;
      t.child[i][bit] = static_cast<int16_t>(p[0] | p[1] << 8);
    }
  }
  int deepest = 0;
  if (!check_tree(t, static_cast<int>(count), deepest)) {
    return Tree::damaged;
  }
  k = std::min(deepest, lookup_bits);
  while (k > 1 && (1u << k) > 16 * (2 + 4 * count)) {
    --k;
  }
  fill_lookup(t, k);
  fill_runs(t, k);
  return Tree::ok;
}

// Hands decoded bytes to the run-length expander; once neither budget
// takes another byte only the expander's state is kept up to date.
void hand_over(Decoder& d, const uint8_t* p, size_t n, ByteSink* out,
               BlockBuffer& sink) {
  if (budgets_spent(d.gate, out)) {
    rle_track_block(d.rle, p, n);
  } else {
    rle_put_block(d.rle, p, n, sink);
  }
}

// Writes the (up to three) bytes of a `runs` entry, and one byte of junk
// after them that the next write or the block's end passes over.
inline void put_run(uint8_t* p, uint32_t r) {
  const uint32_t bytes = r >> 8;
  std::memcpy(p, &bytes, 4);
}

// The codes, up to the end symbol or the end of the data; true when the
// end symbol stopped them. At the top of the loop `pos` (< block) decoded
// bytes wait in t.symbols, and a table entry is trusted only when the
// length of its codes is within the bits held; runs of byte codes go in
// one step, anything else one code at a time. The reader's bits are kept
// in locals (and so in registers) while the loop runs.
bool decode_codes(Decoder& d, SqueezeStore& t, ByteStream& s, BitReader& reader,
                  int k, ByteSink* out, BlockBuffer& sink) {
  const uint32_t mask = (1u << k) - 1;
  uint8_t* const buf = t.symbols;
  const uint32_t* const runs = t.runs;
  const uint16_t* const lookup = t.lookup;
  uint64_t bits = reader.bits;
  uint32_t held = reader.held;
  uint32_t remaining = reader.remaining;
  uint8_t* next = s.next;
  uint8_t* end = s.end;
  size_t pos = 0;
  bool ended = false;
  auto refill_now = [&] {
    if (remaining >= 8 && end - next >= 8) [[likely]] {
      uint64_t v;
      std::memcpy(&v, next, 8);
      bits |= v << held;
      const uint32_t n = (63 - held) >> 3;
      next += n;
      remaining -= n;
      held += 8 * n;
      return;
    }
    reader.bits = bits;
    reader.held = held;
    reader.remaining = remaining;
    s.next = next;
    refill_slow(reader, s);
    bits = reader.bits;
    held = reader.held;
    remaining = reader.remaining;
    next = s.next;
    end = s.end;
  };
  auto take = [&](uint32_t n) {
    bits >>= n;
    held -= n;
  };
  for (;;) {
    // Away from the ends of the data and of the block: one refill (to 54
    // bits or more) covers three steps of up to 12 bits each, and the
    // first of them is looked up before the refill (the 12 bits or more
    // held already hold its codes), so that the refill stays off the
    // chain of loads. The bits are held two places up (`wide`, below them
    // two bits of no meaning), so that masking them gives the byte offset
    // of the entry straight away.
    if (held >= 12 && held <= 61 && remaining >= 8 && end - next >= 8 &&
        pos + 9 <= block) [[likely]] {
      const char* const table = reinterpret_cast<const char*>(runs);
      const uint64_t offset_mask = uint64_t{mask} << 2;
      uint64_t wide = bits << 2;
      bool all = true;
      do {
        uint32_t r;
        std::memcpy(&r, table + (wide & offset_mask), 4);
        uint64_t v;
        std::memcpy(&v, next, 8);
        wide |= v << (held + 2);
        const uint32_t n = (61 - held) >> 3;
        next += n;
        remaining -= n;
        held += 8 * n;
#pragma GCC unroll 3
        for (int step = 0; step < 3; ++step) {
          if (step > 0) {
            std::memcpy(&r, table + (wide & offset_mask), 4);
          }
          if ((r & 0xC0) == 0) [[unlikely]] {
            all = false;
            break;
          }
          put_run(buf + pos, r);
          pos += (r >> 6) & 3;
          // A shift by the whole entry: only its low six bits count.
          wide >>= r & 63;
          held -= r & 63;
        }
      } while (all && remaining >= 8 && end - next >= 8 && pos + 9 <= block);
      bits = wide >> 2;
      if (all) {
        continue;
      }
    }
    if (held < lookup_bits) [[unlikely]] {
      refill_now();
      if (held == 0) {
        break;
      }
    }
    const uint32_t r = runs[bits & mask];
    const uint32_t used = r & 63;
    if ((r & 0xC0) != 0 && used <= held) [[likely]] {
      put_run(buf + pos, r);
      pos += (r >> 6) & 3;
      take(used);
      if (pos >= block) [[unlikely]] {
        hand_over(d, buf, pos, out, sink);
        pos = 0;
      }
      continue;
    }
    const uint16_t e = lookup[bits & mask];
    int symbol;
    if ((e & long_code) == 0) [[likely]] {
      const uint32_t len = e >> 9;
      if (len > held) {
        break;
      }
      take(len);
      symbol = e & 0x1FF;
    } else {
      if (held < static_cast<uint32_t>(k)) {
        break;
      }
      take(static_cast<uint32_t>(k));
      int node = e & 0xFF;
      for (;;) {
        if (held == 0) {
          refill_now();
          if (held == 0) {
            goto data_end;
          }
        }
        const int c = t.child[node][bits & 1];
        take(1);
        if (c < 0) {
          symbol = -(c + 1);
          break;
        }
        node = c;
      }
    }
    if (symbol == end_symbol) [[unlikely]] {
      ended = true;
      break;
    }
    buf[pos++] = static_cast<uint8_t>(symbol);
    if (pos >= block) [[unlikely]] {
      hand_over(d, buf, pos, out, sink);
      pos = 0;
    }
  }
data_end:
  reader.bits = bits;
  reader.held = held;
  reader.remaining = remaining;
  s.next = next;
  hand_over(d, buf, pos, out, sink);
  return ended;
}

}  // namespace

SqueezeTables::~SqueezeTables() { std::free(store); }

bool squeeze_allocate_tables(SqueezeTables& t) {
  if (t.store == nullptr) {
    t.store = static_cast<SqueezeStore*>(std::calloc(1, sizeof(SqueezeStore)));
  }
  return t.store != nullptr;
}

DecodeResult decode_squeezed(Decoder& d, const EntryHeader& h,
                             ByteStream& archive, ByteSink* out) {
  rle_reset(d.rle);
  if (h.complen == 0) {
    return finish_entry(d.gate, h, archive, out, StreamStatus::ready);
  }
  SqueezeStore& t = *d.squeeze.store;
  uint32_t remaining = h.complen;
  int k = 0;
  switch (read_tree(t, archive, remaining, k)) {
  case Tree::ran_out:
    return finish_entry(d.gate, h, archive, out, stream_status(archive));
  case Tree::damaged:
    (void)seek_relative(archive, remaining);
    return finish_entry(d.gate, h, archive, out, StreamStatus::ready, true);
  case Tree::empty:
    (void)seek_relative(archive, remaining);
    return finish_entry(d.gate, h, archive, out, StreamStatus::ready);
  case Tree::ok:
    break;
  }
  BlockBuffer sink(d.gate, out);
  BitReader br;
  br.remaining = remaining;
  const bool ended = decode_codes(d, t, archive, br, k, out, sink);
  sink.flush();
  const StreamStatus kept =
      br.ran_out ? stream_status(archive) : StreamStatus::ready;
  if (ended) {
    // Past the end symbol the bytes never taken are passed over (beyond
    // the end of the file if the entry claims more than it holds).
    (void)seek_relative(archive, br.remaining);
  }
  return finish_entry(d.gate, h, archive, out, kept);
}
