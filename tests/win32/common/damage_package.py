#!/usr/bin/env python3
"""Damages a built package on purpose, for the tests of what the stub and
the engines do with a damaged package.

    damage_package.py PACKAGE --break-crc N     flips the stored CRC-32 of item N (1-based)
    damage_package.py PACKAGE --size-delta D    adds D to the expected archive size

Items are found as the header's size table gives them: items 1 to 3 by
their entries, items 4 to 13 by entries 3 to 12.

The package format's numbers are read from package/format.h, their one
home, so this script cannot drift from the stub and the tools.
"""
import os
import re
import struct
import sys

FORMAT_H = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "package", "format.h")


def read_format(path):
    """The plain numbers and the marker that package/format.h defines."""
    numbers, marker = {}, None
    for line in open(path, encoding="utf-8"):
        m = re.match(r"#define (\w+) +(0x[0-9A-Fa-f]+|\d+)u?\b", line)
        if m:
            numbers[m.group(1)] = int(m.group(2), 0)
        m = re.match(r"#define PAYLOAD_MARKER_BYTES \{([^}]*)\}", line)
        if m:
            marker = bytes(int(b, 0) for b in m.group(1).split(","))
    return numbers, marker


F, MARKER = read_format(FORMAT_H)
# Size-table entry of each of the first three items; the engine's items
# follow from SIZE_FIRST_ENGINE_ENTRY on.
ITEM_ENTRY = {1: F["SIZE_SPLASH_ITEM"], 2: F["SIZE_SCRIPT_ITEM"], 3: F["SIZE_ENGINE_ITEM"]}


def main():
    if len(sys.argv) != 4 or sys.argv[2] not in ("--break-crc", "--size-delta"):
        sys.exit(__doc__)
    path, what, value = sys.argv[1], sys.argv[2], int(sys.argv[3])
    data = bytearray(open(path, "rb").read())
    word = data.index(MARKER) + len(MARKER)
    payload = struct.unpack_from("<I", data, word)[0]
    sizes = list(struct.unpack_from("<%di" % F["HEADER_SIZES"], data, payload + F["HEADER_SIZES_AT"]))
    if what == "--size-delta":
        entry = F["SIZE_ARCHIVE_EXPECTED"]
        sizes[entry] += value
        struct.pack_into("<i", data, payload + F["HEADER_SIZES_AT"] + 4 * entry, sizes[entry])
    else:
        entry = lambda n: ITEM_ENTRY.get(n, n - F["FIRST_ENGINE_ITEM"] + F["SIZE_FIRST_ENGINE_ENTRY"])
        at = payload + F["PACKAGE_HEADER_FIXED_SIZE"] + data[payload + F["HEADER_STRINGS_LENGTH_AT"]]
        for n in range(1, value):
            at += sizes[entry(n)]
        size = sizes[entry(value)]
        if size == 0:
            sys.exit("item %d is empty: no CRC-32 to break" % value)
        zip_framing = data[payload + F["HEADER_FLAGS_AT"] + 1] & F["HF1_ZIP_FRAMING"]
        data[at + F["ZIP_CRC_AT"] if zip_framing else at + size - F["ITEM_TRAILER_SIZE"]] ^= 0xFF
    open(path, "wb").write(data)


main()
