#!/bin/sh
# trnx preview against the screen: each package of the table below is run
# under Wine on a desktop of its screen size (explorer /desktop=), and once
# its background is shown maximised behind the splash (the splash waits for
# a click), a screenshot of that desktop must equal the preview drawn with
# the frame Wine gives the placed background (--frame) and the client area
# Wine gives it maximised (--shown), in every pixel but the texts (drawn in
# the real font, the preview's stand-in is elsewhere) and what lies outside
# the gradient (the frame, drawn by the system).  The client areas and the
# splash's place the preview reports are checked against values worked out
# by hand: the splash is centred by the placed client area's size.
#
#   preview_under_wine.sh TRNX STUB ENGINE WORKDIR
#
# Runs inside scripts/with-wine (WINEPREFIX and DISPLAY set).  A failed
# case keeps its screenshot, preview and difference in WORKDIR.
set -e
name=preview_under_wine
. "$(dirname "$0")/../common/wine_test.sh"
trnx=$1
stub=$2
engine=$3
work=$4
pid=
trap '[ -z "$pid" ] || kill "$pid" 2>/dev/null || true' EXIT
now() { date +%s; }
# How long each stage may take under emulation on a busy machine; every
# wait ends by what the screen shows, or this limit.
stage_limit=300

# The number of pixels of exactly the colour $2 in picture $1.
count() {
    convert "$1" -fill black +opaque "$2" -fill white -opaque "$2" \
        -format '%[fx:round(mean*w*h)]' info: 2>/dev/null || echo 0
}

rm -rf "$work"
mkdir -p "$work/payload"
printf 'read me\r\n' >"$work/payload/readme.txt"
# A splash that no shift hides: each edge its own colour, a dark square
# off the centre and a one-pixel dot beside it.
mark="srgb(255,220,0)"
convert -size 200x120 'xc:rgb(30,160,60)' \
    -fill "$mark" -draw 'rectangle 0,0 199,3' \
    -fill 'rgb(200,40,40)' -draw 'rectangle 0,116 199,119' \
    -fill 'rgb(250,0,250)' -draw 'rectangle 0,0 3,119' \
    -fill 'rgb(0,250,250)' -draw 'rectangle 196,0 199,119' \
    -fill 'rgb(20,20,20)' -draw 'rectangle 130,20 150,41' \
    -fill 'rgb(255,255,255)' -draw 'point 153,30' \
    "$work/splash.png"
# The yellow top edge, less the corners the side edges paint over.
mark_pixels=768

case_number=0
# case | screen | placement | framed | gradient start | change | Wine's frame | Wine's maximised client area |
# client area as placed | splash
while IFS='|' read -r label screen placement framed start change frame shown client splash; do
    case_number=$((case_number + 1))
    dir=$work/$case_number
    mkdir -p "$dir"
    cat >"$dir/package.toml" <<TOML
