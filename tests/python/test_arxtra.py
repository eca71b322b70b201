"""The Python module over libarxtra: listing, reading, testing and
extracting, its errors, and the C interface's contract as ctypes sees it."""
import ctypes
import datetime
import os
import re
import subprocess

import pytest

import arxtra
from conftest import (ROOT, arc, arc_directory, arc_entry, arcfs, crc16,
                      riscos_stamp)

SAMPLE_ENTRIES = [
    # path, is_dir, size, file type, attributes, date
    ("!Sample", True, 0, 0xDDC, 0x33, datetime.datetime(1996, 4, 23, 10, 53, 0)),
    ("!Sample/!ReadMe", False, 2434, 0xFFF, 0x03,
     datetime.datetime(1996, 4, 20, 9, 15, 30)),
    ("!Sample/!Run", False, 69, 0xFEB, 0x33,
     datetime.datetime(1995, 6, 19, 11, 15, 0)),
    ("!Sample/Data.bin", False, 1024, 0xFFD, 0x03,
     datetime.datetime(1995, 11, 24, 18, 5, 42)),
    ("Notes", False, 307, 0xFFF, 0x03, datetime.datetime(1997, 3, 21, 12, 12, 0)),
]


def listing(archive):
    return [(e.path, e.is_dir, e.size, e.file_type, e.attributes, e.date)
            for e in archive]


def test_sample_listed_from_path_and_bytes(sample_path):
    with arxtra.open(sample_path) as a:
        assert listing(a) == SAMPLE_ENTRIES
        assert a.kind == "arc"
    with open(sample_path, "rb") as f:
        data = f.read()
    for source in (data, bytearray(data), memoryview(data)):
        with arxtra.open(source) as a:
            assert listing(a) == SAMPLE_ENTRIES


def test_entry_fields_and_host_names(sample_path):
    with arxtra.open(sample_path) as a:
        run = [e for e in a if e.path == "!Sample/!Run"][0]
    assert run.method == 2 and run.method_name == "stored"
    assert run.stored_size == 69
    assert run.load >> 20 == 0xFFF and (run.load >> 8) & 0xFFF == 0xFEB
    assert isinstance(run.exec, int)
    assert run.host_path(arxtra.NAMING_PLAIN) == "!Sample/!Run"
    assert run.host_path(arxtra.NAMING_FILE_TYPE) == "!Sample/!Run.feb"
    assert run.host_path(arxtra.NAMING_HOSTFS) == "!Sample/!Run,feb"
    assert run.archived_path == b"!Sample/!Run"


def test_read_matches_the_program(sample_path, program):
    with arxtra.open(sample_path) as a:
        files = [e for e in a if not e.is_dir]
        # Out of the walk's order: each entry is reached all the same.
        got = {e.path: e.read() for e in reversed(files)}
    for path, data in got.items():
        want = subprocess.run([program, "-p", sample_path, path],
                              stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                              check=True).stdout
        assert data == want, path


def test_read_while_walking_and_from_bytes(sample_path):
    with open(sample_path, "rb") as f:
        data = f.read()
    with arxtra.open(data) as a:
        sizes = [(e.path, len(e.read())) for e in a if not e.is_dir]
    assert sizes == [(p, n) for p, d, n, *_ in SAMPLE_ENTRIES if not d]


def test_entries_without_riscos_information():
    with arxtra.open(arc(arc_entry("PLAIN.TXT", b"hello"))) as a:
        (e,) = list(a)
        assert e.read() == b"hello"
    assert (e.file_type, e.load, e.exec, e.attributes) == (None, None, None, None)
    assert e.date == datetime.datetime(1994, 5, 6, 7, 8, 10)


def test_arcfs_archive_dated_by_its_addresses():
    text = b"an ArcFS file\n"
    when = 800000000  # an even second: stamps keep even seconds
    load, exec_ = riscos_stamp(0xFFF, when)
    data = arcfs([(0x82, "ReadMe", len(text), load, exec_,
                   3 | crc16(text) << 16, len(text), 0),
                  (0, "", 0, 0, 0, 0, 0, 0)], text)
    with arxtra.open(data) as a:
        (e,) = list(a)
        assert a.kind == "arcfs"
        assert (e.path, e.file_type, e.load, e.exec) == ("ReadMe", 0xFFF, load, exec_)
        assert e.date == datetime.datetime.fromtimestamp(when)
        assert e.read() == text
        assert a.test() == []


