#!/usr/bin/env python3
"""The include check itself: clean on a copy of src/, failing on the same
copy with an upward include planted in it.

    check_includes_test.py ARCHITECTURE.md SRC_DIR
"""
import pathlib
import shutil
import subprocess
import sys
import tempfile

HERE = pathlib.Path(__file__).resolve().parent
CHECK = HERE / "check_includes.py"

# (file to plant in, line planted, what the report must name)
PLANTS = [
    ("formats/walker.cpp", '#include "run/driver.h"', "formats/ includes run/"),
    ("platform/files.h", '#include "core/archive.h"', "platform/ includes core/"),
    ("host/writer.h", '  #  include "core/actions.h"', "host/ includes core/"),
    ("decode/lzw.cpp", '#include "host/names.h"', "decode/ includes host/"),
]


def run_check(architecture, src):
    r = subprocess.run([sys.executable, str(CHECK), str(architecture), str(src)],
                       capture_output=True, text=True)
    return r.returncode, r.stdout + r.stderr


def main(argv):
    architecture, src = pathlib.Path(argv[1]), pathlib.Path(argv[2])
    failures = []
    with tempfile.TemporaryDirectory() as tmp:
        copy = pathlib.Path(tmp) / "src"
        shutil.copytree(src, copy)
        status, out = run_check(architecture, copy)
        if status != 0:
            failures.append(f"clean copy: status {status}\n{out}")
        for name, line, expected in PLANTS:
            target = copy / name
            before = target.read_text(encoding="utf-8")
            target.write_text(line + "\n" + before, encoding="utf-8")
            status, out = run_check(architecture, copy)
            if status != 1 or expected not in out or name not in out:
                failures.append(f"{name} with {line!r}: status {status}\n{out}")
            target.write_text(before, encoding="utf-8")
        # A directory no row of the table names is no layer at all.
        (copy / "stray").mkdir()
        (copy / "stray" / "x.cpp").write_text("int x;\n", encoding="utf-8")
        status, out = run_check(architecture, copy)
        if status != 1 or "in no layer" not in out:
            failures.append(f"stray layer: status {status}\n{out}")
    for f in failures:
        print(f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
