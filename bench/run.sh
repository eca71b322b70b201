#!/usr/bin/env bash
# Decoder benchmark: arxtra against Unix compress's own decoder and cp on
# the same data. Not a test; run it by hand on an idle machine:
#
#   bench/run.sh [build-dir]      (default: build, a release build)
#
# Makes 32 MiB inputs of three kinds (text, binary, random) with a fixed
# seed under a temporary directory, wraps each as one-entry ARC-format
# archives (compressed at 12 and 16 bits from real compress output,
# squashed from compress -b 13, packed, stored), then times, RUNS times
# each, taking the fastest run:
#   arxtra -t -q ENTRY.arc    against  compress -d -c FILE.Z > /dev/null
#   arxtra -x -q -f -s        against  cp FILE (stored entries)
#   arxtra -t -q ENTRY.arc    against  arc t ENTRY.arc (squeezed and old
#                             crunched entries of the text and binary inputs,
#                             written by the test suite's encoders)
# and prints MB/s of output (10^6 bytes), the ratios and peak RSS.
# Needs: g++, compress (Debian's ncompress), GNU time (/usr/bin/time); arc
# (Debian's arc) for the squeezed and old crunched rows, skipped without it.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="${1:-$here/../build}"
arxtra="$(cd "$build" && pwd)/arxtra"
runs="${RUNS:-7}"
size=$((32 * 1024 * 1024))
seed=20240601

[ -x "$arxtra" ] || { echo "no arxtra in $build (cmake --preset release && cmake --build build)" >&2; exit 1; }
command -v compress >/dev/null || { echo "compress (ncompress) is needed" >&2; exit 1; }
[ -x /usr/bin/time ] || { echo "GNU time (/usr/bin/time) is needed" >&2; exit 1; }
# Debian's "uncompress" is gzip's wrapper script; compress -d is the real
# LZW decoder of ncompress.
unz=(compress -d -c)

work="$(mktemp -d "${TMPDIR:-/tmp}/arxtra-bench.XXXXXX")"
trap 'rm -rf "$work"' EXIT
g++ -O2 -std=c++20 -o "$work/make_inputs" "$here/make_inputs.cpp"
g++ -O2 -std=c++20 -I "$here/../tests" -o "$work/make_old_inputs" \
  "$here/make_old_inputs.cpp" "$here/../fuzz/read_file.cpp" \
  "$here"/../tests/support/{squeeze_encoder,crunch_old_encoder,encoders,archive_builder}.cpp
have_arc=0
if command -v arc >/dev/null; then have_arc=1; fi
cd "$work"

for kind in text binary random; do
  ./make_inputs gen "$kind" "$size" "$seed" "$kind.bin"
  for bits in 12 13 16; do
    # status 2: the output is larger than the input (random data)
    compress -c -b "$bits" < "$kind.bin" > "$kind.$bits.Z" || [ $? -eq 2 ]
    tail -c +4 "$kind.$bits.Z" > "$kind.$bits.codes"
  done
  ./make_inputs arc compressed12 "$kind.bin" "$kind.12.codes" "$kind.c12.arc"
  ./make_inputs arc compressed16 "$kind.bin" "$kind.16.codes" "$kind.c16.arc"
  ./make_inputs arc squashed "$kind.bin" "$kind.13.codes" "$kind.sq.arc"
  ./make_inputs pack "$kind.bin" "$kind.rle"
  ./make_inputs arc packed "$kind.bin" "$kind.rle" "$kind.pk.arc"
  compress -c -b 12 < "$kind.rle" > "$kind.rle.Z" || [ $? -eq 2 ]
  tail -c +4 "$kind.rle.Z" > "$kind.rle.codes"
  ./make_inputs arc crunched12 "$kind.bin" "$kind.rle.codes" "$kind.cr.arc"
  ./make_inputs arc stored "$kind.bin" "$kind.bin" "$kind.st.arc"
  if [ "$have_arc" = 1 ] && [ "$kind" != random ]; then
    for m in squeezed crunched5 crunched6 crunched7; do
      ./make_old_inputs "$m" "$kind.bin" "$kind.$m.arc"
    done
  fi
done

