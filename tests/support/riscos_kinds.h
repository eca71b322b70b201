// Test-side writers of Zip archives (with the RISC OS extra field), Squash
// files and PackDir archives, and a PackDir LZW encoder, so that each
// fixture reads clearly in its test; damaged ones come from overriding a
// field. Deflated data come from zlib; the CRC-32 is computed bit by bit.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

uint32_t ref_crc32(const std::string& data);
std::string deflate_raw(const std::string& plain);

struct ZipRiscos {
  uint32_t load = 0xFFFFFF49;  // type &FFF, 2000-01-01 00:00:00 UTC
  uint32_t exec = 0x7947C800;
  uint32_t attr = 3;
  size_t size = 20;  // the extra field's data length (shorter cuts it)
};

struct ZipEntry {
  std::string name;
  std::string data;     // the plain bytes
  uint16_t method = 8;  // 0 stored, 8 deflated; any other stores `data`
  uint16_t flags = 0;
  uint16_t date = 0x2821;  // 2000-01-01
  uint16_t time = 0;
  std::optional<ZipRiscos> riscos;
  // Central directory overrides (the local header keeps the true values
  // unless `local_too`).
  std::optional<uint32_t> crc;
  std::optional<uint32_t> complen;
  std::optional<uint32_t> origlen;
  std::optional<uint32_t> offset;
  std::optional<std::string> local_name;
  bool local_too = false;
};

struct ZipLayout {
  std::optional<uint16_t> count;  // records the end record claims
  std::optional<uint32_t> directory_offset;
  bool zip64 = false;     // Zip64 end record, locator and extra fields
  bool no_end = false;    // leave the end record out
};

std::string zip_archive(const std::vector<ZipEntry>& entries,
                        const ZipLayout& layout = {});

// A Squash file: the header, then compress's three-byte header and
// Debian's `compress -b12` codes (empty when compress is missing).
std::string squash_file(const std::string& plain, uint32_t load = 0xFFFFFF49,
                        uint32_t exec = 0x7947C800);

// PackDir's LZW: a clear code, the codes, the end code.
std::string lzd_encode(const std::string& plain, int max_width);

struct PackdirObject {
  std::string name;
  bool directory = false;
  std::string data;     // a file's plain bytes
  bool stored = false;  // written as they are (compressed length 0xFFFFFFFF)
  std::optional<std::string> coded;  // the data as archived (overrides)
  std::optional<uint32_t> length;    // overrides the length word
  uint32_t load = 0xFFFFFF49;
  uint32_t exec = 0x7947C800;
  uint32_t attr = 3;
  uint32_t type_word = 0;  // for a file; directories write 1
  std::vector<PackdirObject> children;
};

std::string packdir_archive(const PackdirObject& root, int max_width = 13);

// Under CI=true a test whose tool or data is missing fails instead of
// skipping.
bool under_ci();
bool have_unzip();
