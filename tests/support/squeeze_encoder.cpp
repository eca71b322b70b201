/*
 * Builds squeezed entry data: a Huffman tree as a node list, then the codes as a bit stream.
 * squeeze run-length codes its input and passes it to squeeze_coded, which counts bytes, takes
 * nodes and codes from build_tree and writes both out. squeeze_raw takes nodes and bits as given
 * and checks neither, so it can also write trees that a decoder must refuse. A child of 0 or more
 * is a node number, and a negative one is a leaf.
 */
#include "support/squeeze_encoder.h"

#include <algorithm>
#include <cstddef>
#include <utility>

#include "support/archive_builder.h"
#include "support/encoders.h"

namespace {

constexpr int end_symbol = 256;

struct Tree {
  std::vector<SqueezeNode> nodes;      // node 0 the root
  std::vector<std::string> codes;      // per symbol, '0' and '1'
};

// Huffman's construction over the symbols that occur (ties broken by
// creation order, so the output is the same on every run), then the
// nodes numbered breadth first from the root.
Tree build_tree(const std::vector<uint64_t>& counts) {
  struct Item {
    uint64_t weight;
    int order;
    int id;  // >= 0 an internal node of `kids`, < 0 a leaf -(symbol + 1)
  };
  std::vector<std::pair<int, int>> kids;
  std::vector<Item> items;
  int order = 0;
  for (int s = 0; s <= end_symbol; ++s) {
    if (counts[s] != 0) {
      items.push_back({counts[s], order++, -(s + 1)});
    }
  }
  Tree t;
  t.codes.resize(end_symbol + 1);
  if (items.size() < 2) {
    // One symbol alone: a root whose two children are that leaf.
    if (!items.empty()) {
      t.nodes.push_back({static_cast<int16_t>(items[0].id),
                         static_cast<int16_t>(items[0].id)});
      // squeeze_coded counts the end symbol every time, so a lone symbol can only be that one.
      t.codes[end_symbol].push_back('0');
    }
    return t;
  }
  while (items.size() > 1) {
    // Lightest items go last, where they are popped; among equals the oldest goes last. No two
    // orders are equal, so the unstable sort has just one possible result.
    std::sort(items.begin(), items.end(), [](const Item& a, const Item& b) {
      return a.weight != b.weight ? a.weight > b.weight : a.order > b.order;
    });
    const Item a = items.back();
    items.pop_back();
    const Item b = items.back();
    items.pop_back();
    kids.emplace_back(a.id, b.id);
    items.push_back({a.weight + b.weight, order++,
                     static_cast<int>(kids.size()) - 1});
  }
  // Breadth first from the root: queue of (construction id, code so far).
  std::vector<std::pair<int, std::string>> queue{{items[0].id, ""}};
  std::vector<int> number(kids.size(), -1);
  number[items[0].id] = 0;
  t.nodes.resize(kids.size());
  for (size_t q = 0; q < queue.size(); ++q) {
    // A copy, because emplace_back below may move the queue's elements.
    const auto [id, code] = queue[q];
    const int me = number[id];
    const int child[2] = {kids[id].first, kids[id].second};
    for (int bit = 0; bit < 2; ++bit) {
      std::string sub = code;
      sub += static_cast<char>('0' + bit);
      if (child[bit] < 0) {
        t.nodes[me][bit] = static_cast<int16_t>(child[bit]);
        // Undoes the leaf form: -66 gives symbol 65.
        t.codes[-(child[bit] + 1)] = sub;
      } else {
        // A node's number is its place in the queue, so it is taken just before the push.
        number[child[bit]] = static_cast<int>(queue.size());
        t.nodes[me][bit] = static_cast<int16_t>(queue.size());
        queue.emplace_back(child[bit], sub);
      }
    }
  }
  return t;
}

std::string tree_bytes(const std::vector<SqueezeNode>& nodes) {
  std::string out = le16(static_cast<uint16_t>(nodes.size()));
  for (const SqueezeNode& n : nodes) {
    out += le16(static_cast<uint16_t>(n[0]));
    out += le16(static_cast<uint16_t>(n[1]));
  }
  return out;
}

std::string pack_bits(const std::string& bits) {
  // Rounds up, so 9 bits take 2 bytes with zero padding. Bits fill each byte from the lowest, the
  // order in which unsqueeze tests them.
  std::string out((bits.size() + 7) / 8, '\0');
  for (size_t i = 0; i < bits.size(); ++i) {
    if (bits[i] == '1') {
      out[i / 8] = static_cast<char>(static_cast<uint8_t>(out[i / 8]) |
                                     (1u << (i % 8)));
    }
  }
  return out;
}

}  // namespace

std::string squeeze_coded(const std::string& coded, SqueezeEnd end) {
  std::vector<uint64_t> counts(end_symbol + 1, 0);
  for (char c : coded) {
    ++counts[static_cast<uint8_t>(c)];
  }
  counts[end_symbol] = 1;
  const Tree t = build_tree(counts);
  std::string bits;
  for (char c : coded) {
    bits += t.codes[static_cast<uint8_t>(c)];
  }
  const size_t end_starts = bits.size();
  bits += t.codes[end_symbol];
  std::string packed = pack_bits(bits);
  if (end == SqueezeEnd::first_byte) {
    // Keeps the byte where the end code starts and drops any after it: a start at bit 13 leaves 2
    // bytes.
    packed.resize(end_starts / 8 + 1);
  }
  return tree_bytes(t.nodes) + packed;
}

std::string squeeze(const std::string& plain, SqueezeEnd end) {
  return squeeze_coded(rle_pack(plain), end);
}

std::string squeeze_raw(const std::vector<SqueezeNode>& nodes,
                        const std::string& bits) {
  return tree_bytes(nodes) + pack_bits(bits);
}
