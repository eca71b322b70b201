// Reader of ArcFS catalogues, presenting each entry as an EntryHeader in
// the same form as the ARC-format reader.
//
// The first call (stream just after the 8-byte magic) loads the whole
// catalogue, at most 32,768 entries; every call then hands out the next
// entry and, for a file, positions the stream at its data. At the end of
// the catalogue, and after any failure (with its message on standard
// output), the answer is an all-zero end header. Returned headers live for
// the run. Directories read as method 2 with load 0xFFFDDCFF. A catalogue
// cut short by the end of the file ends with the last entry read in full.
#pragma once
#include <cstdint>

#include "formats/byte_stream.h"
#include "formats/entry.h"

constexpr uint32_t arcfs_max_entries = 32768;
constexpr uint32_t arcfs_max_version = 40;

const EntryHeader* read_arcfs_entry(ByteStream& archive);

// Maximum LZW code width of the entry handed out last.
uint8_t arcfs_maxbits();

// Forgets the catalogue, so that a test can read another archive.
void reset_arcfs_reader();

// Centiseconds since 1900 (low byte of load, then exec) to seconds since
// 1970, by the two-piece 40-bit arithmetic, modulo 2^32.
int32_t riscos_time_to_calendar(uint32_t load, uint32_t exec);

// Sets the header's MS-DOS date and time from its load and exec through
// the local time zone; both stay 0 if the time cannot be converted.
void stamp_from_riscos_time(EntryHeader& h);
