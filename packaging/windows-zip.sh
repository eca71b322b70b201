#!/usr/bin/env bash
# Makes the Windows release, arxtra-<version>-windows-x86_64.zip, from the
# cross build (cmake --preset windows && cmake --build build-windows): the
# program, the README, the licence and the manual page as plain text
# (UTF-8). The version is the project's (CMakeLists.txt).
#     bash packaging/windows-zip.sh [BUILD_DIR]    # default build-windows
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-windows}
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
[ -n "$version" ] || { echo "no project version in $build" >&2; exit 1; }
name=arxtra-$version-windows-x86_64
stage=$build/$name
rm -rf "$stage" "$build/$name.zip"
mkdir -p "$stage"
cp "$build/arxtra.exe" "$stage/"
# Windows line ends, so that Notepad shows the lines.
sed 's/$/\r/' README.md >"$stage/README.txt"
sed 's/$/\r/' LICENSE >"$stage/LICENSE.txt"
GROFF_NO_SGR=1 groff -man -Tutf8 -P-c -P-b -P-u doc/arxtra.1 | sed 's/$/\r/' \
  >"$stage/arxtra.txt"
(cd "$build" && zip -qr "$name.zip" "$name")
echo "$build/$name.zip"
