/*
 * Compares the start of a file with a table of fixed openings and returns the first match.
 */
#include "formats/recognise.h"

#include <cstring>

namespace {

// The size is explicit because some openings contain or end in a zero byte, where strlen would
// stop short.
struct Opening {
  FileKind kind;
  size_t offset;
  const char* bytes;
  size_t size;
};

// The first bytes of each kind; tar's are at 257 ("ustar").
const Opening openings[] = {
    {FileKind::arcfs, 0, "Archive\0", 8},
    {FileKind::zip, 0, "PK\x03\x04", 4},
    {FileKind::zip, 0, "PK\x05\x06", 4},
    {FileKind::squash, 0, "SQSH", 4},
    {FileKind::packdir, 0, "PACK\0", 5},
    {FileKind::gzip, 0, "\x1f\x8b", 2},
    {FileKind::bzip2, 0, "BZh", 3},
    {FileKind::xz, 0, "\xfd" "7zXZ\0", 6},
    {FileKind::seven_zip, 0, "7z\xbc\xaf\x27\x1c", 6},
    {FileKind::rar, 0, "Rar!\x1a\x07", 6},
    {FileKind::tar, 257, "ustar", 5},
    {FileKind::png, 0, "\x89PNG\r\n\x1a\n", 8},
    {FileKind::jpeg, 0, "\xff\xd8\xff", 3},
};

}  // namespace

FileKind recognise_file(const uint8_t* p, size_t n) {
  if (n == 0) {
    return FileKind::unknown;
  }
  if (p[0] == 0x1A) {
    return FileKind::arc;
  }
  for (const Opening& o : openings) {
    // The length test comes first so that memcmp stays within p; tar, for one, needs 262 bytes.
    if (n >= o.offset + o.size &&
        std::memcmp(p + o.offset, o.bytes, o.size) == 0) {
      return o.kind;
    }
  }
  return FileKind::unknown;
}
