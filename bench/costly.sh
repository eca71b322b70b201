#!/usr/bin/env bash
# Times arxtra on inputs built to cost time: small archives whose work or
# output could grow far beyond their size. Not a test; run it by hand:
#
#   bench/costly.sh [path/to/arxtra ...]     (default build/arxtra)
#
# bench/make_costly.py writes the inputs under a temporary directory
# (removed afterwards):
#   lzw-stale       compressed entry, 16 bits, stale chains after clear codes
#   crunched-stale  the same codes, crunched
#   crunched-long   crunched, a sound stream expanding to about 2 GB
#   arcfs-scan      32,768 ArcFS entries failing the size check, 9.5 MB, -R
#   arcfs-markers   the same over one run of markers, the data spread out
#   deep-dirs       40,000 nested directories (ARC format)
# and for each binary given prints the wall time of one run (at most
# LIMIT seconds, default 120; "timeout" past it) and the bytes written to
# standard output.
# Needs python3 and GNU time (/usr/bin/time).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
limit="${LIMIT:-120}"
bins=()
for b in "${@:-$here/../build/arxtra}"; do
  [ -x "$b" ] || { echo "no arxtra at $b: build it first" >&2; exit 1; }
  bins+=("$(cd "$(dirname "$b")" && pwd)/$(basename "$b")")
done
[ -x /usr/bin/time ] || { echo "GNU time (/usr/bin/time) is needed" >&2; exit 1; }

work="$(mktemp -d "${TMPDIR:-/tmp}/arxtra-costly.XXXXXX")"
trap 'rm -rf "$work"' EXIT
cd "$work"
python3 "$here/make_costly.py" lzw-stale lzw-stale.arc 10
python3 "$here/make_costly.py" crunched-stale crunched-stale.arc 10
python3 "$here/make_costly.py" crunched-long crunched-long.arc
python3 "$here/make_costly.py" arcfs-scan arcfs-scan.afs
python3 "$here/make_costly.py" arcfs-markers arcfs-markers.afs
python3 "$here/make_costly.py" deep-dirs deep-dirs.arc

# one_run BINARY FILE OPTIONS: time, status and output bytes of one run
# in a fresh directory (output counted, not kept)
one_run() {
  local bin=$1 name=$2 opts=$3
  rm -rf run && mkdir run
  local status=0
  (cd run && /usr/bin/time -f "%e" -o ../t.out timeout "$limit" "$bin" $opts \
     "../$name" 2> /dev/null | wc -c > ../bytes.out) || status=$?
  local took
  took=$(tail -1 t.out)
  [ "$status" -eq 124 ] && took="timeout"
  printf "%-19s %-7s %10s %8s %14s\n" "$name" "$opts" "$(stat -c %s "$name")" \
    "$took" "$(cat bytes.out)"
  rm -rf run
}

for bin in "${bins[@]}"; do
  echo "$bin"
  printf "%-19s %-7s %10s %8s %14s\n" input options bytes seconds "output bytes"
  for f in lzw-stale.arc crunched-stale.arc crunched-long.arc; do
    one_run "$bin" "$f" -t
  done
  one_run "$bin" arcfs-scan.afs "-t -R"
  one_run "$bin" arcfs-markers.afs "-t -R"
  one_run "$bin" deep-dirs.arc -t
  one_run "$bin" deep-dirs.arc -x
done
