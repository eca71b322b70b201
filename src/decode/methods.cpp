#include "decode/methods.h"

#include <cassert>

#include "decode/crunch_old.h"
#include "decode/decoder.h"
#include "decode/lzw.h"
#include "decode/squeeze.h"
#include "decode/stored.h"

namespace {

template <LzwVariant V>
DecodeResult decode_lzw_as(Decoder& d, const EntryHeader& h, ByteStream& s,
                           ByteSink* out) {
  return decode_lzw(d, h, s, out, V);
}

constexpr MethodInfo method_table[] = {
    {method_stored_old, "stored", decode_stored, "unstored", "OK (stored)", true},
    {method_stored, "stored", decode_stored, "unstored", "OK (stored)", true},
    {3, "packed", decode_packed, "unpacked", "OK (packed)", true},
    {4, "squeezed", decode_squeezed, "unsqueezed", "OK (squeezed)", true},
    {5, "crunched", decode_crunched_5, "uncrunched", "OK (crunched)", true},
    {6, "crunched", decode_crunched_6, "uncrunched", "OK (crunched)", true},
    {7, "crunched", decode_crunched_7, "uncrunched", "OK (crunched)", true},
    {8, "crunched", decode_lzw_as<LzwVariant::crunched>, "uncrunched", "OK (crunched)", true},
    {9, "squashed", decode_lzw_as<LzwVariant::squashed>, "unsquashed", "OK (squashed)", true},
    {127, "compressed", decode_lzw_as<LzwVariant::compressed>, "uncompressed",
     "OK (compressed)", true},
};

}  // namespace

const MethodInfo* find_method(int method) {
  for (const MethodInfo& m : method_table) {
    if (m.number == method) {
      return &m;
    }
  }
  return nullptr;
}

DecodeResult expand_entry(Decoder& d, const MethodInfo& m, const EntryHeader& h,
                          ByteStream& archive, ByteSink* out) {
  assert(m.decode != nullptr);
  arm_gate(d.gate, h.origlen);
  return m.decode(d, h, archive, out);
}
