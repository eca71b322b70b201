#!/usr/bin/env bash
# Runs each fuzz target for a given time, at most FUZZ_JOBS at once, and
# prints a summary (executions per second, coverage, features, corpus,
# peak memory, faults) per target.
#
#   fuzz/run.sh SECONDS [TARGET...]     (default: all seven targets)
#
# Environment:
#   FUZZ_BUILD   build tree of the targets (default build-fuzz)
#   FUZZ_WORK    where corpora, artifacts and logs go (default
#                $FUZZ_BUILD/work): corpus/<target>/ grows from run to run,
#                seeds/ is made by fuzz/make_seeds.py, artifacts/ holds any
#                input that crashed, hung or went over the memory limit
#   FUZZ_JOBS    processes at once (default 6)
#   FUZZ_RSS_MB  libFuzzer's -rss_limit_mb (default 64; the address
#                sanitizer's own memory needs about 512)
#   FUZZ_MAX_LEN -max_len (default 65536)
# An input that takes over 1 s is a timeout (-timeout=1). The exit status
# is 0 only when every target ran its time without a fault.
set -uo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
seconds="${1:?usage: fuzz/run.sh SECONDS [TARGET...]}"
shift
targets=("$@")
[ ${#targets[@]} -eq 0 ] &&
  targets=(fuzz_walk_test fuzz_walk_extract fuzz_lzw fuzz_rle fuzz_differential
           fuzz_lzw_full fuzz_api)
build="${FUZZ_BUILD:-$root/build-fuzz}"
work="${FUZZ_WORK:-$build/work}"
jobs="${FUZZ_JOBS:-6}"
rss="${FUZZ_RSS_MB:-64}"
max_len="${FUZZ_MAX_LEN:-65536}"
mkdir -p "$work/artifacts" "$work/logs"
for t in "${targets[@]}"; do
  # Made again when a target has none yet (one added since they were made).
  [ -d "$work/seeds/$t" ] ||
    python3 "$root/fuzz/make_seeds.py" "$work/seeds" >/dev/null
done

run_one() {
  local t="$1"
  mkdir -p "$work/corpus/$t"
  "$build/$t" -max_total_time="$seconds" -max_len="$max_len" -timeout=1 \
    -rss_limit_mb="$rss" -print_final_stats=1 \
    -artifact_prefix="$work/artifacts/$t-" \
    "$work/corpus/$t" "$work/seeds/$t" >"$work/logs/$t.log" 2>&1
  echo $? >"$work/logs/$t.status"
}

running=0
for t in "${targets[@]}"; do
  if [ ! -x "$build/$t" ]; then
    echo "no $build/$t: build the targets first (fuzz/README.md)" >&2
    exit 2
  fi
  rm -f "$work/logs/$t.status"
  run_one "$t" &
  running=$((running + 1))
  if [ "$running" -ge "$jobs" ]; then
    wait -n
    running=$((running - 1))
  fi
done
wait

failed=0
failures=()
printf '%-18s %8s %6s %7s %7s %7s %7s  %s\n' target exec/s cov ft corpus \
  rss_mb slowest result
for t in "${targets[@]}"; do
  log="$work/logs/$t.log"
  status="$(cat "$work/logs/$t.status" 2>/dev/null || echo '?')"
  last="$(grep -E '^#[0-9]+' "$log" | tail -1)"
  cov="$(sed -n 's/.* cov: \([0-9]*\).*/\1/p' <<<"$last")"
  ft="$(sed -n 's/.* ft: \([0-9]*\).*/\1/p' <<<"$last")"
  eps="$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log")"
  peak="$(sed -n 's/^stat::peak_rss_mb: *//p' "$log")"
  slow="$(sed -n 's/^stat::slowest_unit_time_sec: *//p' "$log")"
  corpus="$(find "$work/corpus/$t" -type f | wc -l)"
  result=ok
  if [ "$status" != 0 ]; then
    result="FAILED (status $status, see $log)"
    failed=1
    failures+=("$t")
  fi
  printf '%-18s %8s %6s %7s %7s %7s %7s  %s\n' "$t" "${eps:-?}" "${cov:-?}" \
    "${ft:-?}" "$corpus" "${peak:-?}" "${slow:-?}" "$result"
done
for t in "${failures[@]}"; do
  echo "--- $t: the end of $work/logs/$t.log" >&2
  tail -n 40 "$work/logs/$t.log" >&2
done
exit $failed
