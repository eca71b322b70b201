#!/bin/sh
# Installs the build into a temporary prefix and uses it as someone else
# would: the C example compiled with pkg-config (shared and static) and
# through the CMake package configuration, each run on the sample archive;
# the manual page in place; the Python module's tests run against the
# installed module, which finds its library by itself.
#
#     installed_tree_test.sh SOURCE_DIR BUILD_DIR [CFLAGS]
#
# CC, CXX, CXXFLAGS and LDFLAGS, when set, are the compilers and flags the
# consumer is built with (those of the build being installed).
set -eu
src=$1
build=$2
cflags=${3:-}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >/dev/null

pc=$(find "$prefix" -name arxtra.pc)
[ -n "$pc" ] || { echo "no arxtra.pc installed"; exit 1; }
PKG_CONFIG_PATH=$(dirname "$pc")
export PKG_CONFIG_PATH
libdir=$(pkg-config --variable=libdir arxtra)
test -f "$prefix/share/man/man3/arxtra.3" || { echo "no arxtra.3 installed"; exit 1; }
test -f "$prefix/include/arxtra.h" || { echo "no arxtra.h installed"; exit 1; }
lint=$(groff -man -Tutf8 -ww "$prefix/share/man/man3/arxtra.3" 2>&1 >/dev/null)
[ -z "$lint" ] || { echo "groff warns about arxtra.3: $lint"; exit 1; }

cat >"$work/expected" <<'OUT'
arxtra 0.1.0
!Sample                  directory
!Sample/!ReadMe          &fff   2434 bytes ok
!Sample/!Run             &feb     69 bytes ok
!Sample/Data.bin         &ffd   1024 bytes ok
Notes                    &fff    307 bytes ok
extracted 4 files: ok
OUT
check() {  # check NAME PROGRAM: runs it on the sample, compares, looks at the tree
  rm -rf "$work/out"
  if ! "$2" "$src/examples/sample.arc" "$work/out" >"$work/got" 2>&1 ||
     ! diff -u "$work/expected" "$work/got"; then
    echo "$1: the example's output differs"
    exit 1
  fi
  for f in '!Sample/!ReadMe' '!Sample/!Run,feb' '!Sample/Data.bin,ffd' Notes settypes; do
    test -f "$work/out/$f" || { echo "$1: no $f extracted"; exit 1; }
  done
}

example=$src/examples/arxtra_list.c
# shellcheck disable=SC2046,SC2086
"${CC:-cc}" -std=c99 -Wall -Wextra -Wpedantic -Werror $cflags "$example" \
  $(pkg-config --cflags --libs arxtra) -o "$work/list_shared"
LD_LIBRARY_PATH=$libdir check "pkg-config, shared" "$work/list_shared"
# shellcheck disable=SC2046,SC2086
"${CC:-cc}" -std=c99 -Wall -Wextra -Wpedantic -Werror $cflags "$example" \
  $(pkg-config --cflags arxtra) "$libdir/libarxtra.a" \
  $(pkg-config --static --libs-only-l arxtra | sed 's/-larxtra//') \
  -o "$work/list_static"
check "pkg-config, static" "$work/list_static"
# Nothing but the interface's names leaves the shared library.
if nm -D --defined-only "$libdir/libarxtra.so" | awk '{print $3}' |
   grep -v '^arxtra_'; then
  echo "libarxtra.so exports names outside arxtra_"
  exit 1
fi

cmake -S "$src/tests/install/consumer" -B "$work/consumer" -G Ninja \
  -DCMAKE_PREFIX_PATH="$prefix" -DEXAMPLE="$example" \
  -DCMAKE_C_FLAGS="$cflags" -DCMAKE_EXE_LINKER_FLAGS="$cflags ${LDFLAGS:-}" >/dev/null
cmake --build "$work/consumer" >/dev/null
LD_LIBRARY_PATH=$libdir check "CMake package, shared" "$work/consumer/list_shared"
check "CMake package, static" "$work/consumer/list_static"

if [ -n "${ARXTRA_PYTEST:-}" ]; then
  init=$(find "$prefix" -path '*/arxtra/__init__.py')
  [ -n "$init" ] || { echo "no Python module installed"; exit 1; }
  pydir=$(dirname "$(dirname "$init")")
  unset ARXTRA_LIBRARY
  # The module finds the library next to itself, not in the build tree.
  PYTHONPATH=$pydir $ARXTRA_PYTEST -c \
    "import arxtra, sys; sys.exit(not arxtra._find_library().startswith('$prefix'))" ||
    { echo "the installed module does not use the installed library"; exit 1; }
  PYTHONPATH=$pydir $ARXTRA_PYTEST -m pytest -q -p no:cacheprovider \
    "$src/tests/python"
fi
echo "installed tree: ok"
