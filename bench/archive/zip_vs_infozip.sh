#!/usr/bin/env bash
# Packs and extracts the same mixed data set (text, records, noise) with the archive module
# (ZipFiles / ExtractFromZip) and with Info-ZIP zip -6 / unzip, best of three runs each.
# Usage: bench/archive/zip_vs_infozip.sh [MB]   (BUILD_DIR defaults to build-release)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${BUILD_DIR:-$root/build-release}
mb=${1:-50}
if [ ! -x "$build/bench/archive/archive_ziptool" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKORVANT_TESTS=OFF -DKORVANT_BENCH=ON >/dev/null
fi
cmake --build "$build" --target archive_ziptool >/dev/null
tool=$build/bench/archive/archive_ziptool
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$tool" gen "$work/data" "$mb"
bytes=$(du -sb "$work/data" | cut -f1)

best() {  # best wall time of three runs of "$@", in seconds
  local b=""
  for _ in 1 2 3; do
    rm -rf "$work/out" "$work/a.zip"
    local t0 t1
    t0=$(date +%s.%N); "$@" >/dev/null; t1=$(date +%s.%N)
    b=$(echo "$t0 $t1 ${b:-999999}" | awk '{d=$2-$1; print (d<$3)?d:$3}')
  done
  echo "$b"
}

ours_pack=$(best "$tool" pack "$work/a.zip" "$work/data")
zip_pack=$(best sh -c "cd '$work/data' && zip -6 -q -r '$work/a.zip' .")
"$tool" pack "$work/ours.zip" "$work/data"
(cd "$work/data" && zip -6 -q -r "$work/theirs.zip" .)
ours_extract=$(best "$tool" extract "$work/ours.zip" "$work/out")
unzip_extract=$(best unzip -q "$work/theirs.zip" -d "$work/out")

awk -v b="$bytes" -v op="$ours_pack" -v zp="$zip_pack" -v oe="$ours_extract" -v ue="$unzip_extract" \
    -v os="$(stat -c %s "$work/ours.zip")" -v ts="$(stat -c %s "$work/theirs.zip")" 'BEGIN {
  mbs = 1048576
  printf "data set            %8.1f MB\n", b / mbs
  printf "pack    ZipFiles    %8.1f MB/s  (%.0f bytes)\n", b / op / mbs, os
  printf "pack    zip -6      %8.1f MB/s  (%.0f bytes)\n", b / zp / mbs, ts
  printf "pack    ratio       %8.2f  (goal >= 0.90)\n", zp / op
  printf "extract ExtractFromZip %5.1f MB/s\n", b / oe / mbs
  printf "extract unzip       %8.1f MB/s\n", b / ue / mbs
  printf "extract ratio       %8.2f  (goal >= 0.90)\n", ue / oe
}'
