// CRC-16/ARC (polynomial 0x8005 reflected, initial value 0, no final XOR).
//
// crc16_arc continues a CRC over a block; it folds 64 bytes a step with
// carry-less multiplication where the processor has it and falls back to
// table slicing elsewhere; both give the same value for every input.
#pragma once
#include <cstddef>
#include <cstdint>

uint16_t crc16_arc(const uint8_t* p, size_t n, uint16_t crc);
uint16_t crc16_arc_update_byte(uint16_t crc, uint8_t byte);

// The table-slicing form alone, for tests and machines without PCLMULQDQ.
uint16_t crc16_arc_tables(const uint8_t* p, size_t n, uint16_t crc);
