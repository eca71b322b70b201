#!/usr/bin/env python3
"""Checks the includes of src/ against the layer table of ARCHITECTURE.md.

    check_includes.py ARCHITECTURE.md SRC_DIR

The table's rows name a layer (`src/<layer>/`) and, in its last column,
the layers it may include: backquoted `<layer>/` names, "everything below"
(every layer of a later row) or "nothing of arxtra". A file may always
include headers of its own layer. Every `#include "<layer>/..."` of a file
under SRC_DIR whose layer the table does not allow is printed; the status
is 1 when there is any (or the table cannot be read), else 0.
"""
import pathlib
import re
import sys

ROW = re.compile(r"^\|\s*`src/([a-z_]+)/`\s*\|.*\|(?P<may>[^|]*)\|\s*$")
INCLUDE = re.compile(r'^\s*#\s*include\s+"([a-z_]+)/[^"]+"')


def read_table(architecture):
    """The layers in table order and, for each, the set it may include."""
    order, allowed_text = [], {}
    for line in architecture.read_text(encoding="utf-8").splitlines():
        m = ROW.match(line)
        if m:
            layer = m.group(1)
            order.append(layer)
            allowed_text[layer] = m.group("may")
    allowed = {}
    for i, layer in enumerate(order):
        text = allowed_text[layer]
        may = set(re.findall(r"`([a-z_]+)/`", text))
        if "everything below" in text:
            may.update(order[i + 1:])
        may.add(layer)
        allowed[layer] = may
    return order, allowed


def main(argv):
    if len(argv) != 3:
        print(__doc__.strip().splitlines()[2].strip(), file=sys.stderr)
        return 2
    architecture, src = pathlib.Path(argv[1]), pathlib.Path(argv[2])
    order, allowed = read_table(architecture)
    if not order:
        print(f"{architecture}: no layer table found", file=sys.stderr)
        return 1
    wrong = 0
    for path in sorted(src.rglob("*")):
        if path.suffix not in (".h", ".cpp") or not path.is_file():
            continue
        layer = path.relative_to(src).parts[0]
        if layer not in allowed:
            print(f"{path}: in no layer of the table")
            wrong += 1
            continue
        text = path.read_text(encoding="utf-8", errors="replace")
        for n, line in enumerate(text.splitlines(), 1):
            m = INCLUDE.match(line)
            if m and m.group(1) in order and m.group(1) not in allowed[layer]:
                print(f"{path}:{n}: {layer}/ includes {m.group(1)}/")
                wrong += 1
    return 1 if wrong else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
