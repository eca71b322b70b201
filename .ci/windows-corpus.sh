#!/usr/bin/env bash
# The real corpus under Wine: each archive (read in place) tests OK with
# arxtra.exe, and extracts to the same bytes as the Linux build makes.
#     bash .ci/windows-corpus.sh [CORPUS_DIR]    # default ../shared/corpus/real
set -euo pipefail
cd "$(dirname "$0")/.."
src=$PWD
corpus=${1:-../shared/corpus/real}
if [ ! -d "$corpus" ]; then
  echo "no real corpus at $corpus: skipped"
  exit 0
fi
corpus=$(cd "$corpus" && pwd)
export WINEPREFIX=$src/build-windows/wine WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
count=0
for a in "$corpus"/*/*; do
  case $a in *.md) continue ;; esac
  [ -f "$a" ] || continue
  count=$((count + 1))
  # Wine's Z: drive is the Unix root (no winepath, which can fail while
  # the Wine server starts).
  win_a="Z:${a//\//\\}"
  if ! wine "$src/build-windows/arxtra.exe" -t "$win_a" >"$work/t.out" 2>&1 ||
     grep -qv ' OK (' "$work/t.out"; then
    echo "not OK under Wine: $a"; cat "$work/t.out"; failed=1
  fi
  rm -rf "$work/linux" "$work/wine"; mkdir "$work/linux" "$work/wine"
  (cd "$work/linux" && TZ=UTC "$src/build/arxtra" -x -f -- "$a" >/dev/null 2>&1 || true)
  (cd "$work/wine" && TZ=UTC wine "$src/build-windows/arxtra.exe" -x -f "$win_a" >/dev/null 2>&1 || true)
  if ! diff -r "$work/linux" "$work/wine" >/dev/null; then
    echo "extracts differently under Wine: $a"; diff -r "$work/linux" "$work/wine" | head || true; failed=1
  fi
done
echo "$count archives of the real corpus checked under Wine"
exit $failed
