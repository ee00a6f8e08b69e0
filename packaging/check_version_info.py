#!/usr/bin/env python3
"""Checks the version record of Windows programs (what Properties > Details shows).

check_version_info.py --product NAME --company NAME --version A.B.C.D EXE...

Each program must carry one version record whose fixed part gives that version as
its file and product version, and whose string table names that product, company
and version. The record is taken out of the program with wrestool (icoutils).
"""
import argparse
import struct
import subprocess
import sys


def parse_block(data, offset):
    """One node of the record: (key, value bytes, children, end offset)."""
    length, value_length, value_type = struct.unpack_from('<HHH', data, offset)
    end = offset + length
    key_start = offset + 6
    key_end = key_start
    while data[key_end:key_end + 2] != b'\0\0':
        key_end += 2
    key = data[key_start:key_end].decode('utf-16-le')
    pos = (key_end + 2 + 3) & ~3
    size = value_length * 2 if value_type == 1 else value_length
    value = data[pos:pos + size]
    pos = (pos + size + 3) & ~3
    children = []
    while pos < end:
        child = parse_block(data, pos)
        children.append(child)
        pos = (child[3] + 3) & ~3
    return key, value, children, end


def version_record(exe):
    raw = subprocess.run(['wrestool', '-x', '--raw', '--type=16', exe],
                         check=True, capture_output=True).stdout
    if not raw:
        return None
    return parse_block(raw, 0)


def dotted(ms, ls):
    return f'{ms >> 16}.{ms & 0xffff}.{ls >> 16}.{ls & 0xffff}'


def problems(exe, want):
    record = version_record(exe)
    if record is None:
        return ['no version record']
    key, value, children, _ = record
    found = []
    if key != 'VS_VERSION_INFO' or len(value) < 52:
        return [f'not a version record: {key!r}']
    fixed = struct.unpack_from('<13I', value)
    if fixed[0] != 0xFEEF04BD:
        found.append('the fixed part has no signature')
    for label, ms, ls in (('file', fixed[2], fixed[3]), ('product', fixed[4], fixed[5])):
        if dotted(ms, ls) != want['version']:
            found.append(f'{label} version {dotted(ms, ls)}, not {want["version"]}')
    strings = {}
    for child in children:
        if child[0] == 'StringFileInfo':
            for table in child[2]:
                for entry in table[2]:
                    strings[entry[0]] = entry[1].decode('utf-16-le').rstrip('\0')
    for name, expected in (('ProductName', want['product']), ('CompanyName', want['company']),
                           ('ProductVersion', want['version']), ('FileVersion', want['version'])):
        if strings.get(name) != expected:
            found.append(f'{name} is {strings.get(name)!r}, not {expected!r}')
    return found


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('--product', required=True)
    parser.add_argument('--company', required=True)
    parser.add_argument('--version', required=True)
    parser.add_argument('exe', nargs='+')
    args = parser.parse_args()
    want = {'product': args.product, 'company': args.company, 'version': args.version}
    failed = False
    for exe in args.exe:
        found = problems(exe, want)
        for problem in found:
            print(f'FAIL: {exe}: {problem}', file=sys.stderr)
        if not found:
            print(f'{exe}: {args.product}, {args.company}, {args.version}')
        failed = failed or bool(found)
    return 1 if failed else 0


if __name__ == '__main__':
    sys.exit(main())
