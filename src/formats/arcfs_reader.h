// Reader of ArcFS catalogues, presenting each entry as an EntryHeader in
// the same form as the ARC-format reader.
//
// load_catalogue (stream just after the 8-byte magic) reads the whole
// catalogue, at most 32,768 entries, into a record the caller owns; a
// refusal (newer version, unknown format, no memory) leaves it empty and
// says why. next_catalogue_entry then hands out the entries in order and,
// for a file, positions the stream at its data; at the end of the
// catalogue, or when the stream cannot be positioned, the answer is an
// all-zero end header. Directories read as method 2 with load 0xFFFDDCFF;
// each entry carries its LZW width in lzw_width. A catalogue cut short by
// the end of the file ends with the last entry read in full, and says so
// (`cut`).
#pragma once
#include <cstdint>
#include <memory>

#include "formats/byte_stream.h"
#include "formats/entry.h"

constexpr uint32_t arcfs_max_entries = 32768;
constexpr uint32_t arcfs_max_version = 40;

struct ArcfsCatalogueEntry {
  bool is_directory = false;
  uint32_t data_position = 0;
  EntryHeader header;
};

struct ArcfsCatalogue {
  std::unique_ptr<ArcfsCatalogueEntry[]> entries;  // `size` of them, in order
  uint32_t size = 0;
  uint32_t cursor = 0;  // next entry to hand out
  uint32_t data_start = 0;
  bool cut = false;  // the file ended inside the catalogue
};

enum class CatalogueLoad : int { ok, newer_version, format_unknown, out_of_memory };

struct CatalogueResult {
  CatalogueLoad status = CatalogueLoad::ok;
  uint32_t value = 0;  // the version or format that was refused
};

CatalogueResult load_catalogue(ByteStream& archive, ArcfsCatalogue& c);

enum class CatalogueNext : int { entry, end, cannot_seek };

// Fills `h` with the next entry (an end header at the end or on
// cannot_seek; a cursor that cannot seek stays where it was).
CatalogueNext next_catalogue_entry(ByteStream& archive, ArcfsCatalogue& c,
                                   EntryHeader& h);
