#!/usr/bin/env bash
# Doubles the nesting of an archive and compares output and time: nested
# directory headers, 40,000 / 80,000 / 160,000 deep (ARC format, a file at
# the bottom), listed, tested and extracted in every mode that prints or
# matches paths. Work and output must grow with the archive, not with its
# square: each doubling should at most double both. Not a test; run it by
# hand after a release build:
#
#   bench/nesting.sh [path/to/arxtra]        (default build/arxtra)
#
# For each mode and depth it prints the output bytes and the median wall
# time of RUNS runs (default 5; the depths alternate within each round),
# then the ratios of each depth to the one before. Needs python3.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
bin="${1:-$here/../build/arxtra}"
[ -x "$bin" ] || { echo "no arxtra at $bin: build it first" >&2; exit 1; }
bin="$(cd "$(dirname "$bin")" && pwd)/$(basename "$bin")"
runs="${RUNS:-5}"
depths=(40000 80000 160000)

work="$(mktemp -d "${TMPDIR:-/tmp}/arxtra-nesting.XXXXXX")"
trap 'rm -rf "$work"' EXIT
cd "$work"
for d in "${depths[@]}"; do
  python3 "$here/make_costly.py" deep-dirs "deep$d.arc" "$d"
done

# one mode: "OPTIONS|SELECTION" (the selection may be empty)
modes=("-l|" "-lv|" "-t|" "-l --json|" "-t --json|" "-l|*.txt" "-l|d0000000"
       "-t|*d00001*" "-xq|" "-x|" "-x|*.txt")

now() { date +%s.%N; }

printf "%-18s %8s %14s %9s   %s\n" mode depth "output bytes" seconds ratios
for m in "${modes[@]}"; do
  opts=${m%%|*}
  sel=${m#*|}
  declare -A times=() bytes=()
  for ((r = 0; r < runs; r++)); do
    for d in "${depths[@]}"; do
      rm -rf out && mkdir out
      start=$(now)
      # shellcheck disable=SC2086
      (cd out && "$bin" $opts "../deep$d.arc" ${sel:+"$sel"} 2>/dev/null |
         wc -c > ../bytes.out) || true
      end=$(now)
      times[$d]+="$(awk -v a="$start" -v b="$end" 'BEGIN {print b - a}') "
      bytes[$d]=$(cat bytes.out)
    done
  done
  prev_t="" prev_b=""
  for d in "${depths[@]}"; do
    med=$(printf "%s\n" ${times[$d]} | sort -g | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}')
    ratio=""
    if [ -n "$prev_t" ]; then
      ratio=$(awk -v b="${bytes[$d]}" -v pb="$prev_b" -v t="$med" -v pt="$prev_t" \
        'BEGIN {printf "output x%.2f, time x%.2f", (pb > 0 ? b / pb : 1), (pt > 0 ? t / pt : 1)}')
    fi
    printf "%-18s %8s %14s %9.3f   %s\n" "$opts ${sel:+'$sel'}" "$d" "${bytes[$d]}" "$med" "$ratio"
    prev_t=$med prev_b=${bytes[$d]}
  done
  unset times bytes
done
rm -rf out
