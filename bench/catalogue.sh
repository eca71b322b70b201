#!/usr/bin/env bash
# Times ArcFS catalogue work against reading the archive file once.
#
# Writes three ArcFS archives: 8,192 and 32,768 entries (64 directories,
# each holding stored files of 64 zero bytes and closed by its end of
# directory; 32,768 is the most a catalogue holds), and "32,768 cut": a
# catalogue that announces millions of entries in a file that ends after
# the first 32,768, whose files are empty. For each, in the same run, it
# prints the median wall time of RUNS runs (default 21), in milliseconds, of
#   cat FILE > /dev/null   reading the archive file once
#   arxtra -l              listing
#   arxtra -lv             verbose listing (dates, types, totals)
#   arxtra -t              testing every entry (reads all the data)
# then the peak memory of listings of 128 and 32,768 entries and of the
# cut one.
#
# Usage: bench/catalogue.sh [path/to/arxtra]   (default build/arxtra)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bin=${1:-$root/build/arxtra}
bin=$(cd "$(dirname "$bin")" && pwd)/$(basename "$bin")
runs=${RUNS:-21}
[ -x "$bin" ] || { echo "no arxtra at $bin: build it first" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

# make_archive ENTRIES [CATALOGUE_LENGTH [cut]] > file
# ("cut": empty files, and the file ends after the catalogue)
make_archive() {
  perl -e '
    my ($entries, $length, $cut) = @ARGV;
    my $dirs = 64;
    my $files = $entries / $dirs - 2;        # per directory
    my $size = $cut ? 0 : 64;
    my $catalogue = 36 * $entries;
    $length = $catalogue unless defined $length;
    binmode STDOUT;
    print "Archive\0", pack("V5", $length, 96 + $catalogue, 40, 0, 0),
          "\0" x 68;
    my $offset = 0;
    # 1 Jan 1994 12:00:00 as a RISC OS time stamp.
    my ($load, $exec) = (0xFFFFFF45, 0x11352900);
    for my $d (1 .. $dirs) {
      print pack("C a11 V V V C C v V V", 0x82, sprintf("Dir%04d", $d), 0,
                 0xFFFDDC45, $exec, 0x33, 0, 0, 0, 0x80000000);
      for my $f (1 .. $files) {
        print pack("C a11 V V V C C v V V", 0x82, sprintf("File%05d", $f),
                   $size, $load, $exec, 0x33, 0, 0, $size, $offset);
        $offset += $size;
      }
      print "\0" x 36;                       # end of directory
    }
    print "\0" x $offset unless $cut;        # the data: CRC of zeros is 0
  ' "$@"
}

make_archive 128 > c128.afs
make_archive 8192 > c8192.afs
make_archive 32768 > c32768.afs
# Announces 0xFFFFFF00 bytes of catalogue (119 million entries); the file
# ends after 32,768 empty files.
make_archive 32768 4294967040 cut > huge.afs

# median_ms COMMAND...: median wall time of $runs runs, in milliseconds.
median_ms() {
  local times=() start end
  for ((i = 0; i < runs; ++i)); do
    start=$(date +%s%N)
    "$@" > /dev/null
    end=$(date +%s%N)
    times+=($(( (end - start) / 1000 )))
  done
  printf '%s\n' "${times[@]}" | sort -n |
    awk '{ t[NR] = $1 } END { printf "%.2f", t[int((NR + 1) / 2)] / 1000 }'
}

cat_once() { cat "$1" > /dev/null; }

printf '%-24s %10s %10s %12s\n' "median of $runs runs, ms" "8,192" "32,768" \
  "32,768 cut"
for row in "cat FILE > /dev/null|cat_once" "arxtra -l|$bin -l" \
           "arxtra -lv|$bin -lv" "arxtra -t|$bin -t"; do
  label=${row%%|*}
  cmd=${row#*|}
  printf '%-24s %10s %10s %12s\n' "$label" "$(median_ms $cmd c8192.afs)" \
    "$(median_ms $cmd c32768.afs)" "$(median_ms $cmd huge.afs)"
done
printf 'archive sizes: %s and %s bytes\n' \
  "$(stat -c %s c8192.afs)" "$(stat -c %s c32768.afs)"
printf 'listed entries: %s and %s lines\n' \
  "$("$bin" -l c8192.afs | wc -l)" "$("$bin" -l c32768.afs | wc -l)"

if [ -x /usr/bin/time ]; then
  for f in c128.afs c32768.afs huge.afs; do
    rss=$( { /usr/bin/time -f %M "$bin" -l "$f" > /dev/null; } 2>&1 )
    lines=$("$bin" -l "$f" | wc -l)
    printf 'peak memory of arxtra -l %-11s %6s KiB (%s lines)\n' "$f:" "$rss" \
      "$lines"
  done
fi
