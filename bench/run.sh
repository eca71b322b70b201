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
# each, alternately, taking the median:
#   arxtra -t -q ENTRY.arc    against  compress -d -c FILE.Z > /dev/null
#   arxtra -x -q -f -s        against  cp FILE (stored entries)
#   arxtra -t -q ENTRY.arc    against  arc t ENTRY.arc (squeezed and old
#                             crunched entries of the text and binary inputs,
#                             written by the test suite's encoders)
#   arxtra -t -q              against  compress -d, on 32 MiB of one byte
#                             repeated at 16 bits (strings up to 8 KB long)
#   arxtra -x -q -f -s        against  cp -r, 20,000 stored files of
#                             0.1-4 KB in 40 directories, into an empty
#                             directory and over the same files already there
#   arxtra --to-zip           against  arxtra -t -q of the same archive plus
#                             zlib's own deflate of the data (level 6, as
#                             the Zip writer uses), and against zip -r -6 of
#                             the extracted files; --from-hostfs of those
#                             files against zip -r; the 20,000 files too
# and prints MB/s of output (10^6 bytes), the ratios and peak RSS.
# Needs: g++, compress (Debian's ncompress), GNU time (/usr/bin/time), zlib
# (zlib1g-dev); arc (Debian's arc) for the squeezed and old crunched rows
# and zip (Debian's zip) for the Zip rows, each skipped without it.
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
g++ -O2 -std=c++20 -o "$work/deflate_file" "$here/deflate_file.cpp" -lz
have_arc=0
if command -v arc >/dev/null; then have_arc=1; fi
have_zip=0
if command -v zip >/dev/null; then have_zip=1; fi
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

