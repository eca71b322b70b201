"""Round trips through the Zips arxtra writes, for every archive named.

usage: zip_round_trips.py ARXTRA ARCHIVE_OR_DIR ... [--corpus DIR]

For each archive: --to-zip gives the status -t gives and a Zip that
Python's zipfile reads with every CRC right, whose entries have the
archive's paths, load and execution addresses and attributes (the RISC OS
extra field, which zipinfo -v shows) and the bytes -x gives; Debian's
unzip -F extracts it with the names and bytes -x --hostfs gives, apart
from its ",fff" suffix, the HostFS character mapping and the ",ffd" it
gives a file with load and execution addresses instead of a type; the HostFS tree
that -x --hostfs makes, packed back with --from-hostfs, gives the same
paths, file types (or addresses) and bytes, dates to the second,
attributes &03. When arxtra reads Zips, -l --json of the Zip gives the
archive's paths, types, addresses and attributes, and -p its bytes.

--corpus names the shared corpus of real archives: when it is missing the
run says so and passes, unless CI=true, where it fails.
"""
import json
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import time
import zipfile

failures = []
read_back = []


def fail(archive, what):
    failures.append('%s: %s' % (archive, what))


def run(args, cwd):
    env = dict(os.environ, TZ='UTC')
    p = subprocess.run(args, cwd=cwd, env=env, stdin=subprocess.DEVNULL,
                       stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    return p.returncode, p.stdout, p.stderr


def tree(root):
    """Relative path (bytes) -> contents of every file below root."""
    files = {}
    for dirpath, _, names in os.walk(os.fsencode(root)):
        for n in names:
            full = os.path.join(dirpath, n)
            files[os.path.relpath(full, os.fsencode(root))] = open(full, 'rb').read()
    return files


def riscos_field(info):
    e = info.extra
    while len(e) >= 4:
        fid, n = struct.unpack('<HH', e[:4])
        if fid == 0x4341:
            return struct.unpack('<4sIIII', e[4:4 + n])
        e = e[4 + n:]
    return None


def listed_time(date):
    return int(time.mktime(time.strptime(date, '%Y-%m-%dT%H:%M:%S'))) if date else None


def riscos_seconds(load, exec_):
    return ((load & 0xFF) << 32 | exec_) // 100 - 2208988800


def check(arxtra, archive):
    work = tempfile.mkdtemp(prefix='arxtra-zip-')
    try:
        check_in(arxtra, archive, work)
    finally:
        shutil.rmtree(work)


def check_in(arxtra, archive, work):
    status, out, _ = run([arxtra, '-l', '--json', archive], work)
    listing = json.loads(out)
    entries = listing['entries']
    test_status, _, _ = run([arxtra, '-t', '-q', archive], work)
    status, out, err = run([arxtra, '--to-zip', 'out.zip', archive], work)
    if status != test_status:
        fail(archive, '--to-zip status %d, -t status %d: %s' % (status, test_status, err))
    zipped = out.count(b' zipped\n')
    run([arxtra, '-x', '-q', '-d', 'x', archive], work)
    extracted = tree(os.path.join(work, 'x'))

    z = zipfile.ZipFile(os.path.join(work, 'out.zip'))
    bad = z.testzip()
    if bad is not None:
        fail(archive, 'zipfile finds a bad CRC in %s' % bad)
    by_name = {i.orig_filename.encode('cp437'): i for i in z.infolist()}
    files_in_zip = sum(1 for n in by_name if not n.endswith(b'/'))
    if zipped != files_in_zip:
        fail(archive, '%d lines say zipped, the Zip holds %d files' % (zipped, files_in_zip))
    riscos_entries = 0
    for e in entries:
        name = e['path'].encode('utf-8')
        latin = e['path'].encode('latin-1', 'replace')
        is_dir = e['type'] == 'directory'
        key = latin + (b'/' if is_dir else b'')
        info = by_name.get(key)
        if info is None:
            if not is_dir and name in extracted:
                fail(archive, '%r extracted but not in the Zip' % name)
            continue
        field = riscos_field(info)
        if 'load' in e:
            riscos_entries += 1
            if info.create_system != 13:
                fail(archive, '%r: made by %d, not RISC OS' % (key, info.create_system))
            want = (b'ARC0', e['load'], e['exec'], e['attributes'], 0)
            if field != want:
                fail(archive, '%r: extra field %r, want %r' % (key, field, want))
        elif field is not None:
            fail(archive, '%r: extra field without RISC OS information' % key)
        if not is_dir and z.read(info) != extracted.get(name):
            fail(archive, '%r: bytes differ from -x' % key)
    if riscos_entries:
        _, info_out, _ = run(['zipinfo', '-v', 'out.zip'], work)
        if b'ID 0x4341' not in info_out:
            fail(archive, 'zipinfo -v shows no RISC OS extra field')

    # Debian's unzip -F against -x --hostfs.
    run(['unzip', '-q', '-F', 'out.zip', '-d', 'u'], work)
    run([arxtra, '-x', '-q', '--hostfs', '-d', 'h', archive], work)
    unzipped = tree(os.path.join(work, 'u'))
    hostfs = tree(os.path.join(work, 'h'))
    hostfs.pop(b'settypes', None)
    # unzip names a file with addresses but no type as Data (",ffd").
    for path in list(hostfs):
        comma = path.rfind(b',')
        if comma > 0 and b'-' in path[comma:]:
            hostfs[path[:comma] + b',ffd'] = hostfs.pop(path)
    mapped = {}
    for path, data in unzipped.items():
        if path.endswith(b',fff'):
            path = path[:-4]
        mapped[path.translate(bytes.maketrans(b'?<>\xa0', b'#$^ '))] = data
    if mapped != hostfs:
        fail(archive, 'unzip -F gives %r, -x --hostfs %r' %
             (sorted(mapped)[:5], sorted(hostfs)[:5]))

    # The HostFS tree packed back.
    status, out, err = run([arxtra, '--to-zip', 'back.zip', '--from-hostfs', 'h'], work)
    if status != 0:
        fail(archive, '--from-hostfs status %d: %s' % (status, err))
    back = zipfile.ZipFile(os.path.join(work, 'back.zip'))
    if back.testzip() is not None:
        fail(archive, 'zipfile finds a bad CRC in the packed HostFS tree')
    back_names = {i.orig_filename.encode('cp437'): i for i in back.infolist()}
    for key, info in by_name.items():
        b = back_names.get(key)
        if b is None:
            fail(archive, '%r not packed back' % key)
            continue
        field, bfield = riscos_field(info), riscos_field(b)
        if bfield is None or bfield[3] != 3:
            fail(archive, '%r: packed back as %r, not read/write' % (key, bfield))
            continue
        entry = next((e for e in entries if e['path'].encode('latin-1', 'replace') +
                      (b'/' if e['type'] == 'directory' else b'') == key), None)
        if key.endswith(b'/'):
            continue
        if back.read(b) != z.read(info):
            fail(archive, '%r: bytes differ after the HostFS round trip' % key)
        if field is None:
            want_type = 0xFFF
        elif (field[1] & 0xFFF00000) == 0xFFF00000:
            want_type = (field[1] >> 8) & 0xFFF
        else:
            want_type = None
        if want_type is None:
            if bfield[1:3] != field[1:3]:
                fail(archive, '%r: addresses %r, want %r' % (key, bfield[1:3], field[1:3]))
        elif (bfield[1] & 0xFFF00000) != 0xFFF00000 or (bfield[1] >> 8) & 0xFFF != want_type:
            fail(archive, '%r: load %08x, want type %03x' % (key, bfield[1], want_type))
        elif entry is not None and entry.get('date'):
            if riscos_seconds(bfield[1], bfield[2]) != listed_time(entry['date']):
                fail(archive, '%r: dated %d, want %s' %
                     (key, riscos_seconds(bfield[1], bfield[2]), entry['date']))

    # arxtra reading its own Zip, when it reads Zips.
    status, out, _ = run([arxtra, '-l', '--json', 'out.zip'], work)
    if status == 0 and json.loads(out).get('kind') == 'zip':
        read_back.append(archive)
        zipped_entries = json.loads(out)['entries']
        keys = ('path', 'type', 'load', 'exec', 'attributes', 'file_type')
        want = [{k: e.get(k) for k in keys} for e in entries
                if (e['path'].encode('latin-1', 'replace') +
                    (b'/' if e['type'] == 'directory' else b'')) in by_name]
        got = [{k: e.get(k) for k in keys} for e in zipped_entries]
        if got != want:
            fail(archive, '-l --json of the Zip differs: %r against %r' % (got[:3], want[:3]))
        _, from_zip, _ = run([arxtra, '-p', 'out.zip'], work)
        _, from_archive, _ = run([arxtra, '-p', archive], work)
        if test_status == 0 and from_zip != from_archive:
            fail(archive, '-p of the Zip gives other bytes')


def main():
    args = sys.argv[1:]
    corpus = None
    if '--corpus' in args:
        i = args.index('--corpus')
        corpus = args[i + 1]
        del args[i:i + 2]
    arxtra = os.path.abspath(args[0])
    archives = []
    for a in args[1:]:
        if os.path.isdir(a):
            archives += sorted(os.path.join(a, n) for n in os.listdir(a)
                               if n.endswith('.arc') or n.endswith('.arc.bin'))
        else:
            archives.append(a)
    if corpus is not None:
        for candidate in (corpus, '/work/shared/corpus/real'):
            if os.path.isfile(os.path.join(candidate, 'SOURCES.md')):
                corpus = candidate
                break
        if os.path.isfile(os.path.join(corpus, 'SOURCES.md')):
            for sub in sorted(os.listdir(corpus)):
                d = os.path.join(corpus, sub)
                if os.path.isdir(d):
                    archives += sorted(os.path.join(d, n) for n in os.listdir(d))
        elif os.environ.get('CI') == 'true':
            print('the shared corpus is missing: %s' % corpus)
            return 1
        else:
            print('the shared corpus is not here; its archives are not run')
    for a in archives:
        check(arxtra, os.path.abspath(a))
    for f in failures:
        print(f)
    print('%d archives, %d read back, %d failures' %
          (len(archives), len(read_back), len(failures)))
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main())
