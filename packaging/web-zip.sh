#!/usr/bin/env bash
# Makes the page's release, arxtra-web-<version>.zip, from the wasm build
# (cmake --preset wasm && cmake --build --preset wasm): the page's files
# (HTML, CSS, JavaScript, the .wasm) in one directory that any static file
# server can serve, with the licence. The version is the project's
# (CMakeLists.txt).
#     bash packaging/web-zip.sh [BUILD_DIR]    # default build-wasm
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-wasm}
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
[ -n "$version" ] || { echo "no project version in $build" >&2; exit 1; }
name=arxtra-web-$version
stage=$build/$name
rm -rf "$stage" "$build/$name.zip"
mkdir -p "$stage"
for f in index.html style.css page.js worker.js arxtra.js arxtra.wasm; do
  [ -f "$build/page/$f" ] || { echo "no $f in $build/page" >&2; exit 1; }
  cp "$build/page/$f" "$stage/"
done
cp LICENSE "$stage/LICENSE.txt"
(cd "$build" && zip -qr -X "$name.zip" "$name")
echo "$build/$name.zip"
