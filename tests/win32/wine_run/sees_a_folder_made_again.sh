#!/bin/sh
# wine-run binds a top-level host folder into the Wine root the first time a
# program there runs, and leaves the bind in place.  When that folder is
# removed and made again under the same name, the old bind shows the
# deleted folder ("//deleted", empty): every program in the new folder is
# then "not found".  This test removes and remakes a top-level folder between
# two runs and checks that the second run reads the new file.
set -eu
wine_run=$1
top=/trnx-wine-run-test-$$
root=${WINE_ROOT:-/opt/wineroot}

cleanup() {
    umount -l "$root$top" 2>/dev/null || true
    rmdir "$root$top" 2>/dev/null || true
    rm -rf "$top"
}
trap cleanup EXIT

read_marker() {   # prints what a Windows program reads from marker.txt in $top/work
    (cd "$top/work" && "$wine_run" cmd /c type marker.txt) | tr -d '\r'
}

mkdir -p "$top/work"
echo first > "$top/work/marker.txt"
got=$(read_marker)
[ "$got" = first ] || { echo "first run read '$got', expected 'first'" >&2; exit 1; }

rm -rf "$top"
mkdir -p "$top/work"
echo second > "$top/work/marker.txt"
got=$(read_marker)
[ "$got" = second ] || { echo "after the folder was made again the run read '$got', expected 'second'" >&2; exit 1; }
echo "wine-run sees the folder made again"
