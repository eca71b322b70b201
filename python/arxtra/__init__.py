"""List, test and extract RISC OS archives, over libarxtra.

Shaped like the standard library's tarfile::

    import arxtra
    with arxtra.open("disc.arc") as archive:
        for entry in archive:
            print(entry.path, entry.size, entry.file_type)
        failed = archive.test()
        archive.extractall("out")
        archive.to_zip("disc.zip")         # a Zip with the RISC OS types

arxtra.open takes a path (str or os.PathLike) or the archive's bytes
(bytes, bytearray, memoryview). Entries are read from a walk of the
archive; ``entry.read()`` gives an entry's bytes at any time (an entry
other than the walk's current one is reached by a walk of its own).
Every failure raises arxtra.Error with ``.code`` (one of the ERR_
constants, the C interface's status codes) and ``.message``.

The library is found next to this module when installed with it, else
through the environment variable ARXTRA_LIBRARY (a path to libarxtra).
"""
import ctypes
import datetime
import os

__all__ = ["open", "zip_hostfs", "Archive", "Entry", "Failure", "Error",
           "library_version",
           "NAMING_PLAIN", "NAMING_FILE_TYPE", "NAMING_HOSTFS"]

# Status codes (include/arxtra.h).
OK = 0
ERR_OPEN = 1
ERR_BAD_HEADER = 2
ERR_READ = 3
ERR_DIRECTORY = 4
ERR_INCOMPLETE = 5
ERR_CRC = 6
ERR_UNSUPPORTED = 7
ERR_WRITE = 8
ERR_PATH_TOO_LONG = 9
ERR_IN_THE_WAY = 10
ERR_ARCHIVE_OR_LOG = 11
ERR_REFUSED = 12
ERR_NO_MATCH = 13
ERR_LOG = 14
ERR_NO_MEMORY = 15
ERR_ARGUMENT = 16
ERR_STATE = 17
ERR_CALLBACK = 18

NAMING_PLAIN = 0
NAMING_FILE_TYPE = 1
NAMING_HOSTFS = 2

_OPEN_LOWERCASE = 0x1
_OPEN_RETRY = 0x2
_EXTRACT_OVERWRITE = 0x4
_EXTRACT_NO_STAMP = 0x8
_EXTRACT_KEEP_GOING = 0x10
_ZIP_HOSTFS_NAMES = 0x1
_ZIP_OVERWRITE = 0x2

_KINDS = {0: None, 1: "arc", 2: "arcfs", 3: "zip", 4: "squash", 5: "packdir"}


class Error(Exception):
    """A failure of the library: ``code`` says which, ``message`` why.

    For a test or an extraction, ``failures`` lists what went wrong.
    """

    def __init__(self, code, message, failures=()):
        super().__init__(message)
        self.code = code
        self.message = message
        self.failures = list(failures)


class Failure(tuple):
    """One problem of a test or an extraction: (path, code, message).

    ``path`` is the entry's (or directory's) path, "" for the archive.
    """

    __slots__ = ()

    def __new__(cls, path, code, message):
        return tuple.__new__(cls, (path, code, message))

    path = property(lambda self: self[0])
    code = property(lambda self: self[1])
    message = property(lambda self: self[2])

    def __repr__(self):
        return "Failure(path=%r, code=%d, message=%r)" % self


class _Date(ctypes.Structure):
    _fields_ = [(name, ctypes.c_int) for name in
                ("year", "month", "day", "hour", "minute", "second")]


_WRITE_FN = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p,
                             ctypes.c_size_t)


def _find_library():
    here = os.path.dirname(os.path.abspath(__file__))
    try:
        from . import _location  # written when installed
        candidate = os.path.normpath(os.path.join(here, _location.LIBRARY))
        if os.path.exists(candidate):
            return candidate
    except ImportError:
        pass
    named = os.environ.get("ARXTRA_LIBRARY")
    if named:
        return named
    raise ImportError("libarxtra not found: install arxtra's library with "
                      "this module, or name it in ARXTRA_LIBRARY")


