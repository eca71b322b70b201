// Test-side encoder of the crunched entries of the first ARC versions
// (methods 5, 6 and 7), written from the format: LZW over 12-bit codes
// that are table slots chosen by a hash of (predecessor code, byte), with
// the 256 single-byte strings placed first in byte order (predecessor
// 0xFFFF), chains of colliding slots and a probe from a chain's last slot
// + 101 for a free one; no clear and no end code; the table stops at 4096
// entries. Codes are packed two in three bytes, most significant bits
// first, an odd last code in two. Methods 6 and 7 run-length pack first;
// 5 and 6 use the mid-square hash, 7 the multiplicative one. Debian's
// `arc` restores what it writes.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// The entry data of `plain` for method 5, 6 or 7.
std::string crunch_old(const std::string& plain, int method);

// The codes for bytes that are already run-length coded (for 6 and 7).
std::vector<uint16_t> crunch_old_codes(const std::string& coded, int method);

// Two codes in three bytes, an odd last code in two (its low four bits 0).
std::string pack_codes12(const std::vector<uint16_t>& codes);

// The slot that the hash of `method` gives (pred, byte), before probing.
uint16_t crunch_old_hash(int method, uint16_t pred, uint8_t byte);
