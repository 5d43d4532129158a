#!/usr/bin/env bash
# Runs the RAW converter's fuzz target at the lowest priority, seeded with the
# DNG files of tests/data/raw (and the findings kept in tests/data/raw/fuzz),
# until it has found no new coverage for QUIET seconds (default 900) or
# SECONDS have passed. Findings are copied into tests/data/raw/fuzz.
# Usage: run-raw-fuzzer.sh BUILD_DIR [SECONDS] [QUIET]
set -u
build=${1:?build directory}
seconds=${2:-3600}
quiet=${3:-900}
here=$(cd "$(dirname "$0")" && pwd)
data=$here/../../../data/raw
work=$(mktemp -d /tmp/vev-fuzz-raw-XXXXXX)
mkdir -p "$work/corpus" "$work/findings" "$data/fuzz"
cp "$data"/*.dng "$work/corpus/"
cp "$data"/fuzz/* "$work/corpus/" 2>/dev/null
log=$work/log
# One thread: LibRaw's OpenMP team only slows a fuzzing run down.
OMP_NUM_THREADS=1 nice -n 19 "$build/bin/vev-fuzz-ReadRaw" "$work/corpus" -artifact_prefix="$work/findings/" \
  -max_len=65536 -rss_limit_mb=1024 -timeout=60 -print_final_stats=1 >"$log" 2>&1 &
fuzzer=$!
start=$(date +%s)
last_new=$start
last_lines=0
while kill -0 $fuzzer 2>/dev/null; do
  sleep 10
  now=$(date +%s)
  lines=$(grep -c -E 'NEW|REDUCE' "$log")
  [ "$lines" != "$last_lines" ] && last_new=$now && last_lines=$lines
  if [ $((now - last_new)) -ge "$quiet" ] || [ $((now - start)) -ge "$seconds" ]; then
    kill -INT $fuzzer; wait $fuzzer
    break
  fi
done
cp "$work"/findings/* "$data/fuzz/" 2>/dev/null
echo "log: $log; quiet for $(( $(date +%s) - last_new )) s after $(( $(date +%s) - start )) s"
ls "$work/findings"