def _load():
    lib = ctypes.CDLL(_find_library(), use_errno=True)
    P = ctypes.c_void_p
    S = ctypes.c_char_p
    I = ctypes.c_int
    U = ctypes.c_uint
    Z = ctypes.c_size_t
    U32 = ctypes.c_uint32
    U64 = ctypes.c_uint64
    signatures = {
        "arxtra_version": (S, []),
        "arxtra_status_text": (S, [I]),
        "arxtra_open_file": (I, [S, U, ctypes.POINTER(P)]),
        "arxtra_open_memory": (I, [P, Z, U, ctypes.POINTER(P)]),
        "arxtra_close": (None, [P]),
        "arxtra_error_message": (S, [P]),
        "arxtra_archive_kind": (I, [P]),
        "arxtra_next_entry": (I, [P, ctypes.POINTER(P)]),
        "arxtra_entry_kind": (I, [P]),
        "arxtra_entry_path": (S, [P]),
        "arxtra_entry_archived_path": (P, [P, ctypes.POINTER(Z)]),
        "arxtra_entry_host_path": (S, [P, I]),
        "arxtra_entry_method": (I, [P]),
        "arxtra_entry_method_name": (S, [P]),
        "arxtra_entry_size": (U64, [P]),
        "arxtra_entry_stored_size": (U64, [P]),
        "arxtra_entry_crc": (U32, [P]),
        "arxtra_entry_has_riscos_info": (I, [P]),
        "arxtra_entry_load": (U32, [P]),
        "arxtra_entry_exec": (U32, [P]),
        "arxtra_entry_attributes": (U32, [P]),
        "arxtra_entry_file_type": (I, [P]),
        "arxtra_entry_date": (I, [P, ctypes.POINTER(_Date)]),
        "arxtra_read": (I, [P, P, Z, ctypes.POINTER(Z)]),
        "arxtra_copy": (I, [P, _WRITE_FN, P]),
        "arxtra_test": (I, [P, ctypes.POINTER(P)]),
        "arxtra_extract": (I, [P, S, ctypes.POINTER(S), Z, U, S,
                               ctypes.POINTER(P)]),
        "arxtra_to_zip": (I, [P, S, ctypes.POINTER(S), Z, U, ctypes.POINTER(P)]),
        "arxtra_zip_hostfs": (I, [S, S, U, ctypes.POINTER(P)]),
        "arxtra_result_status": (I, [P]),
        "arxtra_result_files": (U64, [P]),
        "arxtra_result_bytes": (U64, [P]),
        "arxtra_result_problem_count": (Z, [P]),
        "arxtra_result_problem_path": (S, [P, Z]),
        "arxtra_result_problem_code": (I, [P, Z]),
        "arxtra_result_problem_message": (S, [P, Z]),
        "arxtra_result_free": (None, [P]),
    }
    for name, (restype, argtypes) in signatures.items():
        fn = getattr(lib, name)
        fn.restype = restype
        fn.argtypes = argtypes
    return lib


_lib = _load()


def _text(b):
    return os.fsdecode(b) if b is not None else None


def library_version():
    """The version of the library in use, "MAJOR.MINOR.PATCH"."""
    return _lib.arxtra_version().decode()


def _error(code, handle=None):
    message = ""
    if handle:
        message = _text(_lib.arxtra_error_message(handle))
    if not message:
        message = _lib.arxtra_status_text(code).decode()
    return Error(code, message)


