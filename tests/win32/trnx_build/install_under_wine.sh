#!/bin/sh
# A folder built by `trnx build` into an installer, with the stub and the
# reference engine that `make` put beside trnx (no --stub, no --engine), in
# both framings; each installer is run under Wine silently into a folder of
# our choosing (/S /D=...) and the installed files and empty folders are
# compared byte for byte with the folder.  The trailer-framed one carries
# an icon made from a picture (the resource section rebuilt, the
# relocations moved) and a manifest asking for asInvoker; the ZIP-framed
# one keeps the stub's icon and asks for requireAdministrator: both load
# and install.
#
#   install_under_wine.sh TRNX WORKDIR
#
# Runs inside scripts/with-wine (WINEPREFIX and DISPLAY set).
set -e
trnx=$1
work=$2
root=$(cd "$(dirname "$0")/../../.." && pwd)
drive_c="${WINE_ROOT:-/opt/wineroot}$WINEPREFIX/drive_c"
fail() { echo "install_under_wine: $*" >&2; exit 1; }

rm -rf "$work"
# Empty folders too: one on its own, one holding only an empty folder.
mkdir -p "$work/payload/docs/deep folder" "$work/payload/many" "$work/payload/logs" "$work/payload/cache/a/b"
printf 'read me\r\n' >"$work/payload/readme.txt"
: >"$work/payload/empty.txt"
: >"$work/payload/docs/deep folder/also empty"
# Two files larger than trnx build's 1 MiB piece: each item is compressed
# in pieces joined into one stream (text in two, stored random data in
# three), which the engine must install byte for byte.
seq 1 200000 >"$work/payload/docs/deep folder/numbers with blanks.txt"
head -c 2300000 /dev/urandom >"$work/payload/docs/random.bin"
for i in $(seq 1 60); do echo "file $i" >"$work/payload/many/f$i.txt"; done

for framing in trailer zip; do
    icon=
    [ "$framing" = trailer ] && icon="icon = \"$root/examples/demo/setup.png\"
execution_level = \"asInvoker\""
    cat >"$work/package.toml" <<TOML
[package]
title = "Build Test"
framing = "$framing"
check_size = true
$icon
[install]
source = "payload"
target = "C:\\\\trnx-default-never-used"
message = "Installed in %TARGET%."
TOML
    "$trnx" build "$work/package.toml" -q -o "$work/setup-$framing.exe"
    if [ "$framing" = trailer ]; then
        want="execution level   asInvoker
icon              16x16 (32-bit), 32x32 (32-bit), 48x48 (32-bit), 256x256 (32-bit)"
    else
        want="execution level   requireAdministrator
icon              32x32 (4-bit)"
    fi
    got=$("$trnx" info "$work/setup-$framing.exe" | grep -E '^(execution level|icon) ')
    [ "$got" = "$want" ] || fail "$framing: trnx info shows
$got"
    target="trnx-build-$framing"
    rm -rf "$drive_c/$target"
    set +e
    "$root/scripts/wine-run" "$work/setup-$framing.exe" /S "/D=C:\\$target"
    rc=$?
    set -e
    [ "$rc" = 0 ] || fail "$framing: the installer ended with $rc"
    [ -d "$drive_c/$target" ] || fail "$framing: nothing installed in C:\\$target"
    # Everything in place, nothing more but the installation log.
    diff -r -x install.log "$work/payload" "$drive_c/$target" || fail "$framing: installed files differ"
    [ -f "$drive_c/$target/install.log" ] || fail "$framing: no installation log"
    [ ! -e "$drive_c/trnx-default-never-used" ] || fail "$framing: /D= was not taken"
    rm -rf "$drive_c/$target"
    echo "install_under_wine: $framing: $(find "$work/payload" -type f | wc -l) files installed and equal"
done