# peak RSS in KiB of one run
rss_of() {
  /usr/bin/time -f "%M" -o t.out "$@" > /dev/null
  cat t.out
}
# wall time of one run of a command line (eval'd), in microseconds
time_once() {
  local t0 t1
  t0=$(date +%s%N)
  eval "$1" > /dev/null
  t1=$(date +%s%N)
  echo $(( (t1 - t0) / 1000 ))
}
# fastest wall times of two command lines, run alternately RUNS times each,
# so that a slow spell of the machine falls on both; prints "a b".
measure_pair() {
  local best_a="" best_b="" d
  for _ in $(seq "$runs"); do
    d=$(time_once "$1")
    if [ -z "$best_a" ] || [ "$d" -lt "$best_a" ]; then best_a=$d; fi
    d=$(time_once "$2")
    if [ -z "$best_b" ] || [ "$d" -lt "$best_b" ]; then best_b=$d; fi
  done
  echo "$best_a $best_b"
}
# fastest wall time of one command line, RUNS runs
measure_fine() {
  local best="" d
  for _ in $(seq "$runs"); do
    d=$(time_once "$1")
    if [ -z "$best" ] || [ "$d" -lt "$best" ]; then best=$d; fi
  done
  echo "$best"
}
mbs() { awk -v b="$size" -v us="$1" 'BEGIN{printf "%.0f", b / us}'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN{printf "%.2f", a / b}'; }

echo "arxtra decoder benchmark: $(date -u +%Y-%m-%d), $(nproc) CPUs, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ *//')"
echo "32 MiB per input, fastest of $runs runs; MB/s of expanded output"
echo
printf "%-8s %-12s %10s %8s %10s %8s %8s %9s\n" input entry "arxtra MB/s" "RSS KiB" "ref MB/s" "RSS KiB" "speedup" "ref"
for kind in text binary random; do
  for e in c12 c16 sq; do
    case $e in c12) z=$kind.12.Z ;; c16) z=$kind.16.Z ;; sq) z=$kind.13.Z ;; esac
    read -r a r < <(measure_pair "'$arxtra' -t -q $kind.$e.arc" "${unz[*]} $z")
    printf "%-8s %-12s %10s %8s %10s %8s %8s %9s\n" "$kind" "$e -t" "$(mbs "$a")" \
      "$(rss_of "$arxtra" -t -q "$kind.$e.arc")" "$(mbs "$r")" \
      "$(rss_of "${unz[@]}" "$z")" "$(ratio "$r" "$a")x" "compress"
  done
  a=$(measure_fine "'$arxtra' -t -q $kind.pk.arc")
  printf "%-8s %-12s %10s %8s\n" "$kind" "packed -t" "$(mbs "$a")" \
    "$(rss_of "$arxtra" -t -q "$kind.pk.arc")"
  a=$(measure_fine "'$arxtra' -t -q $kind.cr.arc")
  printf "%-8s %-12s %10s %8s\n" "$kind" "crunched -t" "$(mbs "$a")" \
    "$(rss_of "$arxtra" -t -q "$kind.cr.arc")"
  # Both sides write a new file each run (the old one removed first).
  mkdir -p x
  read -r a r < <(measure_pair \
    "rm -f x/$kind.bin && (cd x && '$arxtra' -x -q -f -s ../$kind.st.arc)" \
    "rm -f copy.bin && cp $kind.bin copy.bin")
  printf "%-8s %-12s %10s %8s %10s %8s %8s %9s\n" "$kind" "stored -x" "$(mbs "$a")" \
    "$(cd x && rss_of "$arxtra" -x -q -f -s "../$kind.st.arc")" "$(mbs "$r")" \
    "$(rss_of cp "$kind.bin" copy.bin)" "$(ratio "$a" "$r")t" "cp"
done
if [ "$have_arc" = 1 ]; then
  for kind in text binary; do
    for m in squeezed crunched5 crunched6 crunched7; do
      read -r a r < <(measure_pair "'$arxtra' -t -q $kind.$m.arc" "arc t $kind.$m.arc")
      printf "%-8s %-12s %10s %8s %10s %8s %8s %9s\n" "$kind" "$m -t" "$(mbs "$a")" \
        "$(rss_of "$arxtra" -t -q "$kind.$m.arc")" "$(mbs "$r")" \
        "$(rss_of arc t "$kind.$m.arc")" "$(ratio "$r" "$a")x" "arc t"
    done
  done
fi
echo
echo "speedup: the reference's time / arxtra's time (target 2.5x or more"
echo "against compress, 5x or more against arc t);"
echo "for stored entries: arxtra's time / cp's time (target 1.5t or less)."
echo
# Zip against Debian's unzip, Squash against the same codes in an ARC entry.
bash "$here/kinds.sh" "$build"
