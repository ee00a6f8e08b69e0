#!/usr/bin/env python3
"""Checks every JSON report kept by the command-line tests against the schema.

Usage: check_json_schema.py SCHEMA DIR. Exits 1 naming each report that is not
JSON or does not match, 0 when all match.
"""
import json
import pathlib
import sys

import jsonschema


def main():
    schema = json.loads(pathlib.Path(sys.argv[1]).read_text(encoding="utf-8"))
    jsonschema.Draft202012Validator.check_schema(schema)
    validator = jsonschema.Draft202012Validator(schema)
    reports = sorted(pathlib.Path(sys.argv[2]).glob("*.json"))
    failed = 0
    for report in reports:
        try:
            value = json.loads(report.read_bytes().decode("utf-8"))
        except (UnicodeDecodeError, json.JSONDecodeError) as e:
            print(f"{report}: not JSON: {e}")
            failed += 1
            continue
        errors = sorted(validator.iter_errors(value), key=lambda e: list(e.absolute_path))
        for e in errors:
            where = "/".join(str(p) for p in e.absolute_path)
            print(f"{report}: at /{where}: {e.message}")
        failed += bool(errors)
    print(f"{len(reports)} reports checked, {failed} not matching {sys.argv[1]}")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
