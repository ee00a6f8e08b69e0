#!/usr/bin/env bash
# Runs a statically linked velkaro-patch in a root that holds nothing but itself
# and a game file, with no environment: no loader, no shared library, no NSS
# module, no /etc, /proc or /dev. status, find and patch must work there as anywhere.
# The root is entered through an unprivileged user and mount namespace, or by
# chroot as root; where neither can be had the test is skipped (exit 77), saying why.
# Usage: empty_root_test.sh VELKARO_PATCH
set -euo pipefail
tool=$1

kind=$(file -b -- "$tool")
case $kind in
  *"statically linked"*) ;;
  *) echo "FAIL: $tool is not statically linked: $kind"; exit 1 ;;
esac

root=$(mktemp -d "${TMPDIR:-/tmp}/velkaro-empty-root.XXXXXX")
trap 'rm -rf "$root"' EXIT
cp -- "$tool" "$root/velkaro-patch"
mkdir -p "$root/games/v1"
# Filler bytes around Velkaro 1's display-mode code at 640 x 480, at offset 4096.
fill() { head -c "$1" /dev/zero | tr '\0' '\220'; }
{ fill 4096; printf '\270\200\002\000\000\276\340\001\000\000'; fill 4096; } >"$root/games/v1/game.exe"

# in_root ARGS...: the tool, run in the root with an empty environment.
if env -i /usr/bin/unshare -r --mount --root="$root" /velkaro-patch --version >/dev/null 2>&1; then
  in_root() { env -i /usr/bin/unshare -r --mount --root="$root" /velkaro-patch "$@"; }
  echo "entering the root through a user and mount namespace"
elif [ "$(id -u)" -eq 0 ]; then
  in_root() { env -i /usr/sbin/chroot "$root" /velkaro-patch "$@"; }
  echo "entering the root by chroot"
else
  echo "SKIP: this kernel allows no unprivileged user namespace, and chroot needs root"
  exit 77
fi

echo "the root holds:"; (cd "$root" && find . -mindepth 1 | sort)
code_at_4096() { od -An -tx1 -j4096 -N8 "$root/games/v1/game.exe" | tr -d ' \n'; }

failed=0
check() {  # what, expected, actual
  if [ "$2" = "$3" ]; then echo "ok: $1"; else echo "FAIL: $1: expected '$2', got '$3'"; failed=1; fi
}

out=$(in_root status /games/v1/game.exe) && rc=0 || rc=$?
echo "$out"
check "status exits 0" 0 "$rc"
check "status recognises Velkaro 1 at 640 x 480" 1 "$(grep -c 'Velkaro 1 at offset 4096 (0x1000): unpatched (640 x 480)' <<<"$out")"
check "status prints the file's SHA-256" \
  "$(sha256sum "$root/games/v1/game.exe" | cut -d' ' -f1)" "$(sed -n 's/.*SHA-256 \([0-9a-f]*\)$/\1/p' <<<"$out")"

out=$(in_root find /games) && rc=0 || rc=$?
echo "$out"
check "find exits 0" 0 "$rc"
check "find lists the game" 1 "$(grep -c '^/games/v1/game.exe: Velkaro 1' <<<"$out")"

out=$(in_root patch --resolution 1920x1080 /games/v1/game.exe) && rc=0 || rc=$?
echo "$out"
check "patch exits 0" 0 "$rc"
check "patch wrote 1920 x 1080 into the code" b880070000be3804 "$(code_at_4096)"

exit "$failed"
