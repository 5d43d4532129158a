#!/usr/bin/env bash
# Seeds and runs the fuzz targets of the document formats (EPS previews,
# Photoshop and Paint Shop Pro files) for the given number of seconds each,
# two at a time. Usage: run-document-fuzzers.sh BUILD_DIR SECONDS
set -u
build=${1:?build directory}
seconds=${2:-120}
data=${VEV_TEST_DATA:-$(dirname "$0")/../../data}/formats
work=$(mktemp -d /tmp/vev-docfuzz-XXXXXX)
im=/usr/bin/convert-im6.q16
src=$work/src.ppm
$im -size 37x23 gradient:red-blue -depth 8 "$src"
s=$work/seeds
mkdir -p "$s"/{Eps,Psd,Psp}
$im "$src" ept2:$s/Eps/ept2.eps; $im "$src" ept3:$s/Eps/ept3.eps
n=0
for o in "-compress None" "-compress RLE" "-depth 16" "-colorspace gray" "-colorspace cmyk" \
         "-colors 50 -type palette" "-colorspace gray -depth 16 -compress RLE"; do
  n=$((n + 1)); $im "$src" $o $s/Psd/$n.psd
done
cp "$data"/psp/* $s/Psp/
for f in Eps Psd Psp; do
  lower=$(echo $f | tr A-Z a-z)
  [ -d "$data/$lower" ] && cp "$data/$lower"/* $s/$f/ 2>/dev/null
done
run() {
  local f=$1
  mkdir -p "$work/corpus/$f"
  "$build/bin/vev-fuzz-$f" -max_total_time="$seconds" -max_len=65536 -rss_limit_mb=3072 \
    -timeout=20 -artifact_prefix="$work/crash-$f-" -print_final_stats=1 \
    "$work/corpus/$f" "$s/$f" > "$work/log-$f.txt" 2>&1
  echo "$f: exit $? $(grep -E 'stat::number_of_executed_units' "$work/log-$f.txt")" \
       "$(grep -cE 'ERROR|deadly signal' "$work/log-$f.txt") findings"
}
run Eps & run Psd & wait
run Psp
echo "work folder: $work"