[package]
title = "Look"
text = "Click to go on."
splash = "$work/splash.png"
[window]
placement = "$placement"
framed = $framed
gradient_start = [$start]
gradient_change = [$change]
[install]
source = "$work/payload"
target = "C:\\\\trnx-preview-$case_number"
splash_wait = true
[pages]
show = []
TOML
    "$trnx" build "$dir/package.toml" --stub "$stub" --engine "$engine" -q -o "$dir/setup.exe" </dev/null
    "$trnx" preview "$dir/setup.exe" -o "$dir/preview.png" --screen "$screen" --frame "$frame" --shown "$shown" >"$dir/preview.txt" </dev/null ||
        fail "$label: trnx preview failed: $(cat "$dir/preview.txt")"
    grep -qx "  background: 0,0 $screen, client area $client" "$dir/preview.txt" ||
        fail "$label: the preview's client area is not $client: $(cat "$dir/preview.txt")"
    grep -qx "  gradient: ${shown%,*} ${shown##*,}" "$dir/preview.txt" ||
        fail "$label: the preview's gradient is not at $shown: $(cat "$dir/preview.txt")"
    grep -qx "  splash: $splash" "$dir/preview.txt" ||
        fail "$label: the preview's splash is not at $splash: $(cat "$dir/preview.txt")"

    # The package on a desktop of its own, of the screen's size.
    xdotool mousemove 0 0
    "$run" explorer.exe "/desktop=trnx-preview-$case_number,$screen" "Z:$(echo "$dir/setup.exe" | tr / '\\')" </dev/null &
    pid=$!
    # The background shown (captioned "Look Setup") with the splash whole
    # in front of it, then screenshots until two in a row agree: the
    # screen has settled.
    limit=$(($(now) + stage_limit))
    desktop=
    while [ -z "$desktop" ] && [ "$(now)" -lt "$limit" ]; do
        desktop=$(xdotool search --name "^trnx-preview-$case_number - Wine Desktop\$" 2>/dev/null | head -n 1)
        [ -n "$desktop" ] || sleep 0.3
    done
    [ -n "$desktop" ] || fail "$label: the desktop of $screen never showed"
    xdotool windowraise "$desktop"
    seen=
    while [ -z "$seen" ] && [ "$(now)" -lt "$limit" ]; do
        if [ -n "$(xdotool search --onlyvisible --name '^Look Setup$' 2>/dev/null)" ] &&
            import -display "$DISPLAY" -window "$desktop" "$dir/screen.png" 2>/dev/null &&
            [ "$(count "$dir/screen.png" "$mark")" = "$mark_pixels" ]; then
            seen=1
        else
            sleep 0.3
        fi
    done
    [ -n "$seen" ] || fail "$label: the background and the splash never showed ($dir/screen.png)"
    settled=
    while [ -z "$settled" ] && [ "$(now)" -lt "$limit" ]; do
        sleep 0.5
        cp "$dir/screen.png" "$dir/before.png"
        import -display "$DISPLAY" -window "$desktop" "$dir/screen.png" 2>/dev/null || continue
        [ "$(compare -metric AE "$dir/before.png" "$dir/screen.png" null: 2>&1)" != 0 ] || settled=1
    done
    [ -n "$settled" ] || fail "$label: the screen never settled ($dir/screen.png)"
    [ "$(identify -format '%wx%h' "$dir/screen.png")" = "$screen" ] ||
        fail "$label: the screenshot is $(identify -format '%wx%h' "$dir/screen.png"), not $screen"

    # Left out of both pictures: what lies outside the gradient (the frame,
    # drawn by the system), and the texts' areas, as the preview names them.
    width=${screen%x*}
    height=${screen#*x}
    gx=${shown%%,*}
    gy=${shown#*,}
    gy=${gy%%,*}
    gs=${shown##*,}
    right=$((gx + ${gs%x*}))
    bottom=$((gy + ${gs#*x}))
    # Each left-out rectangle a word x0,y0,x1,y1, laid over both pictures
    # as a patch of one colour.
    rects=
    [ "$gy" = 0 ] || rects="$rects 0,0,$((width - 1)),$((gy - 1))"
    [ "$gx" = 0 ] || rects="$rects 0,0,$((gx - 1)),$((height - 1))"
    [ "$right" -ge "$width" ] || rects="$rects $right,0,$((width - 1)),$((height - 1))"
    [ "$bottom" -ge "$height" ] || rects="$rects 0,$bottom,$((width - 1)),$((height - 1))"
    areas=$(sed -n 's/^  text area: //p' "$dir/preview.txt")
    [ -n "$areas" ] || fail "$label: the preview names no text area"
    for area in $(echo "$areas" | tr ' ' '@'); do
        at=${area%@*}
        size=${area#*@}
        x=${at%,*}
        y=${at#*,}
        rects="$rects $x,$y,$((x + ${size%x*} - 1)),$((y + ${size#*x} - 1))"
    done
    for picture in screen preview; do
        set -- "$dir/$picture.png"
        for r in $rects; do
            x0=$(echo "$r" | cut -d, -f1)
            y0=$(echo "$r" | cut -d, -f2)
            patch="$(($(echo "$r" | cut -d, -f3) - x0 + 1))x$(($(echo "$r" | cut -d, -f4) - y0 + 1))"
            set -- "$@" "(" -size "$patch" "xc:rgb(255,0,128)" ")" -geometry "+$x0+$y0" -composite
        done
        convert "$@" "$dir/$picture-judged.png"
    done
    differing=$(compare -metric AE "$dir/screen-judged.png" "$dir/preview-judged.png" "$dir/difference.png" 2>&1) || true
    [ "$differing" = 0 ] ||
        fail "$label: $differing pixels differ outside the texts and the frame ($dir/screen.png, $dir/preview.png, $dir/difference.png)"

    # A click lets the installation go on to its end.
    xdotool mousemove $((width / 2)) $((height / 2)) click 1
    limit=$(($(now) + stage_limit))
    while kill -0 "$pid" 2>/dev/null && [ "$(now)" -lt "$limit" ]; do sleep 0.3; done
    kill "$pid" 2>/dev/null || true
    wait "$pid" || true
    pid=
    rm -rf "$drive_c/trnx-preview-$case_number"
    rm -f "$dir/before.png" "$dir"/*-judged.png "$dir/difference.png"
    step "$label: the screen equals the preview outside the texts and the frame"
done <<CASES
1024x768, caption-less, blue to black|1024x768|full-screen|false|0, 0, 255|0, 0, -255|3,3,3,3|3,3,1024x768|3,3 1018x762|409,321 200x120
1024x768, framed, orange to violet|1024x768|maximised|true|255, 128, 0|-155, -128, 255|4,30,4,4|4,30,1024x742|4,30 1016x734|408,307 200x120
800x600, caption-less, orange to violet|800x600|maximised|false|255, 128, 0|-155, -128, 255|3,3,3,3|3,3,800x600|3,3 794x594|297,237 200x120
800x600, framed, blue to black|800x600|full-screen|true|0, 0, 255|0, 0, -255|4,30,4,4|4,30,800x574|4,30 792x566|296,223 200x120
CASES