# One byte repeated, at 16 bits: strings grow by one byte a code.
head -c "$size" /dev/zero | tr '\0' 'a' > same.bin
compress -c -b 16 < same.bin > same.16.Z
tail -c +4 same.16.Z > same.16.codes
./make_inputs arc compressed16 same.bin same.16.codes same.c16.arc
mkdir many.src
./make_inputs tree 20000 40 "$seed" many.arc many.src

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
median() { printf '%s\n' "$@" | sort -n | awk '{ t[NR] = $1 } END { print t[int((NR + 1) / 2)] }'; }
# median wall times of two command lines, run alternately RUNS times each,
# so that a slow spell of the machine falls on both; prints "a b". Optional
# third and fourth arguments are run untimed before each run of the first
# and the second.
measure_pair() {
  local ta=() tb=()
  for _ in $(seq "$runs"); do
    if [ -n "${3:-}" ]; then eval "$3"; fi
    ta+=("$(time_once "$1")")
    if [ -n "${4:-}" ]; then eval "$4"; fi
    tb+=("$(time_once "$2")")
  done
  echo "$(median "${ta[@]}") $(median "${tb[@]}")"
}
# median wall time of one command line, RUNS runs
measure_fine() {
  local t=()
  for _ in $(seq "$runs"); do
    t+=("$(time_once "$1")")
  done
  median "${t[@]}"
}
mbs() { awk -v b="$size" -v us="$1" 'BEGIN{printf "%.0f", b / us}'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN{printf "%.2f", a / b}'; }
ms() { awk -v us="$1" 'BEGIN{printf "%.0f ms", us / 1000}'; }

echo "arxtra decoder benchmark: $(date -u +%Y-%m-%d), $(nproc) CPUs, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ *//')"
echo "32 MiB per input, median of $runs runs; MB/s of expanded output"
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
  # Both sides write a new file each run (the old one removed first: the
  # entry is named BENCH). The cd stays inside the timing's own subshell,
  # so neither side pays for a second one.
  mkdir -p x
  read -r a r < <(measure_pair \
    "rm -f x/BENCH && cd x && '$arxtra' -x -q -f -s ../$kind.st.arc" \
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
read -r a r < <(measure_pair "'$arxtra' -t -q same.c16.arc" "${unz[*]} same.16.Z")
printf "%-8s %-12s %10s %8s %10s %8s %8s %9s\n" "one byte" "c16 -t" "$(mbs "$a")" \
  "$(rss_of "$arxtra" -t -q same.c16.arc)" "$(mbs "$r")" \
  "$(rss_of "${unz[@]}" same.16.Z)" "$(ratio "$r" "$a")x" "compress"
# Many small files: into an empty directory, then over the files a run
# left there (both sides overwrite every file).
read -r a r < <(measure_pair "(cd many.x && '$arxtra' -x -q -f -s ../many.arc)" \
  "cp -r many.src many.cp" "rm -rf many.x && mkdir many.x" "rm -rf many.cp")
printf "%-8s %-12s %10s %8s %10s %8s %8s %9s\n" "20,000" "files -x" "$(ms "$a")" \
  "$(cd many.x && rss_of "$arxtra" -x -q -f -s ../many.arc)" "$(ms "$r")" "" \
  "$(ratio "$a" "$r")t" "cp -r"
read -r a r < <(measure_pair "(cd many.x && '$arxtra' -x -q -f -s ../many.arc)" \
  "cp -rT many.src many.cp")
printf "%-8s %-12s %10s %8s %10s %8s %8s %9s\n" "20,000" "replace -x" "$(ms "$a")" \
  "" "$(ms "$r")" "" "$(ratio "$a" "$r")t" "cp -r"
# Zips: the conversion against testing plus deflating by itself, and
# against Debian's zip on the files the archive holds (both deflate at
# level 6 and write a new Zip each run).
if [ "$have_zip" = 1 ]; then
  for kind in text binary random; do
    mkdir -p "zx.$kind" && cp "$kind.bin" "zx.$kind/"
    for e in c12 st; do
      # The reference runs the test and then zlib's deflate, one after the
      # other, alternately with the conversion.
      read -r a td < <(measure_pair "'$arxtra' -q -f --to-zip out.zip $kind.$e.arc" \
        "'$arxtra' -t -q $kind.$e.arc; ./deflate_file 6 $kind.bin")
      read -r a2 z < <(measure_pair "'$arxtra' -q -f --to-zip out.zip $kind.$e.arc" \
        "rm -f ref.zip && zip -q -r -6 ref.zip zx.$kind")
      printf "%-8s %-12s %10s %8s %10s %8s %8s %9s\n" "$kind" "$e to-zip" "$(mbs "$a")" \
        "$(rss_of "$arxtra" -q -f --to-zip out.zip "$kind.$e.arc")" \
        "$(mbs "$td")" "" "$(ratio "$a" "$td")t" "-t+deflate"
      printf "%-8s %-12s %10s %8s %10s %8s %8s %9s\n" "$kind" "$e to-zip" "$(mbs "$a2")" \
        "" "$(mbs "$z")" "$(rss_of zip -q -r -6 ref2.zip "zx.$kind")" "$(ratio "$a2" "$z")t" "zip -r"
      rm -f ref2.zip
    done
    read -r a z < <(measure_pair "'$arxtra' -q -f --to-zip out.zip --from-hostfs zx.$kind" \
      "rm -f ref.zip && zip -q -r -6 ref.zip zx.$kind")
    printf "%-8s %-12s %10s %8s %10s %8s %8s %9s\n" "$kind" "from-hostfs" "$(mbs "$a")" \
      "$(rss_of "$arxtra" -q -f --to-zip out.zip --from-hostfs "zx.$kind")" "$(mbs "$z")" "" \
      "$(ratio "$a" "$z")t" "zip -r"
    rm -rf "zx.$kind"
  done
  read -r a z < <(measure_pair "'$arxtra' -q -f --to-zip out.zip many.arc" \
    "rm -f ref.zip && zip -q -r -6 ref.zip many.src")
  printf "%-8s %-12s %10s %8s %10s %8s %8s %9s\n" "20,000" "files to-zip" "$(ms "$a")" \
    "$(rss_of "$arxtra" -q -f --to-zip out.zip many.arc)" "$(ms "$z")" "" \
    "$(ratio "$a" "$z")t" "zip -r"
  read -r a z < <(measure_pair "'$arxtra' -q -f --to-zip out.zip --from-hostfs many.src" \
    "rm -f ref.zip && zip -q -r -6 ref.zip many.src")
  printf "%-8s %-12s %10s %8s %10s %8s %8s %9s\n" "20,000" "from-hostfs" "$(ms "$a")" \
    "$(rss_of "$arxtra" -q -f --to-zip out.zip --from-hostfs many.src)" "$(ms "$z")" "" \
    "$(ratio "$a" "$z")t" "zip -r"
  rm -f out.zip ref.zip
fi
rm -rf many.x many.cp
echo
echo "(for the rows of 20,000 files: milliseconds, not MB/s)"
echo "speedup: the reference's time / arxtra's time (target 2.5x or more"
echo "against compress, 5x or more against arc t);"
echo "for stored entries and files: arxtra's time / cp's time (target 1.5t or less);"
echo "for to-zip and from-hostfs: arxtra's time / the reference's (against"
echo "-t+deflate, the testing time plus zlib's deflate time: 1.00t or less)."
echo
# Zip against Debian's unzip, Squash against the same codes in an ARC entry.
bash "$here/kinds.sh" "$build"
