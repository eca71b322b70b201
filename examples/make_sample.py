#!/usr/bin/env python3
"""Writes sample.arc: a small RISC OS ARC-format archive.

Layout (RISC OS names):
  !Sample            directory (file type &DDC)
    !ReadMe          text, compressed (LZW, 12-bit codes, from Unix compress)
    !Run             Obey file, stored
    Data/bin         binary data, stored
  Notes              text, packed (run-length coded)

Every entry carries RISC OS load/exec addresses (a file type and a date
stamp) and attributes. Needs Debian's `compress` (package ncompress).
Run: python3 make_sample.py  (writes sample.arc beside this script)
"""
import os
import struct
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))


def crc16(data):
    crc = 0
    for b in data:
        crc ^= b
        for _ in range(8):
            crc = (crc >> 1) ^ 0xA001 if crc & 1 else crc >> 1
    return crc


def dos_stamp(year, month, day, hour, minute, second):
    date = ((year - 1980) << 9) | (month << 5) | day
    time = (hour << 11) | (minute << 5) | (second // 2)
    return date, time


def riscos_addresses(file_type, year, month, day, hour, minute, second):
    import calendar
    t = calendar.timegm((year, month, day, hour, minute, second))
    cs = (t + 2208988800) * 100
    load = 0xFFF00000 | (file_type << 8) | ((cs >> 32) & 0xFF)
    return load, cs & 0xFFFFFFFF


def header(method, name, data_len, stamp, crc, origlen, load, exec_, attr):
    date, time = stamp
    h = b"\x1a" + bytes([method | 0x80])
    h += name.encode("ascii").ljust(13, b"\0")[:13]
    h += struct.pack("<IHHHI", data_len, date, time, crc, origlen)
    h += struct.pack("<III", load, exec_, attr)
    return h


def entry(method, name, plain, archived, file_type, when, attr=0x03):
    load, exec_ = riscos_addresses(file_type, *when)
    return header(method, name, len(archived), dos_stamp(*when), crc16(plain),
                  len(plain), load, exec_, attr) + archived


def directory(name, when):
    load, exec_ = riscos_addresses(0xDDC, *when)
    return header(2, name, 0, dos_stamp(*when), 0, 0, load, exec_, 0x33)


def compressed(plain, bits=12):
    z = subprocess.run(["compress", "-c", "-b", str(bits)], input=plain,
                       stdout=subprocess.PIPE, check=True).stdout
    return bytes([bits]) + z[3:]


def packed(plain):
    out = bytearray()
    i = 0
    while i < len(plain):
        c = plain[i]
        run = 1
        while i + run < len(plain) and plain[i + run] == c and run < 255:
            run += 1
        if c == 0x90:
            out += b"\x90\x00" * run
        elif run >= 3:
            out += bytes([c, 0x90, run])
        else:
            out += bytes([c]) * run
        i += run
    return bytes(out)


def main():
    readme = (
        b"Sample application\n"
        b"==================\n\n"
        b"This archive was made for arxtra's README. It holds a directory\n"
        b"with three files, and a packed text file at the top level.\n\n"
        + b"".join(b"Line %d of the sample text, to give LZW something to do.\n" % n
                   for n in range(1, 41))
    )
    run = b"| Obey file\nSet Sample$Dir <Obey$Dir>\nFiler_Run <Sample$Dir>.!ReadMe\n"
    data = bytes(range(256)) * 4
    notes = b"Notes\n" + b"-" * 60 + b"\n" + b"   indented by runs of spaces\n" * 8
    when = (1996, 4, 23, 10, 53, 0)
    archive = b"".join([
        directory("!Sample", when),
        entry(0x7F, "!ReadMe", readme, compressed(readme), 0xFFF,
              (1996, 4, 20, 9, 15, 30)),
        entry(0x02, "!Run", run, run, 0xFEB, (1995, 6, 19, 11, 15, 0), 0x33),
        entry(0x02, "Data/bin", data, data, 0xFFD, (1995, 11, 24, 18, 5, 42)),
        b"\x1a\x00",
        entry(0x03, "Notes", notes, packed(notes), 0xFFF,
              (1997, 3, 21, 12, 12, 0)),
        b"\x1a\x00",
    ])
    with open(os.path.join(HERE, "sample.arc"), "wb") as f:
        f.write(archive)


if __name__ == "__main__":
    sys.exit(main())