class Entry:
    """One entry of an archive, as the walk found it.

    path: its path (str), parts joined by '/'; is_dir; size (expanded
    bytes); stored_size; crc; method and method_name; file_type (int, or
    None without RISC OS information or a typed load address); load, exec,
    attributes (int, or None without RISC OS information); date (a naive
    datetime in local time, or None); archived_path (bytes, the archive's
    own name bytes); host_path(naming) the name extraction gives it.
    """

    def __init__(self, archive, index, handle):
        self._archive = archive
        self._index = index
        lib = _lib
        self.path = lib.arxtra_entry_path(handle).decode("utf-8", "surrogateescape")
        self.is_dir = lib.arxtra_entry_kind(handle) == 1
        self.size = lib.arxtra_entry_size(handle)
        self.stored_size = lib.arxtra_entry_stored_size(handle)
        self.crc = lib.arxtra_entry_crc(handle)
        self.method = lib.arxtra_entry_method(handle)
        name = lib.arxtra_entry_method_name(handle)
        self.method_name = name.decode() if name is not None else None
        size = ctypes.c_size_t()
        p = lib.arxtra_entry_archived_path(handle, ctypes.byref(size))
        self.archived_path = ctypes.string_at(p, size.value)
        if lib.arxtra_entry_has_riscos_info(handle):
            self.load = lib.arxtra_entry_load(handle)
            self.exec = lib.arxtra_entry_exec(handle)
            self.attributes = lib.arxtra_entry_attributes(handle)
        else:
            self.load = self.exec = self.attributes = None
        t = lib.arxtra_entry_file_type(handle)
        self.file_type = t if t >= 0 else None
        d = _Date()
        self.date = None
        if lib.arxtra_entry_date(handle, ctypes.byref(d)) == 1:
            try:
                self.date = datetime.datetime(d.year, d.month, d.day, d.hour,
                                              d.minute, d.second)
            except ValueError:  # a damaged stamp: hours or minutes past the end
                self.date = None
        self._host = tuple(_text(lib.arxtra_entry_host_path(handle, n))
                           for n in (NAMING_PLAIN, NAMING_FILE_TYPE,
                                     NAMING_HOSTFS))

    @property
    def name(self):
        """The path, as tarfile's members call it."""
        return self.path

    def isdir(self):
        return self.is_dir

    def isfile(self):
        return not self.is_dir

    def host_path(self, naming=NAMING_PLAIN):
        """The path extraction gives the entry under a naming (NAMING_*)."""
        return self._host[naming]

    def read(self):
        """The entry's bytes; arxtra.Error when they do not come out whole
        (its ``data`` then holds what came out of a failed CRC check)."""
        if self.is_dir:
            raise Error(ERR_STATE, "%s is a directory" % self.path)
        return self._archive._read(self)

    def __repr__(self):
        return "<arxtra.Entry %r%s size=%d>" % (
            self.path, " dir" if self.is_dir else "", self.size)


def _problems(result):
    lib = _lib
    out = []
    for i in range(lib.arxtra_result_problem_count(result)):
        out.append(Failure(_text(lib.arxtra_result_problem_path(result, i)),
                           lib.arxtra_result_problem_code(result, i),
                           lib.arxtra_result_problem_message(result, i).decode(
                               "utf-8", "surrogateescape")))
    return out


def _member_name(m):
    """A selection name that selects an entry by its path alone: the
    characters of patterns stand in sets of their own."""
    path = m.path if isinstance(m, Entry) else os.fspath(m)
    if isinstance(m, Entry):
        path = "".join("[%s]" % c if c in "*?[" else c for c in path)
    return os.fsencode(path)