def test_zip_archive_made_by_zipfile(tmp_path):
    import io
    import zipfile
    data = io.BytesIO()
    with zipfile.ZipFile(data, "w") as z:
        z.writestr(zipfile.ZipInfo("Docs/ReadMe", (2001, 2, 3, 4, 5, 6)),
                   b"deflated " * 50, compress_type=zipfile.ZIP_DEFLATED)
        z.writestr("Plain", b"stored")
    with arxtra.open(data.getvalue()) as a:
        got = [(e.path, e.method_name, e.date, e.file_type, e.read()) for e in a]
        assert a.kind == "zip"
        assert a.test() == []
        a.extractall(tmp_path)
    assert got[0] == ("Docs/ReadMe", "deflated",
                      datetime.datetime(2001, 2, 3, 4, 5, 6), None, b"deflated " * 50)
    assert got[1][::4] == ("Plain", b"stored")
    assert (tmp_path / "Docs" / "ReadMe").read_bytes() == b"deflated " * 50


def test_lowercase_option():
    data = arc(arc_entry("UPPER.TXT", b"x"))
    with arxtra.open(data, lowercase=True) as a:
        assert a.getnames() == ["upper.txt"]


@pytest.mark.parametrize("archive, code, message", [
    (arc(arc_entry("bad", b"abc", crc=0x1234, file_type=0xFFF)),
     arxtra.ERR_CRC, "failed CRC check"),
    (arc(arc_entry("odd", b"abc", method=0x7E)),
     arxtra.ERR_UNSUPPORTED, "unsupported method"),
])
def test_failed_entries(archive, code, message, tmp_path):
    path = "bad" if code == arxtra.ERR_CRC else "odd"
    with arxtra.open(archive) as a:
        assert a.test() == [arxtra.Failure(path, code, message)]
        (e,) = list(a)
        with pytest.raises(arxtra.Error) as err:
            e.read()
        assert err.value.code == code
        if code == arxtra.ERR_CRC:
            # The bytes as the archive holds them come with the failure.
            assert err.value.data == b"abc"
        with pytest.raises(arxtra.Error) as err:
            a.extractall(tmp_path / "out")
        assert err.value.code == arxtra.ERR_INCOMPLETE
        assert [f.code for f in err.value.failures] == [code]


def test_whole_archive_tests_clean(sample_path):
    with arxtra.open(sample_path) as a:
        assert a.test() == []


@pytest.mark.parametrize("source, code", [
    ("/nonexistent/archive.arc", arxtra.ERR_OPEN),
    (b"", arxtra.ERR_OPEN),
])
def test_open_errors(source, code):
    with pytest.raises(arxtra.Error) as err:
        arxtra.open(source)
    assert err.value.code == code and err.value.message


def test_open_error_says_why(tmp_path):
    """The system's reason follows a failed open, as the program gives it."""
    with pytest.raises(arxtra.Error) as err:
        arxtra.open(tmp_path / "missing.arc")
    assert err.value.message.endswith(": No such file or directory")


@pytest.mark.parametrize("data, code", [
    (b"not an archive at all", arxtra.ERR_BAD_HEADER),
    # Cut inside the second entry's data.
    (arc(arc_entry("ONE", b"1" * 40), arc_entry("TWO", b"2" * 40))[:80],
     arxtra.ERR_BAD_HEADER),
])
def test_damaged_archives_raise(data, code):
    with arxtra.open(data) as a:
        for _ in range(2):  # a second walk over the entries fails as well
            with pytest.raises(arxtra.Error) as err:
                list(a)
            assert err.value.code == code
        with pytest.raises(arxtra.Error) as err:
            a.test()
        assert err.value.code == code


def test_extractall_matches_the_program(sample_path, program, tmp_path):
    ours, theirs = tmp_path / "ours", tmp_path / "theirs"
    with arxtra.open(sample_path) as a:
        a.extractall(ours)
    subprocess.run([program, "-x", "-q", "-d", str(theirs), sample_path],
                   check=True)
    assert tree(ours) == tree(theirs)


