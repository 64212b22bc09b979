#!/usr/bin/env python3
"""Packs the Windows zip, the same byte for byte from build to build: the
members in the order given, each with one fixed time and fixed permissions,
compressed at one fixed level. Text members get CR LF line ends, as Windows
programs expect.

    make_zip.py OUT.zip NAME=PATH ...
"""
import sys
import zipfile

FIXED_TIME = (1980, 1, 1, 0, 0, 0)  # the earliest time a zip can hold
TEXT = (".txt", ".md")


def member(name, path):
    with open(path, "rb") as f:
        data = f.read()
    if name.lower().endswith(TEXT):
        data = data.replace(b"\r\n", b"\n").replace(b"\n", b"\r\n")
    info = zipfile.ZipInfo(name, date_time=FIXED_TIME)
    info.compress_type = zipfile.ZIP_DEFLATED
    info.create_system = 0  # MS-DOS: no Unix owner or mode bits
    info.external_attr = 0x20  # the archive attribute, as on a Windows file
    return info, data


def main(argv):
    if len(argv) < 3:
        sys.exit("usage: make_zip.py OUT.zip NAME=PATH ...")
    out = argv[1]
    with zipfile.ZipFile(out + ".new", "w") as z:
        for arg in argv[2:]:
            name, _, path = arg.partition("=")
            info, data = member(name, path)
            z.writestr(info, data, compresslevel=9)
    import os

    os.replace(out + ".new", out)


if __name__ == "__main__":
    main(sys.argv)
