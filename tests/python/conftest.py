"""Shared pieces of the Python module's tests: a small ARC-format
archive builder, the sample archive, and the program for comparisons.

ctest runs these with ARXTRA_LIBRARY naming the built library (or with the
installed module first on PYTHONPATH), ARXTRA_BINARY the program and
ARXTRA_SAMPLE the sample archive.
"""
import os
import struct

import pytest

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))


def crc16(data):
    crc = 0
    for b in data:
        crc ^= b
        for _ in range(8):
            crc = (crc >> 1) ^ 0xA001 if crc & 1 else crc >> 1
    return crc


def dos_stamp(year, month, day, hour, minute, second):
    return (((year - 1980) << 9) | (month << 5) | day,
            (hour << 11) | (minute << 5) | (second // 2))


def arc_entry(name, data, *, method=2, file_type=None, load=None, exec_=0,
              attr=0x03, when=(1994, 5, 6, 7, 8, 10), crc=None, stored=None,
              raw_name=None):
    """One ARC-format header and its data. With `file_type` or `load` the
    header carries RISC OS information (a typed load address for a file
    type); `stored` replaces the data as archived, `crc` the CRC."""
    riscos = file_type is not None or load is not None
    if file_type is not None:
        load = 0xFFF00000 | (file_type << 8)
    body = data if stored is None else stored
    name_bytes = raw_name if raw_name is not None else name.encode("latin-1")
    date, time = dos_stamp(*when)
    h = b"\x1a" + bytes([method | (0x80 if riscos else 0)])
    h += name_bytes.ljust(13, b"\0")[:13]
    h += struct.pack("<IHHHI", len(body), date, time,
                     crc16(data) if crc is None else crc, len(data))
    if riscos:
        h += struct.pack("<III", load, exec_, attr)
    return h + body


def arc_directory(name, entries):
    """A directory entry holding `entries` (bytes), with its end marker."""
    inner = b"".join(entries) + b"\x1a\x00"
    h = b"\x1a" + bytes([2 | 0x80]) + name.encode("latin-1").ljust(13, b"\0")[:13]
    date, time = dos_stamp(1994, 5, 6, 7, 8, 10)
    h += struct.pack("<IHHHI", 0, date, time, 0, 0)
    h += struct.pack("<III", 0xFFFDDC00, 0, 0x33)
    return h + inner


def arc(*entries):
    return b"".join(entries) + b"\x1a\x00"


@pytest.fixture
def sample_path():
    return os.environ.get("ARXTRA_SAMPLE",
                          os.path.join(ROOT, "examples", "sample.arc"))


@pytest.fixture
def program():
    p = os.environ.get("ARXTRA_BINARY")
    if not p:
        pytest.skip("ARXTRA_BINARY names no program")
    return p


def arcfs(entries, data_area):
    """An ArcFS archive: entries are (type, name, origlen, load, exec, attr,
    complen, data offset) catalogue fields; data_area follows the
    catalogue."""
    cat = b""
    for t, name, origlen, load, exe, attr, complen, info in entries:
        cat += bytes([t]) + name.encode().ljust(11, b"\0")[:11]
        cat += struct.pack("<IIIIII", origlen, load, exe, attr, complen, info)
    head = struct.pack("<IIIII", len(cat), 8 + 88 + len(cat), 40, 40, 0) + bytes(68)
    return b"Archive\0" + head + cat + data_area


def riscos_stamp(file_type, seconds_since_1970):
    """Load and exec addresses for a file type and a time."""
    cs = (seconds_since_1970 + 2208988800) * 100
    return 0xFFF00000 | (file_type << 8) | ((cs >> 32) & 0xFF), cs & 0xFFFFFFFF
