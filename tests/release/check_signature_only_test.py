#!/usr/bin/env python3
"""Feeds check_signature_only.py a small PE-shaped program and signed variants of
it, each made from the first by one change, and checks its verdict on each."""
import os
import struct
import subprocess
import sys
import tempfile

checker = sys.argv[1]
PE = 0x40
CHECKSUM = PE + 24 + 64
SECURITY = PE + 24 + 112 + 4 * 8  # PE32+: the fifth data directory


def program(length=1021):
    data = bytearray(length)
    data[0:2] = b"MZ"
    struct.pack_into("<I", data, 0x3C, PE)
    data[PE:PE + 4] = b"PE\0\0"
    struct.pack_into("<H", data, PE + 24, 0x20B)
    data[600:700] = bytes(range(100))  # the "code"
    data[-8:] = b"lastcode"  # so that a program cut short cannot pass for zeros
    return data


def signed(unsigned, padding=b"\0\0\0", table=b"\x30" * 40, checksum=0x1234):
    data = bytearray(unsigned) + padding
    at = len(data)
    data += table
    struct.pack_into("<II", data, SECURITY, at, len(table))
    struct.pack_into("<I", data, CHECKSUM, checksum)
    return data


def flip(data, at):
    data = bytearray(data)
    data[at] ^= 1
    return data


base = program()
right = signed(base)
cases = [  # name, signed file, expected exit status
    ("signature added, nothing else", right, 0),
    ("no signature at all", base, 1),
    ("a code byte changed", flip(right, 650), 1),
    ("a header byte changed", flip(right, PE + 30), 1),
    ("padding that is not zeros", signed(base, padding=b"\0\1\0"), 1),
    ("the table not at an 8-byte boundary", signed(base, padding=b"\0\0"), 1),
    ("bytes after the table", right + b"\0", 1),
    ("the program cut short", signed(base[:-8], padding=b"\0" * 11), 1),
]

failed = 0
with tempfile.TemporaryDirectory() as work:
    unsigned_path = os.path.join(work, "unsigned.exe")
    with open(unsigned_path, "wb") as f:
        f.write(base)
    for name, data, expected in cases:
        path = os.path.join(work, "signed.exe")
        with open(path, "wb") as f:
            f.write(data)
        run = subprocess.run([sys.executable, checker, unsigned_path, path], capture_output=True, text=True)
        verdict = "ok" if run.returncode == expected else "FAIL"
        failed |= run.returncode != expected
        print(f"{verdict}: {name}: exit {run.returncode} (expected {expected}) {run.stdout.strip()}")
sys.exit(1 if failed else 0)
