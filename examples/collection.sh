#!/bin/sh
# collection.sh OUT ARCHIVE...: OUT/<name>/ holds what ARCHIVE held,
# OUT/<name>.json its listing, OUT/<name>.txt the messages of the run.
# $ARXTRA names the program (default: arxtra on the PATH).
arxtra=${ARXTRA:-arxtra}
out=$1
shift
mkdir -p "$out" || exit 1
bad=0
for archive in "$@"; do
  name=$(basename "$archive")
  case $name in
    *,???) name=${name%,???} ;;  # a RISC OS type suffix: games,ddc
    *.*) name=${name%.*} ;;      # an extension: games.arc
  esac
  "$arxtra" -t --json -- "$archive" >"$out/$name.json" 2>/dev/null
  if "$arxtra" -x -f -d "$out/$name" -- "$archive" >"$out/$name.txt" 2>&1; then
    echo "good $archive"
  else
    echo "bad $archive (status $?)"
    bad=1
  fi
done
exit $bad
