#!/bin/sh
# Runs a Windows program of the cross build through Wine: ctest and
# gtest_discover_tests start every test program this way
# (CMAKE_CROSSCOMPILING_EMULATOR in cmake/mingw-w64-x86_64.cmake).
#
#     wine-run.sh PREFIX PROGRAM [ARGUMENT...]
# PREFIX is the build's own Wine prefix (build-windows/wine), made on first
# use under a lock so that parallel tests do not make it twice. Wine's messages are silenced and its
# offers to install Mono and Gecko are turned down; the program's exit
# status is passed through.
set -eu
WINEPREFIX=$1
shift
export WINEPREFIX
export WINEDEBUG="${WINEDEBUG:--all}"
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  mkdir -p "$WINEPREFIX"
  (
    flock 9
    if [ ! -f "$WINEPREFIX/system.reg" ]; then
      wineboot -i >/dev/null 2>&1 || true
      wineserver -w
    fi
  ) 9>"$WINEPREFIX.lock"
fi
exec wine "$@"
