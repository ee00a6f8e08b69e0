#!/usr/bin/env bash
# wine-run's statuses, with a stand-in for the Wine loader: the program's own
# status passes through, and a loader that dies of a segmentation fault after
# a GoogleTest program printed its whole run as passed leaves that result.
# Usage: wine_run_test.sh WINE_RUN
set -euo pipefail
wine_run=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The loader's stand-in: `--version` answers; otherwise prints the file named
# by FAKE_OUTPUT and ends as FAKE_END says (an exit status, or "segv").
cat >"$work/loader" <<'LOADER'
#!/usr/bin/env bash
[ "${1:-}" = --version ] && { echo stand-in; exit 0; }
cat "$FAKE_OUTPUT"
[ "$FAKE_END" = segv ] && kill -SEGV $$
exit "$FAKE_END"
LOADER
chmod +x "$work/loader"
sed "s|^loader=.*|loader='$work/loader'|" "$wine_run" >"$work/wine-run"
mkdir -p "$work/prefix" && touch "$work/prefix/.velkaro-ready"

declare -A outputs=(
  [passed]=$'[==========] 1 test from 1 test suite ran. (4 ms total)\r\n[  PASSED  ] 1 test.\r\n'
  [failed]=$'[  PASSED  ] 0 tests.\r\n[  FAILED  ] 1 test, listed below:\r\n[  FAILED  ] A.B\r\n'
  [unfinished]=$'[ RUN      ] A.B\r\n'
)
failures=0
while IFS='|' read -r name output end expected; do
  printf '%s' "${outputs[$output]}" >"$work/out"
  status=0
  FAKE_OUTPUT=$work/out FAKE_END=$end VELKARO_WINEPREFIX=$work/prefix DISPLAY=${DISPLAY:-:0} \
    bash "$work/wine-run" program.exe >/dev/null 2>"$work/err" || status=$?
  if [ "$status" -ne "$expected" ]; then
    echo "FAIL $name: status $status, expected $expected" >&2
    failures=1
  else
    echo "ok   $name"
  fi
done <<'CASES'
passed|passed|0|0
passedThenLoaderCrash|passed|segv|0
failedThenLoaderCrash|failed|segv|139
crashMidRun|unfinished|segv|139
failedStatusKept|failed|1|1
otherStatusKept|passed|3|3
CASES
exit "$failures"
