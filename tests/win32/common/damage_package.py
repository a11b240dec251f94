#!/usr/bin/env python3
"""Damages a built package on purpose, for the tests of what the stub and
the engines do with a damaged package.

    damage_package.py PACKAGE --break-crc N     flips the stored CRC-32 of item N (1-based)
    damage_package.py PACKAGE --size-delta D    adds D to the expected archive size

Items are found as the header's size table gives them: item 1 is entry
14, item 2 entry 1, item 3 entry 2, items 4 to 13 entries 3 to 12.
"""
import struct
import sys

MARKER = bytes((0xA4, 0xE7, 0x9D, 0x72))
SIZES_AT, STRINGS_LENGTH_AT, FIXED_HEADER = 25, 91, 92
ARCHIVE_EXPECTED = 13
ZIP_FRAMING, ZIP_CRC_AT, TRAILER = 0x01, 14, 4
ITEM_ENTRY = {1: 14, 2: 1, 3: 2}


def main():
    if len(sys.argv) != 4 or sys.argv[2] not in ("--break-crc", "--size-delta"):
        sys.exit(__doc__)
    path, what, value = sys.argv[1], sys.argv[2], int(sys.argv[3])
    data = bytearray(open(path, "rb").read())
    word = data.index(MARKER) + len(MARKER)
    payload = struct.unpack_from("<I", data, word)[0]
    sizes = list(struct.unpack_from("<16i", data, payload + SIZES_AT))
    if what == "--size-delta":
        sizes[ARCHIVE_EXPECTED] += value
        struct.pack_into("<i", data, payload + SIZES_AT + 4 * ARCHIVE_EXPECTED, sizes[ARCHIVE_EXPECTED])
    else:
        entry = lambda n: ITEM_ENTRY.get(n, n - 1)
        at = payload + FIXED_HEADER + data[payload + STRINGS_LENGTH_AT]
        for n in range(1, value):
            at += sizes[entry(n)]
        size = sizes[entry(value)]
        if size == 0:
            sys.exit("item %d is empty: no CRC-32 to break" % value)
        zip_framing = data[payload + 2] & ZIP_FRAMING
        data[at + ZIP_CRC_AT if zip_framing else at + size - TRAILER] ^= 0xFF
    open(path, "wb").write(data)


main()
