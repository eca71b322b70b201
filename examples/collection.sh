#!/bin/sh
# collection.sh OUT ARCHIVE...: OUT/<name>/ holds what ARCHIVE held,
# OUT/<name>.json its listing, OUT/<name>.txt the messages of the run.
out=$1
shift
bad=0
for archive in "$@"; do
  name=$(basename "$archive")
  name=${name%.*}
  arxtra -t --json -- "$archive" >"$out/$name.json" 2>/dev/null
  if arxtra -x -f -d "$out/$name" -- "$archive" >"$out/$name.txt" 2>&1; then
    echo "good $archive"
  else
    echo "bad $archive (status $?)"
    bad=1
  fi
done
exit $bad
