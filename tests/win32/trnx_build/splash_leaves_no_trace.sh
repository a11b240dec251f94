#!/bin/sh
# Once the splash has closed, the background where it stood shows the
# gradient again, for the rest of the installation: no black strip along
# its edge, no black rectangle.  An installer with the demo's splash (closed
# by its timer) and one large file, so that the installation runs long
# enough to be seen, is run under Wine until RUNS runs are judged; each is watched by
# screenshots of the root window, and the last one taken while the progress
# panel shows and before the closing box must hold no black pixel where
# the splash was.  Then the box is answered, the run must end with 0.
#
#   splash_leaves_no_trace.sh TRNX STUB ENGINE WORKDIR [RUNS]
#
# Runs inside scripts/with-wine (WINEPREFIX and DISPLAY set).  A failed
# run keeps its screenshot in WORKDIR.
set -e
trnx=$1
stub=$2
engine=$3
work=$4
runs=${5:-3}
root=$(cd "$(dirname "$0")/../../.." && pwd)
fail() { echo "splash_leaves_no_trace: $*" >&2; exit 1; }
# An installer still running when the script ends is stopped with it, so
# that nothing holds the test's output open.
pid=
trap '[ -z "$pid" ] || kill "$pid" 2>/dev/null || true' EXIT
now() { date +%s; }
# How long each stage may take under emulation on a busy machine; every
# wait ends by what the screen shows, the process's end, or this limit.
stage_limit=300

grab() { import -display "$DISPLAY" -window root "$1" 2>/dev/null; }
# The number of pixels of exactly the colour $2 in picture $1.
count() {
    convert "$1" -fill black +opaque "$2" -fill white -opaque "$2" \
        -format '%[fx:round(mean*w*h)]' info: 2>/dev/null || echo 0
}
# The number of pure black pixels in picture $1 (count's way would turn
# black into white with everything else).
count_black() {
    convert "$1" -fill white +opaque "$black" -negate -format '%[fx:round(mean*w*h)]' info: 2>/dev/null || echo 0
}
# The box around the pixels of exactly the colour $2 in picture $1, WxH+X+Y.
where() { convert "$1" -fill black +opaque "$2" -format '%@' info: 2>/dev/null; }

# The splash's own mark (its rule and squares, a colour found only in the
# splash), the progress panel's fill and the face of Wine's boxes.
splash_png=$root/examples/demo/splash.png
mark="srgb(255,220,0)"
panel="srgb(12,18,54)"
box_face="srgb(245,245,245)"
black="srgb(0,0,0)"
splash_w=$(identify -format %w "$splash_png")
splash_h=$(identify -format %h "$splash_png")
splash_mark=$(where "$splash_png" "$mark")
mark_dx=$(echo "$splash_mark" | cut -d+ -f2)
mark_dy=$(echo "$splash_mark" | cut -d+ -f3)

rm -rf "$work"
mkdir -p "$work/payload"
printf 'read me\r\n' >"$work/payload/readme.txt"
# Stored rather than compressed, yet long to decode and write under
# emulation: the panel stands for some seconds.
head -c 96000000 /dev/urandom >"$work/payload/large.bin"
cat >"$work/package.toml" <<TOML
[package]
title = "Trace Test"
text = "The splash closes by its timer."
splash = "$splash_png"
level = 1
[window]
framed = true
gradient_start = [0, 0, 255]
gradient_change = [0, 0, -255]
[install]
source = "payload"
target = "C:\\\\trnx-trace-default"
message = "Installed."
# No page: the run goes from the splash to the copy, as it is watched.
[pages]
show = []
TOML
"$trnx" build "$work/package.toml" --stub "$stub" --engine "$engine" -q -o "$work/setup.exe"

frame=$work/frame.png
# A run whose installation ends before a screenshot catches the panel
# (a quick machine, a slow screenshot) shows nothing either way: it is
# run again, up to three tries a run, and at least one run must be judged.
judged_runs=0
for run in $(seq 1 $((runs * 3))); do
    [ "$judged_runs" -lt "$runs" ] || break
    "$root/scripts/wine-run" "$work/setup.exe" "/D=C:\\trnx-trace-$run" &
    pid=$!
    # 1. The splash, seen by its mark: where it stands.
    x=; limit=$(($(now) + stage_limit))
    while [ -z "$x" ] && [ "$(now)" -lt "$limit" ] && kill -0 "$pid" 2>/dev/null; do
        grab "$frame" || continue
        m=$(where "$frame" "$mark")
        if [ "${m%%+*}" = "${splash_mark%%+*}" ]; then
            x=$(($(echo "$m" | cut -d+ -f2) - mark_dx))
            y=$(($(echo "$m" | cut -d+ -f3) - mark_dy))
        fi
    done
    [ -n "$x" ] || fail "run $run: the splash was not seen"
    # 2. The splash gone and the panel up, until the closing box shows:
    # the last such screenshot is judged.
    judged=; limit=$(($(now) + stage_limit))
    while [ "$(now)" -lt "$limit" ] && kill -0 "$pid" 2>/dev/null; do
        grab "$frame" || continue
        # The closing box, mostly of its face colour in the screen's middle.
        face=$(convert "$frame" -crop 100x40+462+380 +repage png:- | count png:- "$box_face")
        [ "$face" -lt 1500 ] || break
        if [ "$(count "$frame" "$mark")" = 0 ] && [ "$(count "$frame" "$panel")" -gt 1000 ]; then
            mv "$frame" "$work/judged-$run.png"
            judged=$work/judged-$run.png
        fi
    done
    # 3. Answer the box, as a user would, until the package ends.
    for i in $(seq 1 60); do
        kill -0 "$pid" 2>/dev/null || break
        xdotool key --clearmodifiers Return 2>/dev/null || true
        sleep 1
    done
    kill "$pid" 2>/dev/null || true
    set +e
    wait "$pid"
    rc=$?
    set -e
    [ "$rc" = 0 ] || fail "run $run: the installer ended with $rc"
    if [ -z "$judged" ]; then
        echo "splash_leaves_no_trace: run $run: the installation ended before its panel was seen; run again"
        continue
    fi
    judged_runs=$((judged_runs + 1))
    left=$(convert "$judged" -crop "${splash_w}x${splash_h}+$x+$y" +repage png:- | count_black png:-)
    [ "$left" = 0 ] || fail "run $run: $left black pixels where the splash stood at $x,$y ($judged)"
    rm -f "$judged"
    echo "splash_leaves_no_trace: run $run: the gradient where the splash stood at $x,$y"
done
rm -f "$frame"
[ "$judged_runs" -gt 0 ] || fail "no run showed its panel long enough to be judged"
