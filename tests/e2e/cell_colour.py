#!/usr/bin/env python3
"""The mean colour of one character cell in a window's xwd dump.

    cell_colour.py DUMP COLS ROWS COL ROW

prints "R G B" (0-255) averaged over the inner part of cell COL, ROW
(1-based) of a window of COLS x ROWS cells without padding. Only the ZPixmap
forms of 24 and 32 bits a pixel that Xvfb writes are read."""
import struct
import sys


def main():
    path, cols, rows, col, row = sys.argv[1], *map(int, sys.argv[2:6])
    data = open(path, "rb").read()
    fields = struct.unpack(">25I", data[:100])
    header_size, pixmap_format = fields[0], fields[2]
    width, height, byte_order = fields[4], fields[5], fields[7]
    bits_per_pixel, bytes_per_line = fields[11], fields[12]
    masks, ncolors = fields[14:17], fields[19]
    if pixmap_format != 2 or bits_per_pixel not in (24, 32):
        sys.exit("unreadable dump: format %d, %d bits a pixel" % (pixmap_format, bits_per_pixel))
    pixels = header_size + 12 * ncolors
    step = bits_per_pixel // 8
    cw, ch = width / cols, height / rows
    # The middle of the cell: its edges may hold antialiasing of neighbours.
    x0, x1 = int((col - 1 + 0.25) * cw), int((col - 0.25) * cw)
    y0, y1 = int((row - 1 + 0.25) * ch), int((row - 0.25) * ch)
    total, n = [0, 0, 0], 0
    for y in range(y0, y1):
        for x in range(x0, x1):
            at = pixels + y * bytes_per_line + x * step
            raw = data[at:at + step]
            value = int.from_bytes(raw, "little" if byte_order == 0 else "big")
            for i, mask in enumerate(masks):
                shift = (mask & -mask).bit_length() - 1
                total[i] += (value & mask) >> shift
            n += 1
    print(" ".join(str(t // max(n, 1)) for t in total))


main()
