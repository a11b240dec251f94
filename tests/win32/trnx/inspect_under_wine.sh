#!/bin/sh
# trnx.exe, the inspect verbs built for Windows, run under Wine on a
# package that the native trnx built from a generated folder: test passes
# it, list names its files, extract unpacks them byte for byte (the
# script's '\' names made into folders by Windows itself, a name beyond
# ASCII written as the UTF-8 name it is), and one flipped byte makes test
# report that item and exit 1.
#
#   inspect_under_wine.sh TRNX TRNX_EXE WORKDIR
#
# Runs inside scripts/with-wine (WINEPREFIX and DISPLAY set).
set -e
trnx=$1
trnx_exe=$2
work=$3
root=$(cd "$(dirname "$0")/../../.." && pwd)
fail() { echo "inspect_under_wine: $*" >&2; exit 1; }
# Runs trnx.exe; its exit status goes to $rc, its output to $work/out.
run() {
    set +e
    "$root/scripts/wine-run" "$trnx_exe" "$@" >"$work/out" 2>"$work/err"
    rc=$?
    set -e
}

rm -rf "$work"
mkdir -p "$work/payload/docs/deep folder"
printf 'read me\r\n' >"$work/payload/readme.txt"
: >"$work/payload/empty.txt"
seq 1 100000 >"$work/payload/docs/deep folder/numbers with blanks.txt"
head -c 200000 /dev/urandom >"$work/payload/docs/random.bin"
# "naïve/café €.txt" in UTF-8 (code page 1252 in the script)
beyond=$(printf 'na\303\257ve/caf\303\251 \342\202\254.txt')
mkdir -p "$work/payload/$(dirname "$beyond")"
printf 'accents\r\n' >"$work/payload/$beyond"

for framing in trailer zip; do
    cat >"$work/package.toml" <<TOML
[package]
title = "Inspect Test"
framing = "$framing"
[install]
source = "payload"
target = "C:\\\\Inspect"
TOML
    "$trnx" build "$work/package.toml" -q -o "$work/setup.exe"

    run test "$work/setup.exe"
    [ "$rc" = 0 ] || fail "$framing: test ended with $rc: $(cat "$work/out" "$work/err")"
    grep -q "^all 8 items OK" "$work/out" || fail "$framing: test said: $(cat "$work/out")"

    run list --json "$work/setup.exe"
    [ "$rc" = 0 ] || fail "$framing: list ended with $rc"
    grep -q '"name": "docs\\\\deep folder\\\\numbers with blanks.txt"' "$work/out" ||
        fail "$framing: list does not name the nested file: $(cat "$work/out")"

    rm -rf "$work/out-dir"
    run extract -q "$work/setup.exe" -o "$work/out-dir"
    [ "$rc" = 0 ] || fail "$framing: extract ended with $rc: $(cat "$work/err")"
    for f in readme.txt empty.txt "docs/deep folder/numbers with blanks.txt" docs/random.bin "$beyond"; do
        cmp "$work/payload/$f" "$work/out-dir/$f" || fail "$framing: $f extracted differently"
    done
    [ -f "$work/out-dir/splash.bmp" ] && [ -f "$work/out-dir/engine.dll" ] || fail "$framing: package parts missing"

    # Extracting again refuses to overwrite: exit 2.
    run extract -q "$work/setup.exe" -o "$work/out-dir"
    [ "$rc" = 2 ] || fail "$framing: a second extract ended with $rc"
    # With --force it replaces them.
    printf 'changed' >"$work/out-dir/readme.txt"
    run extract -q --force "$work/setup.exe" -o "$work/out-dir"
    [ "$rc" = 0 ] || fail "$framing: extract --force ended with $rc: $(cat "$work/err")"
    cmp "$work/payload/readme.txt" "$work/out-dir/readme.txt" || fail "$framing: --force did not replace readme.txt"

    # One byte flipped inside the random file's data, which lies near the end
    # (the three files after it are a few bytes long).  Its bits are
    # inverted, so the byte changes whatever the random data held there.
    size=$(stat -c %s "$work/setup.exe")
    cp "$work/setup.exe" "$work/broken.exe"
    at=$((size - 2000))
    old=$(od -An -tu1 -j "$at" -N1 "$work/setup.exe" | tr -d ' ')
    printf "\\$(printf %03o $((old ^ 255)))" | dd of="$work/broken.exe" bs=1 seek="$at" conv=notrunc 2>/dev/null
    cmp -s "$work/setup.exe" "$work/broken.exe" && fail "$framing: the flipped byte did not change"
    run test "$work/broken.exe"
    [ "$rc" = 1 ] || fail "$framing: a damaged package: test ended with $rc"
    grep -q "^1 of 8 items damaged" "$work/out" || fail "$framing: damaged test said: $(cat "$work/out")"
    echo "inspect_under_wine: $framing: test, list, extract and damage as expected"
done