def test_extractall_members_and_overwrite(sample_path, tmp_path):
    with arxtra.open(sample_path) as a:
        notes = [e for e in a if e.path == "Notes"][0]
        a.extractall(tmp_path, members=[notes])
        assert sorted(os.listdir(tmp_path)) == ["Notes", "settypes"]
        (tmp_path / "Notes").write_bytes(b"mine")
        a.extractall(tmp_path, members=["Notes"])
        assert (tmp_path / "Notes").read_bytes() == b"mine"
        a.extractall(tmp_path, members=["Notes"], overwrite=True)
        assert (tmp_path / "Notes").read_bytes() == notes.read()
        a.extractall(tmp_path, members=["*.bin"], naming=arxtra.NAMING_HOSTFS)
        assert os.listdir(tmp_path / "!Sample") == ["Data.bin,ffd"]
        with pytest.raises(arxtra.Error) as err:
            a.extractall(tmp_path, members=["Nothing"])
        assert err.value.code == arxtra.ERR_INCOMPLETE
        assert err.value.failures == [
            arxtra.Failure("Nothing", arxtra.ERR_NO_MATCH, "no entry matches")]


def test_member_with_pattern_characters_selects_itself(tmp_path):
    data = arc(arc_entry("a[1]", b"one"), arc_entry("a1", b"other"))
    with arxtra.open(data) as a:
        first = next(iter(a))
        a.extractall(tmp_path, members=[first])
    assert sorted(os.listdir(tmp_path)) == ["a[1]"]  # no RISC OS types: no log


def test_extractall_safety(tmp_path):
    outside = tmp_path / "outside"
    outside.mkdir()
    target = tmp_path / "target"
    target.mkdir()
    # A link where a directory goes is passed over with what is inside it.
    os.symlink(outside, target / "Dir")
    data = arc(arc_directory("Dir", [arc_entry("File", b"inside")]),
               arc_entry("..", b"dots"), arc_entry("a:b", b"colon"))
    with arxtra.open(data) as a:
        with pytest.raises(arxtra.Error) as err:
            a.extractall(target)
    assert os.listdir(outside) == []
    assert [(f.path, f.code) for f in err.value.failures] == [
        ("Dir", arxtra.ERR_IN_THE_WAY)]
    assert sorted(os.listdir(target)) == ["Dir", "__", "a_b"]  # no log: nothing to restore


def test_extractall_into_a_file_fails(sample_path, tmp_path):
    (tmp_path / "file").write_bytes(b"")
    with arxtra.open(sample_path) as a:
        with pytest.raises(arxtra.Error) as err:
            a.extractall(tmp_path / "file")
    assert err.value.code == arxtra.ERR_DIRECTORY
    assert "it is a file" in err.value.message


def riscos_fields(zip_path):
    """name -> (load, exec, attributes) of the RISC OS extra field, or
    None, for each entry of a Zip (read by zipfile, which checks CRCs)."""
    import struct
    import zipfile
    out = {}
    with zipfile.ZipFile(zip_path) as z:
        assert z.testzip() is None
        for info in z.infolist():
            extra, field = info.extra, None
            while len(extra) >= 4:
                fid, n = struct.unpack("<HH", extra[:4])
                if fid == 0x4341:
                    field = struct.unpack("<III", extra[8:20])
                extra = extra[4 + n:]
            out[info.filename] = field
    return out


