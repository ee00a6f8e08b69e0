#!/usr/bin/env bash
# `--resolution native` of the Windows build under Wine, on Xvfb screens of
# sizes chosen here: the size written is the screen's, turned landscape.
# Usage: native_display_test.sh WINE_RUN VELKARO_PATCH_EXE PREFIX_DIR EDITION_BYTES
# (EDITION_BYTES: the build's edition_bytes.sh, the patch table's bytes)
set -euo pipefail
wine_run=$1
exe=$2
# A prefix of its own: its Wine session sees only the screens given here.
export VELKARO_WINEPREFIX=$3
# shellcheck source=/dev/null
source "$4"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
for case in 1600x900:1600x900 2560x1600:2560x1600 800x1280:1280x800; do
  screen=${case%%:*}
  want=${case#*:}
  file=$work/game-$screen.exe
  # Velkaro 1's unpatched code at offset 2.
  hex_bytes "9090$(edition_code 1 640 480)" >"$file"
  status=0
  out=$(xvfb-run -a -s "-screen 0 ${screen}x24" "$wine_run" "$exe" patch --resolution native "Z:$file" 2>&1) || status=$?
  w=${want%x*}
  h=${want#*x}
  expected="Z:$file: Velkaro 1 at offset 2 (0x2): patched to $w x $h (was 640 x 480)"
  bytes=$(od -An -tx1 -v "$file" | tr -d ' \n')
  want_bytes=9090$(edition_code 1 "$w" "$h")
  if [ "$status" -ne 0 ] || [ "$out" != "$expected" ] || [ "$bytes" != "$want_bytes" ]; then
    echo "FAIL screen $screen: exit $status, said: $out; file: $bytes (expected $want_bytes)"
    failed=1
  else
    echo "ok   screen $screen: $out"
  fi
done
exit "$failed"
