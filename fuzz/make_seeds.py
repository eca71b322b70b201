#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz targets into OUTDIR/<target>/.

Sources: the archives under tests/data/, ../shared/corpus/arc/ and, read in
place, ../shared/corpus/real/ (nothing of them is copied into the
repository: the seeds are made in the build tree), a few ArcFS archives
built here, and Unix compress output at every width when `compress` is
installed. Entry data for the decoder targets is cut out of those archives
by their ARC-format headers. fuzz_lzw_full builds its sound streams itself:
its seeds are tails laid over them (zeros continue a stream soundly), with
damage, and restarts after a clear code.

usage: make_seeds.py OUTDIR
"""
import os
import shutil
import struct
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SHARED = os.environ.get("ARXTRA_SHARED_CORPUS") or next(
    (p for p in (os.path.join(os.path.dirname(ROOT), "shared", "corpus"),
                 "/work/shared/corpus") if os.path.isdir(p)), "")
TARGETS = ["fuzz_walk_test", "fuzz_walk_extract", "fuzz_lzw", "fuzz_rle",
           "fuzz_differential", "fuzz_lzw_full", "fuzz_api"]


def archives():
    found = []
    tops = [os.path.join(ROOT, "tests", "data")]
    if SHARED:
        tops += [os.path.join(SHARED, "arc"), os.path.join(SHARED, "real")]
    for top in tops:
        for d, _, files in sorted(os.walk(top)):
            for f in sorted(files):
                p = os.path.join(d, f)
                with open(p, "rb") as fh:
                    data = fh.read()
                if data[:1] == b"\x1a" or data[:8] == b"Archive\0" or \
                        data[:4] in (b"PK\3\4", b"SQSH") or data[:5] == b"PACK\0":
                    found.append((os.path.relpath(p, os.path.dirname(top)), data))
    return found


def arc_entries(data):
    """(method, origlen, crc, entry data) of each file entry."""
    out = []
    pos = 0
    while pos + 2 <= len(data) and data[pos] == 0x1A:
        method = data[pos + 1]
        m = method & 0x7F
        if m == 0:
            pos += 2
            continue
        p = pos + 2 + 13
        complen, _date, _time, crc = struct.unpack_from("<IHHH", data, p)
        p += 10
        origlen = complen
        if m > 1:
            origlen = struct.unpack_from("<I", data, p)[0]
            p += 4
        if method & 0x80:
            load = struct.unpack_from("<I", data, p)[0]
            p += 12
            if m == 2 and (load & 0xFFFFFF00) == 0xFFFDDC00:
                pos = p  # a directory: its entries follow
                continue
        out.append((m, origlen, crc, data[p:p + complen]))
        pos = p + complen
    return out


def arcfs(entries, data_area):
    """An ArcFS archive: entries are (type, name, origlen, load, exec, attr,
    complen, info) catalogue fields; data_area follows the catalogue."""
    cat = b""
    for t, name, origlen, load, exe, attr, complen, info in entries:
        cat += bytes([t]) + name.encode().ljust(11, b"\0")[:11]
        cat += struct.pack("<IIIIII", origlen, load, exe, attr, complen, info)
    head = struct.pack("<IIIII", len(cat), 8 + 88 + len(cat), 40, 40, 0) + bytes(68)
    return b"Archive\0" + head + cat + data_area


def crc16(data):
    crc = 0
    for b in data:
        crc ^= b
        for _ in range(8):
            crc = (crc >> 1) ^ 0xA001 if crc & 1 else crc >> 1
    return crc


def compress_stream(plain, bits):
    if shutil.which("compress") is None:
        return None
    r = subprocess.run(["compress", "-c", "-f", "-b", str(bits)], input=plain,
                       stdout=subprocess.PIPE, check=False)
    return r.stdout[3:] if r.stdout[:2] == b"\x1f\x9d" else None


def built_arcfs():
    text = b"ArcFS seed: a stored file, a directory and a compressed file.\n" * 4
    z = compress_stream(text, 12) or b""
    attr_c = 3 | 12 << 8 | crc16(text) << 16
    attr_s = 3 | crc16(text) << 16
    one = arcfs([
        (0x82, "ReadMe", len(text), 0xFFFFFF00, 0, attr_s, len(text), 0),
        (0x82, "Dir", 0, 0xFFFFFD00, 0, 3, 0, 0x80000000),
        (0xFF, "Packed", len(text), 0xFFFFFF00, 0, attr_c, len(z), len(text)),
        (0, "", 0, 0, 0, 0, 0, 0),
    ], text + z)
    empty = arcfs([], b"")
    return [("arcfs-mixed", one), ("arcfs-empty", empty)]


def built_other_kinds():
    """A Zip with RISC OS extra fields (stored, deflated, a directory), a
    Squash file and a PackDir archive (stored and compressed files)."""
    import io
    import zipfile
    text = b"Zip, Squash and PackDir seeds.\n" * 20
    buf = io.BytesIO()
    with zipfile.ZipFile(buf, "w") as z:
        for name, method, load in (("Dir/", zipfile.ZIP_STORED, 0xFFFDDC00),
                                   ("Dir/Text", zipfile.ZIP_DEFLATED, 0xFFFFFF49),
                                   ("Stored", zipfile.ZIP_STORED, 0xFFFFFB49)):
            info = zipfile.ZipInfo(name, (2000, 1, 1, 0, 0, 0))
            info.compress_type = method
            data = b"ARC0" + struct.pack("<IIII", load, 0x7947C800, 3, 0)
            info.extra = struct.pack("<HH", 0x4341, len(data)) + data
            z.writestr(info, b"" if name.endswith("/") else text)
    out = [("zip-riscos", buf.getvalue()),
           ("zip-no-end-record", buf.getvalue()[:-22])]
    z = compress_stream(text, 12)
    if z:
        out.append(("squash", b"SQSH" + struct.pack("<IIII", len(text), 0xFFFFFF49,
                                                     0x7947C800, 0) + b"\x1f\x9d\x8c" + z))
    # ABABABA at 12 bits: codes 256, 65, 66, 258, 260, 257.
    lzd = b"\x00\x83\x08\x11\x48\x30\x20"
    obj = lambda name, load, length, attr: (name + b"\0" + struct.pack(
        "<IIII", load, 0x7947C800, length, attr))
    pack = (b"PACK\0" + struct.pack("<I", 0) + obj(b"Root", 0xFFFDDC49, 2, 3) +
            obj(b"Plain", 0xFFFFFF49, len(text), 3) + struct.pack("<II", 0, 0xFFFFFFFF) +
            text + obj(b"Sub", 0xFFFDDC49, 1, 3) + struct.pack("<I", 1) +
            obj(b"AB", 0xFFFFFF49, 7, 3) + struct.pack("<II", 0, len(lzd)) + lzd)
    out.append(("packdir", pack))
    return out


def record_lzw(method, origlen, crc, data, maxbits=0, extract=True):
    ctl = {127: 0, 9: 1, 8: 2}[method] | (4 if extract else 0) | 8
    return bytes([ctl, maxbits]) + struct.pack("<IH", origlen, len(data) & 0xFFFF) + data


def record_diff(method, data, maxbits=0, crc_given=None):
    if method in (4, 5, 6, 7):
        kind, maxbits = 0, 0x80 | (method - 4)
    else:
        kind = {2: 0, 1: 0, 3: 1, 127: 2, 9: 3, 8: 4}[method]
    return bytes([kind, maxbits]) + struct.pack("<HHH", 0, 0, len(data) & 0xFFFF) + data


def lzw_full_seeds():
    """Inputs of fuzz_lzw_full (its header is described there) for each of
    its eight streams."""
    # stream: (width, width byte in the data)
    streams = {0: (12, True), 1: (13, True), 2: (16, True), 3: (13, False),
               4: (12, True), 5: (16, True), 6: (14, False), 7: (15, False)}
    over = 0x80

    def header(kind, cut=0, ends=0, budget=0, crc=0, extra=0):
        return bytes([kind, cut, ends]) + struct.pack("<HHH", budget, crc, extra)

    damaged = bytearray(8192)
    for i in range(512, len(damaged), 997):
        damaged[i] = 0x5A
    damaged = bytes(damaged)
    text = b"".join(b"restart %d after a clear code, then fill the table again; " % i
                    for i in range(2500))
    out = []
    for k, (width, lead) in streams.items():
        t = "s%d" % k
        for n in (64, 4096, 65536 - 9):  # up to run.sh's -max_len
            out.append((t + "-sound-%d" % n, header(k | over) + bytes(n)))
        out += [
            (t + "-from-the-start", header(k | over, cut=128) + bytes(16384)),
            (t + "-damaged", header(k | over) + damaged),
            (t + "-damaged-filling", header(k | over, cut=192) + damaged),
            (t + "-test-wrong-crc", header(k | over | 0x48, crc=0x1234) + bytes(2048)),
            (t + "-budget", header(k | over | 0x10, budget=30000) + bytes(4096)),
            (t + "-short-origlen", header(k | over | 0x20, budget=5000) + bytes(4096)),
            (t + "-long-origlen", header(k | over | 0x30, budget=40) + bytes(4096)),
            (t + "-past-end", header(k | over, ends=1, extra=9) + bytes(1024)),
            (t + "-cut-short", header(k | over, ends=2, extra=700) + bytes(4096)),
            (t + "-raw", header(k) + bytes(range(256)) * 4),
        ]
        z = compress_stream(text, width)
        if z:
            # A clear code at a chunk's start in the full table, and the
            # table filled again from there; and as a second entry.
            clear = b"\x00\x01" + bytes(width - 2)
            out.append((t + "-clear-refill", header(k) + clear + z))
            second = (bytes([width]) if lead else b"") + z
            out.append((t + "-second-entry", header(k | over, ends=3, extra=2048) +
                        bytes(2048) + second))
    return out


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    outdir = sys.argv[1]
    for t in TARGETS:
        os.makedirs(os.path.join(outdir, t), exist_ok=True)

    def put(target, name, data):
        with open(os.path.join(outdir, target, name), "wb") as fh:
            fh.write(data)

    sources = archives() + built_arcfs() + built_other_kinds()
    entries = []
    for name, data in sources:
        label = name.replace("/", "_")
        for t in ("fuzz_walk_test", "fuzz_walk_extract"):
            put(t, label + ".0", b"\x00" + data)   # all messages
            put(t, label + ".1", b"\x03" + data)   # quiet, verbose
            put(t, label + ".R", b"\x24" + data)   # retry, force
        # Read in 512-byte pieces; read 1 byte at a time, copy, test;
        # retry and extract, overwriting.
        put("fuzz_api", label + ".r", b"\x08" + data)
        put("fuzz_api", label + ".t", b"\x30" + data)
        put("fuzz_api", label + ".x", b"\xCE" + data)
        if data[:1] == b"\x1a":
            entries += [(label, e) for e in arc_entries(data)]

    lzw, rle, diff = [], [], []
    for label, (m, origlen, crc, data) in entries:
        if m in (8, 9, 127) and len(data) <= 65535:
            lzw.append((label, record_lzw(m, origlen, crc, data)))
            if len(data) <= 16384:
                diff.append((label, record_diff(m, data)))
        elif m == 3:
            rle.append((label, b"\x00\x00\x00" + data))
            diff.append((label, record_diff(m, data)))
        elif m in (4, 5, 6, 7) and len(data) <= 16384:
            diff.append((label, record_diff(m, data)))
        elif m in (1, 2) and len(data) <= 4096:
            diff.append((label, record_diff(m, data)))
    plain = (b"compress output at every width; " * 40 + bytes(range(256)) * 4 +
             b"\x90" * 300)
    for bits in range(9, 17):
        z = compress_stream(plain, bits)
        if z:
            data = bytes([bits]) + z
            lzw.append(("compress%d" % bits, record_lzw(127, len(plain), crc16(plain), data)))
            diff.append(("compress%d" % bits, record_diff(127, data)))
            diff.append(("arcfs%d" % bits, bytes([5, bits]) + struct.pack("<HHH", 0, 0, len(z)) + z))
    rle.append(("runs", b"A\x00\x00" + b"ab\x90\x05c\x90\x00d\x90\xffe\x90"))
    for target, items in (("fuzz_lzw", lzw), ("fuzz_rle", rle), ("fuzz_differential", diff),
                          ("fuzz_lzw_full", lzw_full_seeds())):
        seen = set()
        for label, data in items:
            if data in seen:
                continue
            seen.add(data)
            put(target, "%s.%d" % (label, len(seen)), data)
    for t in TARGETS:
        print("%-20s %4d seeds" % (t, len(os.listdir(os.path.join(outdir, t)))))


if __name__ == "__main__":
    main()
