/*
 * Picks the decoder for an entry from its archive kind and method number, then runs it.
 * find_method returns a row of one constant table, and expand_entry takes that row, arms the gate
 * in the shared Decoder and calls the row's decode function. The rows are static, so a returned
 * pointer stays valid for the whole run.
 */
#include "decode/methods.h"

#include <cassert>

#include "decode/crunch_old.h"
#include "decode/decoder.h"
#include "decode/inflate.h"
#include "decode/lzd.h"
#include "decode/lzw.h"
#include "decode/squeeze.h"
#include "decode/stored.h"

namespace {

// Table rows hold plain function pointers without a variant argument, so the variant is fixed here
// at compile time, one function per variant.
template <LzwVariant V>
DecodeResult decode_lzw_as(Decoder& d, const EntryHeader& h, ByteStream& s,
                           ByteSink* out) {
  return decode_lzw(d, h, s, out, V);
}

constexpr ArchiveKind arc = ArchiveKind::arc;
constexpr CheckKind crc16 = CheckKind::crc16;
constexpr CheckKind crc32 = CheckKind::crc32;
constexpr CheckKind length = CheckKind::length;

// The key is kind and number together: 8 is crunched under arc but deflated under zip. The first
// match wins, so a repeated pair would never be reached.
constexpr MethodInfo method_table[] = {
    {arc, method_stored_old, "stored", decode_stored, "unstored", "OK (stored)", true, crc16},
    {arc, method_stored, "stored", decode_stored, "unstored", "OK (stored)", true, crc16},
    {arc, 3, "packed", decode_packed, "unpacked", "OK (packed)", true, crc16},
    {arc, 4, "squeezed", decode_squeezed, "unsqueezed", "OK (squeezed)", true, crc16},
    {arc, 5, "crunched", decode_crunched_5, "uncrunched", "OK (crunched)", true, crc16},
    {arc, 6, "crunched", decode_crunched_6, "uncrunched", "OK (crunched)", true, crc16},
    {arc, 7, "crunched", decode_crunched_7, "uncrunched", "OK (crunched)", true, crc16},
    {arc, 8, "crunched", decode_lzw_as<LzwVariant::crunched>, "uncrunched", "OK (crunched)", true, crc16},
    {arc, 9, "squashed", decode_lzw_as<LzwVariant::squashed>, "unsquashed", "OK (squashed)", true, crc16},
    {arc, 127, "compressed", decode_lzw_as<LzwVariant::compressed>, "uncompressed",
     "OK (compressed)", true, crc16},
    {ArchiveKind::zip, 0, "stored", decode_stored, "unstored", "OK (stored)", false, crc32},
    {ArchiveKind::zip, 8, "deflated", decode_inflate, "inflated", "OK (deflated)", false, crc32},
    // A Squash file's compress stream; its header has already been read.
    {ArchiveKind::squash, 127, "compressed", decode_lzw_as<LzwVariant::compressed>,
     "uncompressed", "OK (compressed, no CRC)", false, length},
    {ArchiveKind::packdir, 0, "stored", decode_stored, "unstored",
     "OK (stored, no CRC)", false, length},
    {ArchiveKind::packdir, 1, "compressed", decode_lzd, "uncompressed",
     "OK (compressed, no CRC)", false, length},
};

}  // namespace

const MethodInfo* find_method(ArchiveKind kind, int method) {
  // ArcFS has no rows of its own: (arcfs, 127) finds the arc row, whose kind field then reads arc.
  if (kind == ArchiveKind::arcfs) {
    kind = ArchiveKind::arc;
  }
  for (const MethodInfo& m : method_table) {
    if (m.kind == kind && m.number == method) {
      return &m;
    }
  }
  // An unlisted pair, such as squash with 8, gives null, which callers must test before
  // dereferencing for expand_entry.
  return nullptr;
}

DecodeResult expand_entry(Decoder& d, const MethodInfo& m, const EntryHeader& h,
                          ByteStream& archive, ByteSink* out) {
  assert(m.decode != nullptr);
  // Must precede the decode call, since the expected length and check kind differ from entry to
  // entry.
  arm_gate(d.gate, h.origlen, m.check);
  return m.decode(d, h, archive, out);
}
