#!/usr/bin/env python3
"""Draws the test packages' splash, 300 x 110 pixels at 4 bits per pixel,
and writes it as a bitmap file, so that no binary picture lives in the
sources.  The handoff test compares what the stub decoded with this file.

    make_test_splash.py OUT.BMP
"""
import struct
import sys

WIDTH, HEIGHT = 300, 110
STRIDE = ((WIDTH * 4 + 31) // 32) * 4  # 152 bytes a row


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: make_test_splash.py OUT.BMP")
    # Colour table as blue, green, red, 0: a ramp of blues, then white,
    # yellow, black and dark grey for the frame and the marks.
    palette = bytearray()
    for i in range(12):
        palette += bytes((96 + i * 14, i * 8, i * 4, 0))
    for b, g, r in ((255, 255, 255), (0, 220, 255), (0, 0, 0), (40, 40, 40)):
        palette += bytes((b, g, r, 0))
    bits = bytearray(STRIDE * HEIGHT)
    for y in range(HEIGHT):  # y counts from the top
        row = HEIGHT - 1 - y  # rows are stored bottom first
        for x in range(WIDTH):
            index = (x * 12) // WIDTH  # horizontal ramp
            if x < 3 or y < 3 or x >= WIDTH - 3 or y >= HEIGHT - 3:
                index = 12  # white frame
            if 40 <= y < 44 and 8 <= x < WIDTH - 8:
                index = 13  # yellow rule
            if WIDTH - 40 <= x < WIDTH - 16 and HEIGHT - 40 <= y < HEIGHT - 16:
                index = 14
            at = row * STRIDE + x // 2
            bits[at] |= index if x % 2 else index << 4
    info = struct.pack("<IiiHHIIiiII", 40, WIDTH, HEIGHT, 1, 4, 0, len(bits), 0, 0, 0, 0)
    offset = 14 + len(info) + len(palette)
    header = b"BM" + struct.pack("<IHHI", offset + len(bits), 0, 0, offset)
    with open(sys.argv[1], "wb") as out:
        out.write(header + info + palette + bits)


main()