class Archive:
    """An open archive: iterate it for its entries (a context manager)."""

    def __init__(self, source, lowercase=False, retry=False):
        flags = (_OPEN_LOWERCASE if lowercase else 0) | (_OPEN_RETRY if retry else 0)
        self._flags = flags
        if isinstance(source, (bytes, bytearray, memoryview)):
            self._source = bytes(source)
            self._path = None
        else:
            self._source = None
            self._path = os.fsencode(os.fspath(source))
        self._handle = self._open()
        self._entries = []   # those the walk has handed out
        self._current = None  # the walk's current entry, while readable
        self._walked = False
        self._walk_error = None  # what ended the walk, raised again

    def _open(self):
        handle = ctypes.c_void_p()
        if self._path is not None:
            ctypes.set_errno(0)
            code = _lib.arxtra_open_file(self._path, self._flags,
                                         ctypes.byref(handle))
            if code != OK:
                text = _lib.arxtra_status_text(code).decode()
                if code == ERR_OPEN:
                    text = "%s \"%s\"" % (text, os.fsdecode(self._path))
                    reason = ctypes.get_errno()
                    if reason:
                        text += ": " + os.strerror(reason)
                raise Error(code, text)
        else:
            # The library copies the bytes: they need live only for the call.
            code = _lib.arxtra_open_memory(self._source, len(self._source),
                                           self._flags, ctypes.byref(handle))
            if code != OK:
                raise _error(code)
        return handle

    def _check(self):
        if not self._handle:
            raise Error(ERR_STATE, "the archive is closed")

    @property
    def kind(self):
        """"arc", "arcfs", ... once the first entry has been read."""
        self._check()
        return _KINDS.get(_lib.arxtra_archive_kind(self._handle))

    def close(self):
        if self._handle:
            _lib.arxtra_close(self._handle)
            self._handle = None

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()
        return False

    def __del__(self):
        try:
            self.close()
        except Exception:
            pass

    def _next(self):
        """The walk's next entry, or None at its end."""
        entry = ctypes.c_void_p()
        code = _lib.arxtra_next_entry(self._handle, ctypes.byref(entry))
        self._current = None
        if code != OK:
            self._walked = True
            self._walk_error = _error(code, self._handle)
            raise self._walk_error
        if not entry:
            self._walked = True
            return None
        e = Entry(self, len(self._entries), entry)
        self._entries.append(e)
        self._current = e
        return e

    def __iter__(self):
        self._check()
        for e in list(self._entries):
            yield e
        i = len(self._entries)
        while not self._walked:
            if i < len(self._entries):  # a read walked on meanwhile
                yield self._entries[i]
                i += 1
                continue
            e = self._next()
            if e is None:
                return
            i += 1
            yield e
        while i < len(self._entries):
            yield self._entries[i]
            i += 1
        if self._walk_error is not None:
            raise self._walk_error

    def getmembers(self):
        """Every entry, in the archive's order."""
        return list(self)

    def getnames(self):
        return [e.path for e in self]

    def _read(self, entry):
        self._check()
        if entry._archive is not self:
            raise Error(ERR_ARGUMENT, "the entry is not this archive's")
        if entry is self._current:
            self._current = None
            return _read_current(self._handle, entry)
        # Another entry: a walk of its own up to it.
        other = Archive.__new__(Archive)
        other._flags, other._source, other._path = self._flags, self._source, self._path
        other._handle = other._open()
        try:
            entry_p = ctypes.c_void_p()
            for _ in range(entry._index + 1):
                code = _lib.arxtra_next_entry(other._handle, ctypes.byref(entry_p))
                if code != OK:
                    raise _error(code, other._handle)
                if not entry_p:
                    raise Error(ERR_STATE, "the archive changed")
            return _read_current(other._handle, entry)
        finally:
            _lib.arxtra_close(other._handle)
            other._handle = None

    def extractfile(self, member):
        """The bytes of an entry (an Entry or its path), as a file object."""
        import io
        return io.BytesIO(self._find(member).read())

    def _find(self, member):
        if isinstance(member, Entry):
            return member
        for e in self:
            if e.path == member:
                return e
        raise KeyError(member)

    def test(self):
        """Expands every file and checks its CRC: the list of Failures
        (empty when every entry is whole). Raises arxtra.Error when the
        archive itself cannot be read to its end."""
        self._check()
        result = ctypes.c_void_p()
        code = _lib.arxtra_test(self._handle, ctypes.byref(result))
        return self._finish(code, result, raise_incomplete=False)

    def extractall(self, path=".", members=None, overwrite=False, *,
                   naming=NAMING_PLAIN, stamp=True, log=None,
                   keep_going=False):
        """Extracts into `path` as `arxtra -x -d path` does, with every
        safety rule: nothing written outside it or through what stands in
        it, files renamed into place when whole, types in the settypes log
        (`log`: its path; None: settypes in `path`). `members` (Entries or
        names as the command line takes them) selects; `overwrite` replaces
        existing files, which are otherwise left as they are. Raises
        arxtra.Error, its ``failures`` the list of what failed."""
        self._check()
        names = [] if members is None else [_member_name(m) for m in members]
        if members is not None and not names:
            return
        array = (ctypes.c_char_p * max(len(names), 1))(*names)
        flags = naming & 3
        if overwrite:
            flags |= _EXTRACT_OVERWRITE
        if not stamp:
            flags |= _EXTRACT_NO_STAMP
        if keep_going:
            flags |= _EXTRACT_KEEP_GOING
        result = ctypes.c_void_p()
        code = _lib.arxtra_extract(
            self._handle, os.fsencode(path), array, len(names), flags,
            os.fsencode(log) if log is not None else None, ctypes.byref(result))
        self._finish(code, result, raise_incomplete=True)

    def to_zip(self, path, members=None, *, hostfs=False, overwrite=False):
        """Writes the selected entries into the Zip `path`, as
        `arxtra --to-zip path` does: RISC OS types, load and execution
        addresses and attributes in the RISC OS extra field (with `hostfs`,
        HostFS names instead), the Zip renamed into place when complete.
        An existing file at `path` is replaced only with `overwrite`.
        Raises arxtra.Error, its ``failures`` the entries left out."""
        self._check()
        names = [] if members is None else [_member_name(m) for m in members]
        if members is not None and not names:
            return
        array = (ctypes.c_char_p * max(len(names), 1))(*names)
        flags = (_ZIP_HOSTFS_NAMES if hostfs else 0) | (
            _ZIP_OVERWRITE if overwrite else 0)
        result = ctypes.c_void_p()
        code = _lib.arxtra_to_zip(self._handle, os.fsencode(path), array,
                                  len(names), flags, ctypes.byref(result))
        self._finish(code, result, raise_incomplete=True)

    def _finish(self, code, result, raise_incomplete):
        if not result:
            raise _error(code, self._handle)
        try:
            failures = _problems(result)
        finally:
            _lib.arxtra_result_free(result)
        if code == OK or (code == ERR_INCOMPLETE and not raise_incomplete):
            return failures
        err = _error(code, self._handle)
        err.failures = failures
        raise err


