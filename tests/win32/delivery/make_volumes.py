#!/usr/bin/env python3
"""Builds a package in volumes with its first cut at a chosen byte.

    make_volumes.py TRNX DESCRIPTION STUB WHOLE ITEM AT OUTPUT

WHOLE is DESCRIPTION built as one file; `trnx list --json` tells where its
items lie.  The volumes begin with item 4, so a volume size of (byte AT of
item ITEM) - (item 4's offset) puts the end of the first volume after the
package file there (AT negative: counted from the item's end).  OUTPUT is
then built with `trnx build --volume-size --force` (a rebuild replaces the
volumes of the last).
"""
import json
import subprocess
import sys


def main():
    if len(sys.argv) != 8:
        sys.exit(__doc__)
    trnx, description, stub, whole, item, at, output = sys.argv[1:]
    item, at = int(item), int(at)
    listing = json.loads(subprocess.run([trnx, "list", "--json", whole], check=True,
                                        capture_output=True, text=True).stdout)
    items = {i["index"]: i for i in listing["items"]}
    cut = items[item]["offset"] + (items[item]["size"] + at if at < 0 else at)
    volume_size = cut - items[4]["offset"]
    # --force: a rebuild replaces the volumes of the last one.
    subprocess.run([trnx, "build", description, "--stub", stub, "-q", "--force", "--volume-size", str(volume_size),
                    "-o", output], check=True)


if __name__ == "__main__":
    main()
