#!/usr/bin/env bash
# Line coverage of src/ by the ctest suite: a g++ --coverage build in
# build-cov/, the whole suite run there, then gcov's figures per file and
# overall, and the lines never executed in build-cov/gcov/<file>.gcov
# (marked #####). Inline functions in headers are left out of the figures.
#   fuzz/coverage.sh [JOBS]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
jobs="${1:-6}"
cd "$root"
cmake -S . -B build-cov -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_CXX_FLAGS="--coverage -O0" -DCMAKE_EXE_LINKER_FLAGS=--coverage \
  -DCMAKE_SHARED_LINKER_FLAGS=--coverage >/dev/null
cmake --build build-cov -j "$jobs" >/dev/null
find build-cov -name '*.gcda' -delete
ctest --test-dir build-cov -j "$jobs" >build-cov/ctest.log 2>&1 ||
  { tail -n 30 build-cov/ctest.log; exit 1; }
tail -n 3 build-cov/ctest.log
rm -rf build-cov/gcov && mkdir -p build-cov/gcov
total=0
covered=0
printf '%-28s %7s %7s %7s\n' file lines run percent
for src in $(cd src && ls */*.cpp); do
  # The library's objects, or (run/) the command line's.
  gcda="build-cov/CMakeFiles/arx_core.dir/src/$src.gcda"
  [ -f "$gcda" ] || gcda="build-cov/CMakeFiles/arx_run.dir/src/$src.gcda"
  [ -f "$gcda" ] || continue
  # gcov's own figure for the file (template instances counted once).
  summary=$(cd build-cov/gcov && gcov "$root/$gcda" 2>/dev/null |
    awk -v f="$root/src/$src" '$0 == "File \x27" f "\x27" { hit = 1; next }
      hit && /^Lines executed:/ { sub(/.*:/, ""); split($0, a, "% of ");
        print a[1], a[2]; exit }')
  [ -n "$summary" ] || continue
  mv "build-cov/gcov/$(basename "$src").gcov" "build-cov/gcov/${src//\//_}.gcov"
  read -r pct n <<<"$summary"
  run=$(awk -v p="$pct" -v n="$n" 'BEGIN { printf "%d", p * n / 100 + 0.5 }')
  total=$((total + n))
  covered=$((covered + run))
  awk -v f="$src" -v n="$n" -v r="$run" \
    'BEGIN { printf "%-28s %7d %7d %6.1f%%\n", f, n, r, 100 * r / n }'
done
find build-cov/gcov -name '*.gcov' ! -name '*_*.cpp.gcov' -delete
awk -v n="$total" -v c="$covered" \
  'BEGIN { printf "%-28s %7d %7d %6.1f%%\n", "src/ overall", n, c, 100 * c / n }'
