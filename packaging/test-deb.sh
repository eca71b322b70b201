#!/usr/bin/env bash
# Package test: lints the manual page, builds arxtra with the release preset,
# makes the Debian package with CPack (the licence as its copyright file,
# the README's sample archive beside it), installs it with apt-get, checks
# that the installed program prints the project version and that man finds
# its page, then removes the package again.
#
# Run from anywhere in a clone, as root or as a user who may use sudo, on a
# Debian machine with the packages of `.ci/install-deps ci`:
#     bash packaging/test-deb.sh
# It installs and removes the package "arxtra" system-wide, so it refuses to
# run where that package is installed already.
set -euo pipefail
cd "$(dirname "$0")/.."

sudo=""
[ "$(id -u)" -ne 0 ] && sudo=sudo

fail() {
  echo "test-deb: FAIL: $*" >&2
  exit 1
}

installed() {
  dpkg-query -W -f='${Status}' arxtra 2>/dev/null | grep -q "ok installed"
}

# The one place that sets the version: project(arxtra VERSION x.y.z ...).
version=$(sed -n 's/^project(arxtra VERSION \([0-9][0-9.]*\).*/\1/p' CMakeLists.txt)
[ -n "$version" ] || fail "no project version found in CMakeLists.txt"
echo "test-deb: project version $version"

# 1. The manual page renders without a single groff warning.
lint=$(groff -man -Tutf8 -ww doc/arxtra.1 2>&1 >/dev/null)
[ -z "$lint" ] || fail "groff warns about doc/arxtra.1:"$'\n'"$lint"
man_text=$(MANWIDTH=80 man -l doc/arxtra.1 2>&1) || fail "man -l doc/arxtra.1 failed"
grep -q "^SYNOPSIS" <<<"$man_text" || fail "man -l doc/arxtra.1 shows no SYNOPSIS"
echo "test-deb: manual page lints cleanly"

# 2. Build and package.
cmake --preset release
cmake --build build
rm -f build/arxtra_*.deb
(cd build && cpack -G DEB)
debs=(build/arxtra_*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "cpack made no single arxtra_*.deb"
deb=${debs[0]}
[ "$(dpkg-deb -f "$deb" Package)" = arxtra ] || fail "package name is not arxtra"
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] ||
  fail "package version $(dpkg-deb -f "$deb" Version) is not $version"
contents=$(dpkg-deb -c "$deb")
grep -q ' \./usr/bin/arxtra$' <<<"$contents" || fail "package holds no usr/bin/arxtra"
grep -q ' \./usr/share/man/man1/arxtra\.1' <<<"$contents" ||
  fail "package holds no man1/arxtra.1"
grep -q ' \./usr/share/doc/arxtra/copyright$' <<<"$contents" ||
  fail "package holds no usr/share/doc/arxtra/copyright"
grep -q ' \./usr/share/doc/arxtra/examples/sample\.arc$' <<<"$contents" ||
  fail "package holds no usr/share/doc/arxtra/examples/sample.arc"
# The library, for other programs and the Python module.
for f in usr/include/arxtra.h 'usr/lib/.*libarxtra\.so\.0' usr/share/man/man3/arxtra.3 \
         usr/lib/python3/dist-packages/arxtra/__init__.py; do
  grep -q " \./$f" <<<"$contents" || fail "package holds no $f"
done
dpkg-deb --fsys-tarfile "$deb" | tar -xO ./usr/share/doc/arxtra/copyright |
  cmp -s - LICENSE || fail "the package's copyright file is not LICENSE"
echo "test-deb: built $deb"

# 3. Install, use, remove.
installed && fail "the package arxtra is installed already; remove it first"
cleanup() {
  if installed; then
    $sudo env DEBIAN_FRONTEND=noninteractive \
      apt-get remove -y -qq -o DPkg::Lock::Timeout=120 arxtra >/dev/null || true
  fi
}
trap cleanup EXIT

# The path-include keeps the manual page where a dpkg configuration drops
# /usr/share/man (as minimal container images do).
$sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq \
  -o DPkg::Lock::Timeout=120 \
  -o DPkg::Options::=--path-include=/usr/share/man/man1/arxtra.1* \
  "./$deb"
installed || fail "apt-get did not install arxtra"

[ "$(command -v arxtra)" = /usr/bin/arxtra ] ||
  fail "arxtra on PATH is $(command -v arxtra || echo nothing), not /usr/bin/arxtra"
# -V alone prints the banner, then the usage text, and ends with status 1.
banner=$(cd / && arxtra -V 2>/dev/null) && status=0 || status=$?
[ "$status" -eq 1 ] || fail "arxtra -V ended with status $status, not 1"
[ "$banner" = "arxtra version $version, maintained by the arxtra developers" ] ||
  fail "arxtra -V printed \"$banner\""
echo "test-deb: $banner"

# The installed Python module finds the installed library.
pyversion=$(cd / && /usr/bin/python3 -c 'import arxtra; print(arxtra.library_version())') ||
  fail "the installed Python module cannot be used"
[ "$pyversion" = "$version" ] || fail "the Python module's library is version $pyversion"
echo "test-deb: the Python module uses libarxtra $pyversion"

page=$(man -w arxtra) || fail "man -w arxtra finds no page"
[ "$page" = /usr/share/man/man1/arxtra.1 ] || [ "$page" = /usr/share/man/man1/arxtra.1.gz ] ||
  fail "man -w arxtra gives $page"
man_text=$(MANWIDTH=80 man arxtra 2>&1) || fail "man arxtra failed"
grep -q "^SYNOPSIS" <<<"$man_text" || fail "man arxtra shows no SYNOPSIS"
echo "test-deb: man finds $page"

# The installed program works on the sample archive.
work=$(mktemp -d)
cp examples/sample.arc "$work/"
(cd "$work" && arxtra -t sample.arc >test.out) || fail "arxtra -t sample.arc failed"
[ "$(grep -c ' OK (' "$work/test.out")" -eq 4 ] || fail "arxtra -t sample.arc: $(cat "$work/test.out")"
rm -rf "$work"

$sudo env DEBIAN_FRONTEND=noninteractive apt-get remove -y -qq \
  -o DPkg::Lock::Timeout=120 arxtra
installed && fail "arxtra is still installed after apt-get remove"
[ ! -e /usr/bin/arxtra ] || fail "/usr/bin/arxtra is left after apt-get remove"
[ ! -e /usr/share/man/man1/arxtra.1 ] || fail "the manual page is left after apt-get remove"
trap - EXIT
echo "test-deb: removed"
echo "test-deb: 1 passed, 0 failed"
