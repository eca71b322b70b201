#!/usr/bin/env bash
# Zip and Squash benchmark: arxtra against Debian's unzip on one deflated
# Zip, and a Squash file against the same codes as a compressed ARC entry.
# Not a test; run it by hand on an idle machine (bench/run.sh runs it last):
#
#   bench/kinds.sh [build-dir]     (default: build, a release build)
#
# Makes 32 MiB of input (a third each of text, binary and random data, as
# bench/make_inputs.cpp makes them, with a fixed seed), zips it with
# Debian's zip (deflate, level 6), and wraps the text as a Squash file and
# as a one-entry ARC archive of the same compress -b 12 codes. Each pair is
# run alternately RUNS times (default 9) and the medians are compared:
#   arxtra -t -q a.zip              against  unzip -t -q a.zip
#   arxtra -x -q -f -s a.zip        against  unzip -o -q a.zip (fresh
#                                            directories, both sides)
#   arxtra -t -q text,fca           against  arxtra -t -q text.c12.arc
# with the peak RSS of one run of each. Needs g++, zip, unzip, compress,
# GNU time.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="${1:-$here/../build}"
arxtra="$(cd "$build" && pwd)/arxtra"
runs="${RUNS:-9}"
size=$((32 * 1024 * 1024))
part=$((size / 3))
seed=20240601
for tool in zip unzip compress g++; do
  command -v "$tool" >/dev/null || { echo "$tool is needed" >&2; exit 1; }
done
[ -x /usr/bin/time ] || { echo "GNU time (/usr/bin/time) is needed" >&2; exit 1; }

work="$(mktemp -d "${TMPDIR:-/tmp}/arxtra-kinds.XXXXXX")"
trap 'rm -rf "$work"' EXIT
g++ -O2 -std=c++20 -o "$work/make_inputs" "$here/make_inputs.cpp"
cd "$work"
mkdir in
for kind in text binary random; do
  ./make_inputs gen "$kind" "$part" "$seed" "in/$kind.bin"
done
(cd in && zip -q -6 ../a.zip text.bin binary.bin random.bin)
total=$(cat in/*.bin | wc -c)
compress -c -b 12 < in/text.bin > text.Z
tail -c +4 text.Z > text.codes
./make_inputs arc compressed12 in/text.bin text.codes text.c12.arc
python3 - "$part" <<'PY'
import struct, sys
n = int(sys.argv[1])
z = open("text.Z", "rb").read()
open("text,fca", "wb").write(b"SQSH" + struct.pack("<IIII", n, 0xFFFFFF49, 0, 0) + z)
PY

now_us() { echo $(( $(date +%s%N) / 1000 )); }
run_us() {
  local t0
  t0=$(now_us)
  (eval "$1") >/dev/null 2>&1
  echo $(( $(now_us) - t0 ))
}
median() { sort -n | awk '{a[NR] = $1} END {print a[int((NR + 1) / 2)]}'; }
# Medians of two command lines run alternately: "a b".
pair() {
  local i
  : > a.t
  : > b.t
  for i in $(seq "$runs"); do
    run_us "$1" >> a.t
    run_us "$2" >> b.t
  done
  echo "$(median < a.t) $(median < b.t)"
}
rss() { /usr/bin/time -f "%M" -o rss.t "$@" >/dev/null 2>&1 || true; cat rss.t; }
mbs() { awk -v b="$2" -v us="$1" 'BEGIN {printf "%.0f", b / us}'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.2f", a / b}'; }
row() {  # label, bytes, arxtra us, other us, arxtra rss, other rss, other
  printf "%-22s %9s %8s %9s %8s %7sx  %s\n" "$1" "$(mbs "$3" "$2")" "$5" \
    "$(mbs "$4" "$2")" "$6" "$(ratio "$4" "$3")" "$7"
}

echo "arxtra Zip and Squash benchmark: $(date -u +%Y-%m-%d), $(nproc) CPUs"
echo "$total bytes of text, binary and random data; a.zip $(wc -c < a.zip) bytes;"
echo "median of $runs alternating runs; MB/s of expanded output"
echo
printf "%-22s %9s %8s %9s %8s %8s  %s\n" "" "arxtra" "RSS KiB" "other" "RSS KiB" "speedup" "other"
read -r a u < <(pair "'$arxtra' -t -q a.zip" "unzip -t -q a.zip")
row "zip -t" "$total" "$a" "$u" "$(rss "$arxtra" -t -q a.zip)" \
  "$(rss unzip -t -q a.zip)" "unzip -t"
read -r a u < <(pair "rm -rf x && mkdir x && cd x && '$arxtra' -x -q -f -s ../a.zip" \
                     "rm -rf y && mkdir y && cd y && unzip -o -q ../a.zip")
row "zip -x" "$total" "$a" "$u" \
  "$(rm -rf x && mkdir x && cd x && rss "$arxtra" -x -q -f -s ../a.zip)" \
  "$(rm -rf y && mkdir y && cd y && rss unzip -o -q ../a.zip)" "unzip -o"
cmp x/text.bin in/text.bin && cmp x/random.bin in/random.bin
read -r a c < <(pair "'$arxtra' -t -q text,fca" "'$arxtra' -t -q text.c12.arc")
row "squash -t (text)" "$part" "$a" "$c" "$(rss "$arxtra" -t -q text,fca)" \
  "$(rss "$arxtra" -t -q text.c12.arc)" "ARC compressed"
echo
echo "speedup: the other side's median time / arxtra's (targets: 2x or more"
echo "against unzip -t, 1x or more against unzip -o; about 1x for Squash"
echo "against the same codes in an ARC entry)."