def test_to_zip_and_zip_hostfs(sample_path, program, tmp_path):
    ours, theirs = tmp_path / "ours.zip", tmp_path / "theirs.zip"
    with arxtra.open(sample_path) as a:
        a.to_zip(ours)
        subprocess.run([program, "-q", "--to-zip", str(theirs), sample_path],
                       check=True)
        fields = riscos_fields(ours)
        assert fields == riscos_fields(theirs)
        assert fields["!Sample/!Run"] == (0xFFFFEB46, 0x24316E50, 0x33)
        # An existing file is replaced only when asked; HostFS names.
        with pytest.raises(arxtra.Error) as err:
            a.to_zip(ours, members=["Notes"])
        assert err.value.code == arxtra.ERR_IN_THE_WAY
        a.to_zip(ours, members=["!Sample"], hostfs=True, overwrite=True)
        assert riscos_fields(ours) == {
            "!Sample/": None, "!Sample/!ReadMe": None,
            "!Sample/!Run,feb": None, "!Sample/Data.bin,ffd": None}
        # The HostFS tree packed back.
        a.extractall(tmp_path / "h", naming=arxtra.NAMING_HOSTFS)
    settypes = tmp_path / "h" / "settypes"
    if settypes.exists():
        settypes.unlink()
    back = tmp_path / "back.zip"
    arxtra.zip_hostfs(tmp_path / "h", back)
    packed = riscos_fields(back)
    assert sorted(packed) == sorted(n for n in fields)
    assert packed["!Sample/!Run"][0] >> 8 & 0xFFF == 0xFEB
    assert packed["!Sample/!Run"][2] == 0x03
    with pytest.raises(arxtra.Error) as err:
        arxtra.zip_hostfs(tmp_path / "missing", tmp_path / "none.zip")
    assert err.value.code == arxtra.ERR_OPEN
    assert not os.path.exists(tmp_path / "none.zip")


def test_closed_archive_and_directory_read(sample_path):
    a = arxtra.open(sample_path)
    top = next(iter(a))
    with pytest.raises(arxtra.Error) as err:
        top.read()
    assert err.value.code == arxtra.ERR_STATE
    a.close()
    with pytest.raises(arxtra.Error):
        a.test()


def test_version_matches_the_project():
    text = open(os.path.join(ROOT, "CMakeLists.txt"), encoding="utf-8").read()
    assert arxtra.library_version() == re.search(
        r"project\(arxtra VERSION ([0-9.]+)", text).group(1)


# The C interface's own contract, through ctypes.
lib = arxtra._lib


def c_open(data):
    h = ctypes.c_void_p()
    assert lib.arxtra_open_memory(data, len(data), 0, ctypes.byref(h)) == 0
    return h


def c_next(h):
    e = ctypes.c_void_p()
    assert lib.arxtra_next_entry(h, ctypes.byref(e)) == 0
    return e


def test_c_read_piece_by_piece_with_the_verdict_at_the_end():
    for crc, verdict in ((None, arxtra.OK), (0xBEEF, arxtra.ERR_CRC)):
        h = c_open(arc(arc_entry("F", b"abcdefg", crc=crc)))
        assert c_next(h)
        buf = ctypes.create_string_buffer(3)
        got = ctypes.c_size_t()
        pieces = []
        while True:
            code = lib.arxtra_read(h, buf, 3, ctypes.byref(got))
            if got.value == 0:
                break
            assert code == arxtra.OK
            pieces.append(buf.raw[:got.value])
        assert pieces == [b"abc", b"def", b"g"]
        assert code == verdict
        # The verdict stays; the walk goes on to its end.
        assert lib.arxtra_read(h, buf, 3, ctypes.byref(got)) == verdict
        assert not c_next(h)
        lib.arxtra_close(h)


def test_c_copy_stops_when_asked():
    h = c_open(arc(arc_entry("F", b"x" * 1000), arc_entry("G", b"y")))
    assert c_next(h)
    calls = []

    def write(_, p, n):
        calls.append(n)
        return 1

    fn = arxtra._WRITE_FN(write)
    assert lib.arxtra_copy(h, fn, None) == arxtra.ERR_CALLBACK
    assert calls and sum(calls) <= 1000
    # Copied once: a second copy is out of order; the walk goes on.
    assert lib.arxtra_copy(h, fn, None) == arxtra.ERR_STATE
    e = c_next(h)
    assert lib.arxtra_entry_path(e) == b"G"
    lib.arxtra_close(h)


