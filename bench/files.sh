#!/usr/bin/env bash
# Many small files: what arxtra's extraction costs against cp -r, and
# against the cheapest ways the system has of making the same files.
# Not a test; run it by hand:
#
#   bench/files.sh [build-dir]      (default: build, a release build)
#
# Writes the 20,000 stored files (0.1-4 KB, 40 directories) of bench/run.sh
# as an archive and a tree, then runs, RUNS times each (default 11),
# alternating, each into a new empty directory (made untimed):
#   arxtra -x -q -f -s ARCHIVE
#   cp -r TREE
#   create_floor plain|unnamed|arxtra|named|read TREE (bench/create_floor.cpp:
#     the tree copied with each file made at once under its name, made
#     without a name and linked, the same with a log line per file, or
#     made under a temporary name and renamed; or only read)
# and prints the median of each in ms and its ratio to cp -r. Linux only.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="${1:-$here/../build}"
arxtra="$(cd "$build" && pwd)/arxtra"
runs="${RUNS:-11}"
[ -x "$arxtra" ] || { echo "no arxtra in $build" >&2; exit 1; }
work="$(mktemp -d "${TMPDIR:-/tmp}/arxtra-files.XXXXXX")"
trap 'rm -rf "$work"' EXIT
g++ -O2 -std=c++20 -o "$work/make_inputs" "$here/make_inputs.cpp"
g++ -O2 -std=c++20 -o "$work/create_floor" "$here/create_floor.cpp"
cd "$work"
mkdir src
./make_inputs tree 20000 40 20240601 many.arc src

sides=(arxtra cp read plain unnamed floor+log named)
command_of() {
  case $1 in
    arxtra) echo "cd out && '$arxtra' -x -q -f -s ../many.arc" ;;
    cp) echo "cp -r src out/tree" ;;
    floor+log) echo "./create_floor arxtra src out" ;;
    *) echo "./create_floor $1 src out" ;;
  esac
}
declare -A times
for _ in $(seq "$runs"); do
  for s in "${sides[@]}"; do
    rm -rf out && mkdir out && sync
    cmd=$(command_of "$s")
    t0=$(date +%s%N)
    (eval "$cmd") > /dev/null
    t1=$(date +%s%N)
    times[$s]="${times[$s]:-} $(( (t1 - t0) / 1000 ))"
  done
done
median() { printf '%s\n' $1 | sort -n | awk '{ t[NR] = $1 } END { print t[int((NR + 1) / 2)] }'; }
cp_us=$(median "${times[cp]}")
echo "20,000 small files, $(nproc) CPUs, $(date -u +%Y-%m-%d), median of $runs runs"
printf "%-10s %10s %10s\n" side ms "/ cp -r"
for s in "${sides[@]}"; do
  us=$(median "${times[$s]}")
  printf "%-10s %10.0f %10.2f\n" "$s" "$(awk -v u="$us" 'BEGIN{print u/1000}')" \
    "$(awk -v a="$us" -v b="$cp_us" 'BEGIN{print a/b}')"
done
