// Test-side encoder of squeezed entries (method 4), written from the
// format: the run-length pass (0x90 marker), then a Huffman code of the
// bytes and an end symbol (256). The tree is a 16-bit little-endian node
// count, then per node two signed 16-bit children (a node index, or
// -(symbol + 1) for a leaf), node 0 the root; code bits are packed least
// significant first. Debian's `arc` restores what it writes.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

enum class SqueezeEnd {
  whole,       // the end symbol's whole code, then zero bits to a byte
  first_byte,  // cut after the byte that holds its first bit, as `arc`
               // writes it
};

// The squeezed data of `plain` (run-length packed first).
std::string squeeze(const std::string& plain, SqueezeEnd end = SqueezeEnd::whole);

// The same for symbols that are already run-length coded: bytes 0-255,
// coded with the tree built from their counts (and the end symbol's).
std::string squeeze_coded(const std::string& coded, SqueezeEnd end);

// The tree and code bits of explicit nodes, for damaged streams: `bits`
// are the characters '0' and '1', packed least significant first.
using SqueezeNode = std::array<int16_t, 2>;
std::string squeeze_raw(const std::vector<SqueezeNode>& nodes,
                        const std::string& bits);
