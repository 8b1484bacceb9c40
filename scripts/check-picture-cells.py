#!/usr/bin/env python3
"""Checks a picture drawn by ansilove from an 80 x 25 screen of character/attribute cells:
every cell that holds a visible character with the blink bit (bit 7 of its attribute) set
shows that character, in two colours, as a terminal shows blinking text in its visible phase;
not one solid block, which is what a blink bit read as a bright background draws.

    check-picture-cells.py SCREEN.bin PICTURE.png

Exits 1 and names the cells when one is a solid block; prints how many blinking cells it
checked otherwise. Reads palette, grey and RGB PNGs of 8 bits or fewer per sample.
"""
import struct
import sys
import zlib

COLS, ROWS = 80, 25


def read_png(path):
    with open(path, "rb") as f:
        data = f.read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise SystemExit(f"{path}: not a PNG")
    at, idat, header = 8, b"", None
    while at < len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
        at += 12 + length
    width, height, depth, colour, _, _, interlace = header
    if interlace or depth > 8:
        raise SystemExit(f"{path}: interlaced or 16-bit PNGs are not read")
    samples = {0: 1, 2: 3, 3: 1, 4: 2, 6: 4}[colour]
    row_bytes = (width * samples * depth + 7) // 8
    step = max(1, samples * depth // 8)
    raw = zlib.decompress(idat)
    rows, prev = [], bytearray(row_bytes)
    for y in range(height):
        line = raw[y * (row_bytes + 1):(y + 1) * (row_bytes + 1)]
        kind, cur = line[0], bytearray(line[1:])
        for i in range(row_bytes):
            a = cur[i - step] if i >= step else 0
            b = prev[i]
            c = prev[i - step] if i >= step else 0
            if kind == 1:
                cur[i] = (cur[i] + a) & 255
            elif kind == 2:
                cur[i] = (cur[i] + b) & 255
            elif kind == 3:
                cur[i] = (cur[i] + (a + b) // 2) & 255
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                cur[i] = (cur[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        prev = cur
        if depth == 8:
            pixels = [bytes(cur[x * samples:(x + 1) * samples]) for x in range(width)]
        else:
            per_byte = 8 // depth
            pixels = [(cur[x // per_byte] >> (8 - depth * (x % per_byte + 1))) & ((1 << depth) - 1)
                      for x in range(width)]
        rows.append(pixels)
    return width, height, rows


def main():
    if len(sys.argv) != 3:
        raise SystemExit(__doc__)
    cells = open(sys.argv[1], "rb").read()
    if len(cells) != COLS * ROWS * 2:
        raise SystemExit(f"{sys.argv[1]}: not 80 x 25 cells")
    width, height, pixels = read_png(sys.argv[2])
    cw, ch = width // COLS, height // ROWS
    checked, solid = 0, []
    for row in range(ROWS):
        for col in range(COLS):
            char, attr = cells[(row * COLS + col) * 2], cells[(row * COLS + col) * 2 + 1]
            if not attr & 0x80 or char in (0, 32, 255, 219):
                continue
            colours = {pixels[y][x] for y in range(row * ch, (row + 1) * ch)
                       for x in range(col * cw, (col + 1) * cw)}
            checked += 1
            if len(colours) < 2:
                solid.append(f"row {row + 1} column {col + 1} ({chr(char)!r})")
    if solid:
        print(f"{sys.argv[2]}: blinking text drawn as a solid block at " + ", ".join(solid),
              file=sys.stderr)
        return 1
    print(f"{sys.argv[2]}: {checked} blinking cells drawn as text")
    return 0


if __name__ == "__main__":
    sys.exit(main())
