#!/bin/sh
# `trnx build` against other packers on an application-like folder
# (bench/make_app_folder.py: incompressible assets, semi-compressible
# binaries, text, many small files; the same bytes on every run): wall
# time, CPU time (user + system) and peak memory (GNU time's maximum
# resident set), each also as a ratio to `zip -9 -r` of the same folder,
# and the output's size.
#
#   bench/build_bench.sh [SIZE_MB ...]       (default 150; one table a size)
#
# TRNX names trnx (default build/native/trnx, after `make`); STUB and ENGINE
# the stub image and reference engine when they are not beside it (after
# `make win32`: build/win32/stub.exe, build/win32/engine/reference/
# reference_engine.dll).  The peers: zip -9 always (scripts/bootstrap-build
# installs it); makensis (zlib, its default compressor, and solid LZMA) and
# 7z (a zip at -mx=9) where installed (`make bench-build` installs them
# with scripts/bootstrap-bench), each named as skipped otherwise.  trnx runs at its
# default level (12) twice: on every core (the default) and with --jobs 1.
# WORK names the folder for the data (default: a new one under /tmp), which
# needs about three times the largest size free.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
trnx=${TRNX:-$root/build/native/trnx}
[ -x "$trnx" ] || { echo "build_bench: no $trnx; run make first" >&2; exit 1; }
[ -x /usr/bin/time ] || { echo "build_bench: needs GNU time (/usr/bin/time)" >&2; exit 1; }
stub=${STUB:-$(dirname "$trnx")/trnx-stub.exe}
engine=${ENGINE:-$(dirname "$trnx")/trnx-engine.dll}
for f in "$stub" "$engine"; do
    [ -f "$f" ] || { echo "build_bench: no $f; run make win32, or name it with STUB=... ENGINE=..." >&2; exit 1; }
done
if [ -n "${WORK:-}" ]; then work=$WORK; mkdir -p "$work"; else work=$(mktemp -d); fi
trap 'rm -rf "$work/app" "$work/out"' EXIT

# Runs "$@" under GNU time; prints "wall cpu rss_kib".
measure() {
    /usr/bin/time -f '%e %U %S %M' -o "$work/time" "$@" >/dev/null 2>"$work/err" || {
        echo "build_bench: failed: $*" >&2
        cat "$work/err" >&2
        exit 1
    }
    awk '{ printf "%s %.2f %s\n", $1, $2 + $3, $4 }' "$work/time"
}

# One table row: name, "wall cpu rss", output file, and zip's "wall cpu rss".
row() {
    set -- "$1" $2 "$3" $4
    size=$(stat -c %s "$5")
    awk -v n="$1" -v w="$2" -v c="$3" -v r="$4" -v s="$size" -v zw="$6" -v zc="$7" -v zr="$8" 'BEGIN {
        printf "| %s | %.1f | %.1f | %.0f | %.1f | %.2f | %.2f | %.2f |\n",
            n, w, c, r / 1024, s / 1e6, w / zw, c / zc, r / zr }'
}

cores=$(nproc)
[ $# -gt 0 ] || set -- 150
for mb in "$@"; do
    rm -rf "$work/app" "$work/out"
    mkdir -p "$work/out"
    python3 "$root/bench/make_app_folder.py" "$work/app" "$mb"
    files=$(find "$work/app" -type f | wc -l)
    printf '[install]\nsource = "%s"\n' "$work/app" >"$work/out/package.toml"

    zip=$(cd "$work" && measure zip -9 -r -q "$work/out/app.zip" app)
    ours=$(measure "$trnx" build "$work/out/package.toml" -q -o "$work/out/setup.exe" --stub "$stub" --engine "$engine")
    one=$(measure "$trnx" build "$work/out/package.toml" -q -o "$work/out/setup1.exe" --jobs 1 --stub "$stub" \
        --engine "$engine")
    cmp -s "$work/out/setup.exe" "$work/out/setup1.exe" || { echo "build_bench: --jobs changed the bytes" >&2; exit 1; }

    echo
    echo "$mb MB, $files files, $cores cores: time in seconds, peak memory in MiB, ratios to zip -9"
    echo
    echo "| packer | wall | CPU | peak memory | output MB | wall ratio | CPU ratio | memory ratio |"
    echo "|---|---:|---:|---:|---:|---:|---:|---:|"
    row "trnx build (level 12, $cores threads)" "$ours" "$work/out/setup.exe" "$zip"
    row "trnx build (level 12, --jobs 1)" "$one" "$work/out/setup1.exe" "$zip"
    row "zip -9" "$zip" "$work/out/app.zip" "$zip"
    if command -v makensis >/dev/null 2>&1; then
        # The same script twice: zlib (makensis's default, DEFLATE like ours)
        # and solid LZMA (its smallest output).
        for compressor in zlib "/SOLID lzma"; do
            cat >"$work/out/app.nsi" <<EOF
OutFile "$work/out/nsis.exe"
SetCompressor $compressor
InstallDir "\$TEMP\\bench"
Section
SetOutPath "\$INSTDIR"
File /r "$work/app/*.*"
SectionEnd
EOF
            rm -f "$work/out/nsis.exe"
            row "makensis ($compressor)" "$(measure makensis -V1 "$work/out/app.nsi")" "$work/out/nsis.exe" "$zip"
        done
    else
        echo "| makensis | skipped: not installed (scripts/bootstrap-bench) | | | | | | |"
    fi
    if command -v 7z >/dev/null 2>&1; then
        # A zip (DEFLATE) archive at 7z's best level, on every core.
        row "7z a -tzip -mx=9" "$(cd "$work" && measure 7z a -bd -tzip -mx=9 "$work/out/app7.zip" app)" \
            "$work/out/app7.zip" "$zip"
    else
        echo "| 7z | skipped: not installed (scripts/bootstrap-bench) | | | | | | |"
    fi
done
