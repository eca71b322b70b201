// The literal decoders of the squeezed and old crunched methods: the tree
// walked one bit at a time, the slot table searched slot by slot, strings
// built from their predecessor chains, both gates fed one byte at a time.
#include <string>
#include <vector>

#include "support/reference_decoders.h"
#include "support/reference_pieces.h"

namespace {

// The archive from the entry's data on, with stdio meanings.
struct Input {
  std::string_view data;
  uint64_t pos = 0;
  bool eof = false;

  // One byte, or -1 (end of file indicated) when there is none.
  int read() {
    if (pos < data.size()) {
      return static_cast<uint8_t>(data[pos++]);
    }
    eof = true;
    return -1;
  }
};

// How the codes of an entry stopped.
enum class Stop {
  end,      // the data (or the end symbol) ended them
  ran_out,  // end of file inside the entry: the bytes there were used
  damaged,  // not a valid stream: the entry fails
};

// The entry's bytes: `left` of them not yet read; reading past the end of
// the file is running out.
struct EntryBytes {
  Input* in;
  uint32_t left;

  // False when there is no byte left in the entry or the file.
  bool next(int& b, bool& ran_out) {
    if (left == 0) {
      return false;
    }
    b = in->read();
    if (b < 0) {
      ran_out = true;
      return false;
    }
    --left;
    return true;
  }
};

// ---- Squeezed ----

// Reads the tree: a node count, then every node's two children, all read
// before any is looked at. Damaged: more than 256 nodes, nodes that do not
// fit in the entry, a child that is neither a node nor a symbol 0-256, or
// a loop among the nodes reachable from the root.
Stop read_tree(EntryBytes& bytes, std::vector<int>& child) {
  int lo = 0;
  int hi = 0;
  bool ran_out = false;
  if (!bytes.next(lo, ran_out) || !bytes.next(hi, ran_out)) {
    return ran_out ? Stop::ran_out : Stop::damaged;
  }
  const uint32_t count = static_cast<uint32_t>(lo | hi << 8);
  if (count > 256 || bytes.left < 4 * count) {
    return Stop::damaged;
  }
  for (uint32_t i = 0; i < 2 * count; ++i) {
    if (!bytes.next(lo, ran_out) || !bytes.next(hi, ran_out)) {
      return Stop::ran_out;
    }
    child.push_back(static_cast<int16_t>(static_cast<uint16_t>(lo | hi << 8)));
  }
  for (int v : child) {
    if (v >= static_cast<int>(count) || v < -257) {
      return Stop::damaged;
    }
  }
  if (count == 0) {
    return Stop::end;
  }
  // A loop: a node reachable from the root that is reachable from itself.
  auto reachable = [&](int from) {
    std::vector<bool> seen(count, false);
    std::vector<int> todo{from};
    while (!todo.empty()) {
      const int n = todo.back();
      todo.pop_back();
      for (int bit = 0; bit < 2; ++bit) {
        const int c = child[2 * n + bit];
        if (c >= 0 && !seen[c]) {
          seen[c] = true;
          todo.push_back(c);
        }
      }
    }
    return seen;
  };
  std::vector<bool> from_root = reachable(0);
  from_root[0] = true;
  for (uint32_t n = 0; n < count; ++n) {
    if (from_root[n] && reachable(static_cast<int>(n))[n]) {
      return Stop::damaged;
    }
  }
  return Stop::end;
}

Stop unsqueeze(EntryBytes& bytes, RefRle& rle, RefGates& g) {
  if (bytes.left == 0) {
    return Stop::end;  // an empty entry
  }
  std::vector<int> child;
  const Stop tree = read_tree(bytes, child);
  if (tree != Stop::end || child.empty()) {
    return tree;  // damaged, ran out, or no nodes: an empty stream
  }
  int node = 0;
  int b = 0;
  bool ran_out = false;
  while (bytes.next(b, ran_out)) {
    for (int k = 0; k < 8; ++k) {
      const int next = child[2 * node + ((b >> k) & 1)];
      if (next >= 0) {
        node = next;
        continue;
      }
      node = 0;
      const int symbol = -(next + 1);
      if (symbol == 256) {
        return Stop::end;
      }
      rle.put(static_cast<uint8_t>(symbol), g);
    }
  }
  return ran_out ? Stop::ran_out : Stop::end;
}

// ---- Old crunched ----

struct Slot {
  bool used = false;
  uint16_t pred = 0;
  uint8_t byte = 0;
  uint16_t next = 0;  // 0 ends a chain
};

struct SlotTable {
  int method;
  std::vector<Slot> slot = std::vector<Slot>(4096);
  int count = 0;

