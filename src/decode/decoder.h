// The decoder record: everything that expanding entries keeps between one
// entry and the next, for one archive. The caller owns it.
//
// What carries over, exactly as the formats require: the LZW tables (their
// entries from 256 up keep what earlier entries left there) and the
// run-length expander's last literal. The CRC gate is armed afresh for
// each entry; the squeezed and old crunched tables are storage that every
// entry sets up from scratch, and so are the zlib stream of deflated Zip
// entries and the LZW tables of PackDir files. allocate_decoder makes the
// tables once (false: not enough memory); a fresh, allocated record is the
// state of a program start.
#pragma once
#include "decode/crc_gate.h"
#include "decode/crunch_old.h"
#include "decode/inflate.h"
#include "decode/lzd.h"
#include "decode/lzw.h"
#include "decode/rle.h"
#include "decode/squeeze.h"

struct Decoder {
  LzwTables lzw;
  SqueezeTables squeeze;
  CrunchOldTables crunch_old;
  InflateState inflate;
  LzdTables lzd;
  RleState rle;
  CrcGate gate;
};

inline bool allocate_decoder(Decoder& d) {
  return lzw_allocate_tables(d.lzw) && squeeze_allocate_tables(d.squeeze) &&
         crunch_old_allocate_tables(d.crunch_old) && inflate_allocate(d.inflate) &&
         lzd_allocate_tables(d.lzd);
}
