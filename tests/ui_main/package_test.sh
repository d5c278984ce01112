#!/usr/bin/env bash
# Builds the .deb from the build folder and checks what it holds and what it depends on.
set -euo pipefail
build=$1
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
cpack --config "$build/CPackConfig.cmake" -B "$out" >"$out/cpack.log" 2>&1 || { cat "$out/cpack.log"; exit 1; }
deb=$(ls "$out"/*.deb)
contents=$(dpkg-deb -c "$deb" | awk '{print $6}')
fail=0
for f in ./usr/lib/korvant/Korvant ./usr/lib/korvant/libleasing.so \
         ./usr/bin/korvant ./usr/bin/korvant-cli ./usr/include/leasing.h \
         ./usr/lib/korvant/helpfiles/index.html \
         ./usr/lib/korvant/tilbud-leasing.rtf \
         ./usr/share/applications/korvant.desktop ./usr/share/mime/packages/korvant.xml \
         ./usr/share/icons/hicolor/scalable/apps/korvant.svg; do
  grep -qxF -- "$f" <<<"$contents" || { echo "missing in the package: $f"; fail=1; }
done
depends=$(dpkg-deb -f "$deb" Depends)
for p in libqt6widgets6 libc6 zlib1g fonts-liberation; do
  grep -q "$p" <<<"$depends" || { echo "not among the dependencies: $p ($depends)"; fail=1; }
done
exit $fail
