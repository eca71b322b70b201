#!/usr/bin/env python3
"""Writes small archives built to cost time, for bench/costly.sh.

    make_costly.py KIND OUT [SIZE [EXTRA]]

KIND is one of
  lzw-stale      a compressed entry (16 bits) that reaches, after clear
                 codes, into a long chain of an older table generation
  crunched-stale the same codes as a crunched entry
  crunched-long  a crunched entry whose codes each repeat the longest
                 string so far (a sound LZW stream expanding to gigabytes)
  arcfs-scan     an ArcFS archive whose 32,768 catalogue entries all fail
                 the size check, data at the start of a long file
  arcfs-markers  the same, the file one run of markers, the entries' data
                 spread over it
  deep-dirs      SIZE nested directories (ARC format), a file at the bottom
SIZE: for the stale kinds the rounds of stale walks (default 10), for
crunched-long the codes (default all 65,279), for arcfs-scan the file size
in bytes (default 9.5 MB), for deep-dirs the levels (default 40,000).
EXTRA: for the LZW kinds the maximum code width (default 16), for the
ArcFS kinds the catalogue entries (default 32,768); smaller ones make small
inputs (the fuzz regression inputs are made so).
"""
import struct
import sys


def crc16(data):
    crc = 0
    for b in data:
        crc ^= b
        for _ in range(8):
            crc = (crc >> 1) ^ 0xA001 if crc & 1 else crc >> 1
    return crc


def pack_codes(codes, max_width):
    """LZW codes in the decoder's layout: chunks of `width` bytes, a new
    chunk on a width change and after a clear code."""
    table_limit = 1 << max_width
    width, max_code, next_free = 9, 511, 257
    clear_pending = after_clear = False
    out = bytearray()
    chunk_start = chunk_bytes = bit_offset = 0
    for i, code in enumerate(codes):
        if clear_pending or bit_offset + width > 8 * chunk_bytes or next_free > max_code:
            if next_free > max_code:
                width += 1
                max_code = table_limit if width == max_width else (1 << width) - 1
            if clear_pending:
                width, max_code, clear_pending = 9, 511, False
            chunk_start = len(out)
            out += bytes(width)
            chunk_bytes, bit_offset = width, 0
        code &= (1 << width) - 1
        value = int.from_bytes(out[chunk_start:chunk_start + width], "little")
        value |= code << bit_offset
        out[chunk_start:chunk_start + width] = value.to_bytes(width, "little")
        bit_offset += width
        if i == 0:
            continue
        if code == 256 and not after_clear:
            clear_pending, next_free, after_clear = True, 256, True
            continue
        after_clear = False
        if next_free < table_limit:
            next_free += 1
    del out[chunk_start + (bit_offset + 7) // 8:]
    return bytes(out)


def arc_entry(method, name, data, origlen, crc, riscos=None):
    header = b"\x1a" + bytes([method]) + name.encode()[:13].ljust(13, b"\0")
    header += struct.pack("<IHHH", len(data), 0, 0, crc)
    if method & 0x7F > 1:
        header += struct.pack("<I", origlen)
    if method & 0x80:
        header += struct.pack("<III", *riscos)
    return header + data


def stale_codes(rounds, width):
    """At 16 bits: entries 49,152-65,535 form one chain (49,152 to a
    literal); after each clear code the table grows again to 32,768 with
    literals, and every further code is the undefined 65,535, whose walk
    follows that chain (16,384 codes) while the new entries stay below it.
    Other widths scale alike."""
    top = 1 << width
    bottom = top // 4 * 3
    codes = [ord("a")] + [ord("b")] * (bottom - 257)
    codes += list(range(bottom, top))  # each the code being defined
    for _ in range(rounds):
        codes.append(256)
        codes += [ord("c")] * (top // 2 - 256)
        codes += [top - 1] * (bottom - top // 2 - 1)
    return codes


def crunched_long(count, width):
    """A sound stream: every code is the one being defined, so code k
    expands to k - 255 bytes of "a" (about 2 GB for 65,279 codes)."""
    return [ord("a")] + list(range(257, min(257 + count, 1 << width)))


def lzw_archive(kind, size, width):
    if kind == "crunched-long":
        codes = crunched_long(size or 65279, width)
    else:
        codes = stale_codes(size or 10, width)
    data = bytes([width]) + pack_codes(codes, width)
    method = 127 if kind == "lzw-stale" else 8
    return arc_entry(method, "costly", data, 100, 0) + b"\x1a\x00"


def arcfs_scan(size, markers, entries):
    catalogue = 36 * entries
    data_start = 96 + catalogue
    out = bytearray(b"Archive\0")
    out += struct.pack("<5I", catalogue, data_start, 40, 0, 0) + bytes(68)
    filler = max(size - len(out) - entries * 36 - 2, 0) & ~1
    for i in range(entries):
        # even offsets into the run of markers: every scan ends at the
        # marker and method byte after it
        offset = i * 258 % filler if markers and filler else 0
        out += struct.pack("<B11sIIIBBHII", 0x82, b"Scan", 0, 0xFFFFFF45,
                           0x11352900, 0x33, 0, 0, 0xFFFFFFF0, offset)
    # A long stretch without a header (no marker, or only markers), and one
    # marker with a method at the end, so that every scan finds it.
    out += (b"\x1a" if markers else b"\0") * filler + b"\x1a\x02"
    return bytes(out)


def deep_dirs(levels):
    riscos_dir = (0xFFFDDC00, 0, 0x33)
    out = bytearray()
    for i in range(levels):
        out += arc_entry(0x82, "d%07d" % i, b"", 0, 0, riscos_dir)
    out += arc_entry(0x82, "file", b"hello\n", 6, crc16(b"hello\n"),
                     (0xFFFFFF00, 0, 0x33))
    for _ in range(levels + 1):
        out += b"\x1a\x00"
    return bytes(out)


def main():
    if len(sys.argv) not in (3, 4, 5):
        sys.exit(__doc__)
    kind, path = sys.argv[1], sys.argv[2]
    size = int(sys.argv[3]) if len(sys.argv) >= 4 else None
    extra = int(sys.argv[4]) if len(sys.argv) == 5 else None
    if kind in ("lzw-stale", "crunched-stale", "crunched-long"):
        data = lzw_archive(kind, size, extra or 16)
    elif kind in ("arcfs-scan", "arcfs-markers"):
        data = arcfs_scan(size or 9_500_000, kind == "arcfs-markers",
                          extra or 32768)
    elif kind == "deep-dirs":
        data = deep_dirs(size or 40000)
    else:
        sys.exit(__doc__)
    with open(path, "wb") as f:
        f.write(data)


if __name__ == "__main__":
    main()
