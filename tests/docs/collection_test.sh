#!/bin/sh
# The README's collection script, run as a user would, by the README's
# command as printed: archives named by absolute paths, RISC OS type
# suffixes stripped, one directory per archive, JSON listings, good and bad
# told apart by the exit status. The script in examples/ must be the one
# the README prints.
#     collection_test.sh SOURCE_DIR BUILD_DIR
set -eu
src=$1
build=$(cd "$2" && pwd)
fail() { echo "collection test: FAIL: $*" >&2; exit 1; }

sed -n '/^    #!\/bin\/sh$/,/^    exit \$bad$/s/^    //p' "$src/README.md" |
  cmp -s - "$src/examples/collection.sh" ||
  fail "examples/collection.sh is not the script the README prints"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/home/discs/sub" "$work/clone/examples" "$work/clone/build"
cp "$src/examples/collection.sh" "$work/clone/examples/"
ln -s "$build/arxtra" "$work/clone/build/arxtra"
discs=$work/home/discs
cp "$src/examples/sample.arc" "$discs/good.arc"
cp "$src/tests/data/corpus_arc/mixed.arc" "$discs/sub/mixed,ddc"
head -c 200 "$src/examples/sample.arc" >"$discs/cut.ARC"
printf 'junk' >"$discs/junk.arc"
printf 'not an archive' >"$discs/notes.txt"

# The README's command, exactly as printed, from the top of a clone with
# the program built (no arxtra on the PATH, no ~/extracted yet).
command=$(grep '^    ARXTRA=' "$src/README.md" | sed 's/^    //')
[ -n "$command" ] || fail "no collection command in the README"
cd "$work/clone"
status=0
HOME=$work/home PATH=/usr/bin:/bin sh -c "$command" >"$work/report.txt" || status=$?
cd "$work"
[ "$status" -eq 1 ] || fail "the command ended with $status, not 1"
sort report.txt >report.sorted
sort >want.txt <<WANT
good $discs/good.arc
bad $discs/cut.ARC (status 5)
bad $discs/junk.arc (status 2)
good $discs/sub/mixed,ddc
WANT
cmp -s report.sorted want.txt || fail "report: $(cat report.txt)"
out=$work/home/extracted
[ -f "$out/good/!Sample/Data.bin" ] || fail "good.arc was not extracted into extracted/good"
[ -f "$out/good/settypes" ] || fail "no log in extracted/good"
[ -f "$out/mixed/readme.txt" ] || fail "mixed,ddc was not extracted into extracted/mixed"
[ -f "$out/cut/!Sample/!ReadMe.partial" ] || fail "the cut archive's part was not kept"
[ ! -e "$out/cut/!Sample/!ReadMe" ] || fail "a cut entry was left under its own name"
[ ! -e "$work/clone/settypes" ] || fail "a log appeared in the current directory"
for json in "$out"/*.json; do
  python3 -m json.tool "$json" >/dev/null || fail "$json is not JSON"
done
python3 - "$out/good.json" "$out/cut.json" <<'PY' || fail "the JSON listings say the wrong thing"
import json, sys
good = json.load(open(sys.argv[1]))
cut = json.load(open(sys.argv[2]))
assert good["status"] == 0 and len(good["entries"]) == 5, good
assert all(e.get("result", "ok") == "ok" for e in good["entries"]), good
assert cut["status"] == 5, cut
assert [e.get("result") for e in cut["entries"]] == [None, "cut short"], cut
PY
echo "collection test: passed"
