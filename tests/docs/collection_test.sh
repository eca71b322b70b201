#!/bin/sh
# The README's collection script, run as a user would: archives named by
# absolute paths, one directory per archive, JSON listings, good and bad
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
mkdir "$work/discs" "$work/out"
cp "$src/examples/sample.arc" "$work/discs/good.arc"
cp "$src/tests/data/corpus_arc/mixed.arc" "$work/discs/mixed.arc"
head -c 200 "$src/examples/sample.arc" >"$work/discs/cut.arc"
printf 'junk' >"$work/discs/junk.arc"

cd "$work"
status=0
PATH="$build:$PATH" sh "$src/examples/collection.sh" "$work/out" \
  "$work"/discs/good.arc "$work"/discs/cut.arc "$work"/discs/junk.arc \
  "$work"/discs/mixed.arc >report.txt || status=$?
[ "$status" -eq 1 ] || fail "the script ended with $status, not 1"
cat >want.txt <<WANT
good $work/discs/good.arc
bad $work/discs/cut.arc (status 2)
bad $work/discs/junk.arc (status 2)
good $work/discs/mixed.arc
WANT
cmp -s report.txt want.txt || fail "report: $(cat report.txt)"
[ -f "out/good/!Sample/Data.bin" ] || fail "good.arc was not extracted into out/good"
[ -f out/good/settypes ] || fail "no log in out/good"
[ -f out/mixed/readme.txt ] || fail "mixed.arc was not extracted into out/mixed"
[ ! -e settypes ] || fail "a log appeared in the current directory"
for json in out/*.json; do
  python3 -m json.tool "$json" >/dev/null || fail "$json is not JSON"
done
python3 - out/good.json out/cut.json <<'PY' || fail "the JSON listings say the wrong thing"
import json, sys
good = json.load(open(sys.argv[1]))
cut = json.load(open(sys.argv[2]))
assert good["status"] == 0 and len(good["entries"]) == 5, good
assert all(e.get("result", "ok") == "ok" for e in good["entries"]), good
assert cut["status"] == 2 and cut["problems"] == ["bad archive header"], cut
PY
echo "collection test: passed"