def _read_current(handle, entry):
    chunks = []
    size = 1 << 16
    buf = ctypes.create_string_buffer(size)
    got = ctypes.c_size_t()
    while True:
        code = _lib.arxtra_read(handle, buf, size, ctypes.byref(got))
        if code != OK:
            err = _error(code, handle)
            err.data = b"".join(chunks)
            raise err
        if got.value == 0:
            return b"".join(chunks)
        chunks.append(buf.raw[:got.value])


def zip_hostfs(directory, path, *, overwrite=False):
    """Packs `directory`, named as an emulator's HostFS keeps files
    (`!Run,feb`), into the Zip `path` with their RISC OS types, as
    `arxtra --to-zip path --from-hostfs directory` does. Raises
    arxtra.Error, its ``failures`` the files left out."""
    result = ctypes.c_void_p()
    code = _lib.arxtra_zip_hostfs(os.fsencode(directory), os.fsencode(path),
                                  _ZIP_OVERWRITE if overwrite else 0,
                                  ctypes.byref(result))
    if not result:
        raise _error(code)
    try:
        failures = _problems(result)
    finally:
        _lib.arxtra_result_free(result)
    if code != OK:
        message = failures[-1].message if failures else ""
        raise Error(code, message or _lib.arxtra_status_text(code).decode(),
                    failures)


def open(source, *, lowercase=False, retry=False):
    """Opens an archive: a path, or its bytes. `lowercase` gives ARC-format
    names in lower case (-C); `retry` scans for the next header after a bad
    one (-R)."""
    return Archive(source, lowercase=lowercase, retry=retry)
