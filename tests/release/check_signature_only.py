#!/usr/bin/env python3
"""check_signature_only.py UNSIGNED SIGNED: exits 0 when SIGNED is the program
UNSIGNED with an Authenticode signature added and nothing else changed: the
same bytes up to UNSIGNED's end but for the PE checksum and the security
directory's entry, then zeros padding to 8 bytes, then the certificate table
that entry names, ending the file. Otherwise exits 1, saying where they differ."""
import struct
import sys


def layout(data):
    """(checksum offset, security directory entry offset) of a PE file."""
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    if data[pe:pe + 4] != b"PE\0\0":
        raise ValueError("not a PE file")
    optional = pe + 24
    magic = struct.unpack_from("<H", data, optional)[0]
    directories = optional + {0x10B: 96, 0x20B: 112}[magic]
    return optional + 64, directories + 4 * 8


def main():
    unsigned = open(sys.argv[1], "rb").read()
    signed = open(sys.argv[2], "rb").read()
    checksum_at, security_at = layout(unsigned)
    if layout(signed) != (checksum_at, security_at):
        return "the headers' layout differs"
    if unsigned[security_at:security_at + 8] != bytes(8):
        return "the unsigned program already has a security directory"
    table, size = struct.unpack_from("<II", signed, security_at)
    if table % 8 or table < len(unsigned) or table - len(unsigned) >= 8:
        return f"the certificate table at {table} does not follow the program's end ({len(unsigned)})"
    if table + size != len(signed) or size == 0:
        return f"the certificate table ({table} + {size}) does not end the file ({len(signed)})"
    if any(signed[len(unsigned):table]):
        return "the padding before the certificate table is not zeros"

    def masked(data):
        out = bytearray(data[:len(unsigned)])
        out[checksum_at:checksum_at + 4] = bytes(4)
        out[security_at:security_at + 8] = bytes(8)
        return out

    a, b = masked(unsigned), masked(signed)
    if a != b:
        first = next(i for i in range(len(a)) if a[i] != b[i])
        return f"the programs differ at byte {first}"
    return None


if __name__ == "__main__":
    problem = main()
    if problem:
        print(f"{sys.argv[2]}: {problem}")
        sys.exit(1)