def test_c_arguments_and_order():
    null = ctypes.c_void_p()
    got = ctypes.c_size_t()
    buf = ctypes.create_string_buffer(4)
    assert lib.arxtra_open_file(None, 0, ctypes.byref(null)) == arxtra.ERR_ARGUMENT
    assert lib.arxtra_open_memory(None, 4, 0, ctypes.byref(null)) == arxtra.ERR_ARGUMENT
    assert lib.arxtra_next_entry(None, ctypes.byref(null)) == arxtra.ERR_ARGUMENT
    assert lib.arxtra_read(None, buf, 4, ctypes.byref(got)) == arxtra.ERR_ARGUMENT
    assert lib.arxtra_test(None, None) == arxtra.ERR_ARGUMENT
    assert lib.arxtra_entry_path(None) == b""
    assert lib.arxtra_entry_host_path(None, 0) is None
    assert lib.arxtra_result_problem_path(None, 0) is None
    lib.arxtra_close(None)
    lib.arxtra_result_free(None)
    h = c_open(arc(arc_entry("F", b"abc")))
    # Nothing to read before the first entry, nor with a zero size.
    assert lib.arxtra_read(h, buf, 4, ctypes.byref(got)) == arxtra.ERR_STATE
    assert lib.arxtra_error_message(h) == b"no file entry to read"
    e = c_next(h)
    assert lib.arxtra_read(h, buf, 0, ctypes.byref(got)) == arxtra.ERR_ARGUMENT
    assert lib.arxtra_entry_host_path(e, 3) is None
    assert lib.arxtra_extract(h, b"x", None, 1, 0, None, None) == arxtra.ERR_ARGUMENT
    assert lib.arxtra_extract(h, b"x", None, 0, 3, None, None) == arxtra.ERR_ARGUMENT
    assert lib.arxtra_to_zip(None, b"z.zip", None, 0, 0, None) == arxtra.ERR_ARGUMENT
    assert lib.arxtra_to_zip(h, b"", None, 0, 0, None) == arxtra.ERR_ARGUMENT
    assert lib.arxtra_to_zip(h, b"z.zip", None, 1, 0, None) == arxtra.ERR_ARGUMENT
    assert lib.arxtra_to_zip(h, b"z.zip", None, 0, 4, None) == arxtra.ERR_ARGUMENT
    assert lib.arxtra_zip_hostfs(None, b"z.zip", 0, None) == arxtra.ERR_ARGUMENT
    assert lib.arxtra_zip_hostfs(b"d", b"z.zip", 1, None) == arxtra.ERR_ARGUMENT
    lib.arxtra_close(h)
    for code in range(0, 20):
        assert lib.arxtra_status_text(code)


def tree(root):
    """{relative path: (bytes, modification time), or None for a directory}
    below root. The settypes log is not stamped: it keeps the time it was
    written, so only its bytes are compared."""
    out = {}
    for d, dirs, files in os.walk(root):
        for name in dirs:
            out[os.path.relpath(os.path.join(d, name), root)] = None
        for name in files:
            p = os.path.join(d, name)
            with open(p, "rb") as f:
                data = f.read()
            mtime = None if name == "settypes" else int(os.stat(p).st_mtime)
            out[os.path.relpath(p, root)] = (data, mtime)
    return out


def test_readme_example(sample_path, tmp_path, monkeypatch):
    """The README's Python example runs as printed, in a directory that
    holds the sample archive."""
    text = open(os.path.join(ROOT, "README.md"), encoding="utf-8").read()
    section = text[text.index("### From Python"):]
    block = re.search(r"\n\n((?:    .*\n)+)", section).group(1)
    code = "\n".join(line[4:] for line in block.splitlines())
    assert len(code.splitlines()) == 5
    os.symlink(sample_path, tmp_path / "sample.arc")
    monkeypatch.chdir(tmp_path)
    exec(compile(code, "README.md", "exec"), {})
    assert (tmp_path / "out" / "Notes").exists()


def test_one_handle_per_thread(sample_path, tmp_path):
    """Handles share nothing: threads each with their own archive extract
    and read at once (ctypes lets go of the interpreter during the calls)."""
    import threading
    results = {}

    def work(n):
        with arxtra.open(sample_path) as a:
            for _ in range(5):
                a.extractall(tmp_path / str(n), overwrite=True)
            results[n] = (tree(tmp_path / str(n)),
                          [e.read() for e in a if not e.is_dir])

    threads = [threading.Thread(target=work, args=(n,)) for n in range(4)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert len(results) == 4
    assert all(r == results[0] for r in results.values())
