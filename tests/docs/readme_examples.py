#!/usr/bin/env python3
"""Runs the examples of README.md as printed and compares their output.

Every indented block in the README whose first line begins with "$ " and
that stands in the sections named below is run, the blocks of a section in
one shell in a fresh directory holding the sample archive, with the built arxtra first on PATH;
each command's standard output and error (merged) must be the lines that
follow it in the block, byte for byte.

    readme_examples.py README.md BUILD_DIR SAMPLE_ARC
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile

SECTIONS = ("### JSON listing", "## Examples")


def blocks(text):
    """(section, [lines]) for each indented block of the README."""
    section = ""
    block = []
    for line in text.split("\n") + [""]:
        if line.startswith("#") and block:
            while block and block[-1] == "":
                block.pop()
            yield section, block
            block = []
        if line.startswith("#"):
            section = line
        if line.startswith("    "):
            block.append(line[4:])
            continue
        if block and line == "":
            # A blank line inside a block belongs to it when more follows.
            block.append("")
            continue
        if block:
            while block and block[-1] == "":
                block.pop()
            yield section, block
            block = []
    while block and block[-1] == "":
        block.pop()
    if block:
        yield section, block


def commands(block):
    """[(command, expected output lines)] of a block of "$ " lines."""
    out = []
    for line in block:
        if line.startswith("$ "):
            out.append((line[2:], []))
        elif out:
            out[-1][1].append(line)
    return out


def main():
    readme, build_dir, sample = sys.argv[1:4]
    build_dir = os.path.abspath(build_dir)
    text = open(readme, encoding="utf-8").read()
    failures = 0
    ran = 0
    by_section = {}
    for section, block in blocks(text):
        if block and block[0].startswith("$ ") and section.startswith(SECTIONS):
            by_section.setdefault(section, []).extend(commands(block))
    # The blocks of one section run in order in one directory.
    for section, cmds in by_section.items():
        work = tempfile.mkdtemp(prefix="arxtra-readme-")
        try:
            shutil.copy(sample, os.path.join(work, "sample.arc"))
            script = []
            for i, (cmd, _) in enumerate(cmds):
                script.append("s=$?; echo '@@@ %d'; (exit $s)" % i)
                script.append(cmd + " 2>&1")
            env = dict(os.environ, PATH=build_dir + os.pathsep + os.environ["PATH"],
                       TZ="UTC", LC_ALL="C")
            got = subprocess.run(["bash", "-c", "\n".join(script)], cwd=work,
                                 env=env, capture_output=True).stdout
            parts = re.split(rb"@@@ (\d+)\n", got)
            outputs = {}
            for j in range(1, len(parts), 2):
                outputs[int(parts[j])] = parts[j + 1].decode("utf-8", "replace")
            for i, (cmd, want) in enumerate(cmds):
                ran += 1
                want_text = "".join(w + "\n" for w in want)
                if outputs.get(i) != want_text:
                    failures += 1
                    print("FAIL in %s: $ %s\n--- want\n%s--- got\n%s" %
                          (section, cmd, want_text, outputs.get(i)))
        finally:
            shutil.rmtree(work)
    print("readme examples: %d commands, %d failed" % (ran, failures))
    return 1 if failures or ran == 0 else 0


if __name__ == "__main__":
    sys.exit(main())
