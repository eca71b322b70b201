// CRC-16/ARC (polynomial 0x8005 reflected, initial value 0, no final XOR).
//
// crc16_arc continues a CRC over a block. It folds the data with
// carry-less multiplication where the processor has it (512-bit or
// 256-bit VPCLMULQDQ, else 128-bit PCLMULQDQ, chosen once at the first
// call) and falls back to table slicing elsewhere and for short blocks;
// every path gives the same value for every input.
#pragma once
#include <cstddef>
#include <cstdint>

uint16_t crc16_arc(const uint8_t* p, size_t n, uint16_t crc);
uint16_t crc16_arc_update_byte(uint16_t crc, uint8_t byte);

// The table-slicing form alone.
uint16_t crc16_arc_tables(const uint8_t* p, size_t n, uint16_t crc);

// The paths, narrowest first, for tests and benchmarks.
enum class Crc16Path : uint8_t {
  tables,
  clmul128,  // PCLMULQDQ
  clmul256,  // VPCLMULQDQ on AVX2 vectors
  clmul512,  // VPCLMULQDQ on AVX-512 vectors
};
// True when this build and this processor can take `path` (tables always).
bool crc16_arc_has_path(Crc16Path path);
// The path crc16_arc takes for long blocks here: the widest available.
Crc16Path crc16_arc_path();
// crc16_arc through `path` (which must be available); a block too short
// for it takes the next narrower one, as crc16_arc does.
uint16_t crc16_arc_by(Crc16Path path, const uint8_t* p, size_t n, uint16_t crc);