  int hash(uint16_t pred, uint8_t c) const {
    const uint32_t sum = (uint32_t{pred} + c) & 0xFFFF;
    if (method == 7) {
      return static_cast<int>((sum * 15073u) & 0xFFF);
    }
    const uint32_t k = (sum | 0x800) & 0xFFFF;
    return static_cast<int>(((k * k) >> 6) & 0xFFF);
  }
  // The last slot of the chain that `s` is on.
  int chain_end(int s) const {
    while (slot[s].next != 0) {
      s = slot[s].next;
    }
    return s;
  }
  // The slot that (pred, c) is given, or -1 when the table is full.
  int where(uint16_t pred, uint8_t c) const {
    if (count == 4096) {
      return -1;
    }
    const int s = hash(pred, c);
    if (!slot[s].used) {
      return s;
    }
    int free = (chain_end(s) + 101) % 4096;
    while (slot[free].used) {
      free = (free + 1) % 4096;
    }
    return free;
  }
  void add(uint16_t pred, uint8_t c) {
    const int s = where(pred, c);
    if (s < 0) {
      return;
    }
    const int h = hash(pred, c);
    if (slot[h].used) {
      slot[chain_end(h)].next = static_cast<uint16_t>(s);
    }
    slot[s] = {true, pred, c, 0};
    ++count;
  }
  std::string string_of(int code) const {
    std::string stack;
    while (code != 0xFFFF) {
      stack += static_cast<char>(slot[code].byte);
      code = slot[code].pred;
    }
    return std::string(stack.rbegin(), stack.rend());
  }
};

// The next code: two in three bytes, most significant bits first, an odd
// last code in two bytes; a single byte left over is no code.
struct CodeReader {
  EntryBytes* bytes;
  bool ran_out = false;
  int pending = -1;  // the second code of the last three bytes

  bool next(int& code) {
    if (pending >= 0) {
      code = pending;
      pending = -1;
      return true;
    }
    int a = 0;
    int b = 0;
    int c = 0;
    if (!bytes->next(a, ran_out) || !bytes->next(b, ran_out)) {
      return false;
    }
    code = a << 4 | b >> 4;
    if (bytes->next(c, ran_out)) {
      pending = (b & 0xF) << 8 | c;
    }
    return true;
  }
};

Stop uncrunch(EntryBytes& bytes, int method, RefRle& rle, RefGates& g) {
  SlotTable t{method};
  for (int c = 0; c < 256; ++c) {
    t.add(0xFFFF, static_cast<uint8_t>(c));
  }
  auto emit = [&](const std::string& s) {
    for (char ch : s) {
      if (method == 5) {
        g.emit(static_cast<uint8_t>(ch));
      } else {
        rle.put(static_cast<uint8_t>(ch), g);
      }
    }
  };
  CodeReader codes{&bytes};
  int old = 0;
  if (!codes.next(old)) {
    return codes.ran_out ? Stop::ran_out : Stop::end;
  }
  if (!t.slot[old].used) {
    return Stop::damaged;
  }
  std::string prev = t.string_of(old);
  emit(prev);
  int code = 0;
  while (codes.next(code)) {
    std::string s;
    if (t.slot[code].used) {
      s = t.string_of(code);
    } else if (code == t.where(static_cast<uint16_t>(old),
                               static_cast<uint8_t>(prev[0]))) {
      s = prev + prev[0];  // the string this very code defines
    } else {
      return Stop::damaged;
    }
    emit(s);
    t.add(static_cast<uint16_t>(old), static_cast<uint8_t>(s[0]));
    old = code;
    prev = s;
  }
  return codes.ran_out ? Stop::ran_out : Stop::end;
}

}  // namespace

RefOutcome ref_decode_old(RefCarried& carried, const RefEntry& entry,
                          std::string_view archive, size_t keep) {
  RefOutcome o;
  Input in{archive};
  RefGates g{&o, keep, entry.origlen};
  RefRle rle{&carried};
  EntryBytes bytes{&in, entry.complen};
  Stop stop = Stop::end;
  switch (entry.method) {
  case RefMethod::squeezed:
    stop = unsqueeze(bytes, rle, g);
    break;
  case RefMethod::crunched_5:
    stop = uncrunch(bytes, 5, rle, g);
    break;
  case RefMethod::crunched_6:
    stop = uncrunch(bytes, 6, rle, g);
    break;
  default:
    stop = uncrunch(bytes, 7, rle, g);
    break;
  }
  if (stop != Stop::ran_out) {
    in.pos += bytes.left;  // the rest of the entry is passed over
  }
  o.consumed = in.pos;
  o.crc = g.reg;
  o.result = (stop == Stop::damaged || g.reg != entry.crc) ? 3 : 0;
  return o;
}
