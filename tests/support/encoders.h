// Test-side encoders that make real entry data.
#pragma once
#include <string>

// Unix compress output at `bits` (9-16) without its three-byte header: the
// code stream of a compressed (with a width byte), squashed (13) or
// crunched entry. Runs Debian's `compress`; empty on failure.
std::string compress_stream(const std::string& plain, int bits);
bool have_compress();

// Run-length coding with the 0x90 marker, as packed entries hold it.
std::string rle_pack(const std::string& plain);
