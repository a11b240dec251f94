#!/bin/sh
# The palette form of a PNG splash (`splash_palette = true`) against
# ImageMagick's own 160-colour quantiser with Floyd-Steinberg dithering, on
# a photograph, a made-up photograph, a smooth gradient and a logo: the
# peak signal-to-noise ratio of each against the original, as ImageMagick's
# `compare -metric PSNR` measures it (so neither side grades itself).
#
#   bench/splash_quality.sh [TRNX]     (default build/native/trnx, after `make`)
#
# Ours goes the user's way: `trnx build` with the picture as the splash of
# a package with the default gradient, then `trnx extract` gives the bitmap
# back.  Prints a Markdown table: picture, size, ours, ImageMagick (dB).
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
trnx=${1:-$root/build/native/trnx}
[ -x "$trnx" ] || { echo "splash_quality: no $trnx; run make first" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The pictures, every one made the same way on every run: ImageMagick's
# built-in photograph (a rose), a plasma fractal with a fixed seed, a
# two-colour gradient at an angle, and flat shapes with anti-aliased edges
# on white.  No alpha: PSNR compares colours only.
mkdir -p "$work/in"
convert rose: -alpha off "$work/in/rose.png"
convert -size 360x240 -seed 7 plasma:fractal -alpha off "$work/in/plasma.png"
convert -size 360x120 -define gradient:angle=60 gradient:'#1a2a6c-#fdbb2d' -alpha off "$work/in/gradient.png"
convert -size 360x120 xc:white \
    -fill '#c8102e' -draw 'circle 60,60 60,15' \
    -fill '#003a70' -draw 'roundrectangle 120,30 340,90 18,18' \
    -fill '#ffb81c' -draw 'polygon 30,100 90,100 60,70' \
    -fill white -draw 'ellipse 230,60 80,18 0,360' \
    -fill '#003a70' -draw 'circle 230,60 230,48' -alpha off "$work/in/logo.png"

# One decimal; "inf" for pictures that come out exact.
psnr() { compare -metric PSNR "$1" "$2" null: 2>&1 | awk '{ v = $1; if (v ~ /^[0-9.]+$/) printf "%.1f", v; else printf "%s", v }'; }

mkdir -p "$work/payload"
echo x >"$work/payload/a.txt"
echo "| picture | size | colours | ours, dB | ImageMagick, dB |"
echo "|---|---|---|---|---|"
for name in rose plasma gradient logo; do
    in=$work/in/$name.png
    printf '[package]\nsplash = "%s"\nsplash_palette = true\n[install]\nsource = "payload"\n' "$in" >"$work/package.toml"
    rm -rf "$work/out"
    "$trnx" build "$work/package.toml" -q -o "$work/setup.exe"
    "$trnx" extract "$work/setup.exe" -o "$work/out" 1 >/dev/null
    convert "$in" -dither FloydSteinberg -colors 160 "$work/peer.png"
    echo "| $name | $(identify -format %wx%h "$in") | $(identify -format %k "$in") |" \
        "$(psnr "$in" "$work/out/splash.bmp") | $(psnr "$in" "$work/peer.png") |"
done
