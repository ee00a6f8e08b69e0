#!/usr/bin/env bash
# The Windows build under Wine in the user's language: Wine takes the UI
# language from LC_ALL or LANG of the environment it starts in, which a
# Windows parent cannot set for its child. Each run reports a file that is not
# there: in German and Japanese, as UTF-8 through the pipe, with the exit
# status of English; LC_ALL=C exactly in English.
# Usage: language_under_wine.sh WINE_RUN VELKARO_PATCH_EXE
set -euo pipefail
wine_run=$1
exe=$2

missing=Z:/velkaro-no-such-file.exe
failed=0
for case in "LC_ALL=C|velkaro-patch: cannot open file '$missing': " \
            "LANG=de_DE.UTF-8|velkaro-patch: Datei '$missing' kann nicht geöffnet werden: " \
            "LC_ALL=ja_JP.UTF-8|velkaro-patch: ファイル '$missing' を開けません: "; do
  locale=${case%%|*}
  want=${case#*|}
  status=0
  err=$(env -u LANGUAGE -u LC_ALL -u LC_MESSAGES -u LANG "$locale" "$wine_run" "$exe" status "$missing" 2>&1 >/dev/null) ||
    status=$?
  if [ "$status" -ne 3 ] || [ "${err#"$want"}" = "$err" ]; then
    echo "language_under_wine: $locale: exit $status, said: $err" >&2
    echo "  wanted exit 3 and a line beginning: $want" >&2
    failed=1
  fi
done
exit "$failed"
