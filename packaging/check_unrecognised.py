#!/usr/bin/env python3
"""check_unrecognised.py [--in DIR] PATH... -- TOOL [ARGS...]: every regular file at
or below each PATH, given in one call to `TOOL ARGS status --json`, must be reported
as holding no code of either edition (state "absent"): no file we ship may be taken
for a game's exe, unpatched or patched. With --in, the tool runs in DIR and the
PATHs, relative to it, are passed as they are (under Wine, a relative path needs no
conversion). Fails on an unreadable file, a file the report leaves out, or a PATH
holding no file, which would make the check pass on nothing."""
import json
import os
import subprocess
import sys


def files_below(root, path):
    full = os.path.join(root, path)
    if os.path.isfile(full):
        return [path]
    found = []
    for folder, subfolders, names in os.walk(full):
        subfolders.sort()
        for name in sorted(names):
            if os.path.isfile(os.path.join(folder, name)):
                found.append(os.path.relpath(os.path.join(folder, name), root))
    return found


def main(argv):
    args = argv[1:]
    root = "."
    if args[:1] == ["--in"] and len(args) >= 2:
        root, args = args[1], args[2:]
    if "--" not in args:
        print(__doc__, file=sys.stderr)
        return 2
    split = args.index("--")
    paths, tool = args[:split], args[split + 1:]
    if not paths or not tool:
        print(__doc__, file=sys.stderr)
        return 2

    files = []
    for path in paths:
        below = files_below(root, path)
        if not below:
            print(f"FAIL: no file at or below {path}", file=sys.stderr)
            return 1
        files += below

    run = subprocess.run(tool + ["status", "--json"] + files, cwd=root, capture_output=True, text=True, check=False)
    try:
        reports = json.loads(run.stdout)
    except json.JSONDecodeError:
        print(f"FAIL: no JSON from {' '.join(tool)} (exit {run.returncode}):\n{run.stdout}{run.stderr}",
              file=sys.stderr)
        return 1
    # One object per stretch found, or one for a file with none.
    missing = sorted(set(files) - {r.get("file") for r in reports})
    if missing:
        print(f"FAIL: not reported: {', '.join(missing)}\n{run.stdout}", file=sys.stderr)
        return 1
    recognised = [r for r in reports if r.get("state") != "absent"]
    for r in recognised:
        if r.get("state") == "error":
            print(f"FAIL: {r['file']}: {r['error']}", file=sys.stderr)
        else:
            print(f"FAIL: {r['file']}: Velkaro {r['edition']} at offset {r['offset']}: {r['state']} "
                  f"({r['width']} x {r['height']})", file=sys.stderr)
    if recognised or run.returncode != 0:
        taken = len({r["file"] for r in recognised})
        print(f"FAIL: {taken} of {len(files)} files taken for a game's (exit {run.returncode})",
              file=sys.stderr)
        return 1
    print(f"none of {len(files)} files holds code of either edition:")
    for name in files:
        print(f"  {name}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
