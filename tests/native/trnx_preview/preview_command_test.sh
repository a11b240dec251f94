#!/bin/sh
# preview_command_test.sh TRNX SOURCE_ROOT
# trnx preview as a user runs it: a description's picture at a given
# screen size, and bad input refused with its reason and place, exit 2,
# no picture written and no file touched.
set -u
trnx=$1
source_root=$(cd "$2" && pwd)
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT INT TERM
cp -r "$source_root/examples/demo" "$work/demo"
cd "$work/demo"

"$trnx" preview package.toml -o "$work/look.png" --screen 640x480 >"$work/out" 2>&1 || fail "preview failed: $(cat "$work/out")"
[ "$(identify -format '%wx%h' "$work/look.png" 2>/dev/null)" = 640x480 ] ||
    fail "the picture is not 640x480: $(identify "$work/look.png" 2>&1)"
# The demo's splash is 360 x 120, centred: 140, 180; the text areas are the
# title's line (8, 6 in the splash, to its right edge, twice the 13 pixels of 10 points
# at 96 per inch high) and the text's box (8 in from the sides, the lower half).
grep -qx "  text area: 148,186 352x26" "$work/out" || fail "no title area at 148,186: $(cat "$work/out")"
grep -qx "  text area: 148,240 344x60" "$work/out" || fail "no text area at 148,240: $(cat "$work/out")"

# A frame of 3 on every side: the client area 634 x 474 at 3, 3, and the
# splash centred by that size on the screen: (634 - 360) / 2 = 137,
# (474 - 120) / 2 = 177.
"$trnx" preview package.toml -o "$work/framed.png" --screen 640x480 --frame 3,3,3,3 >"$work/out" 2>&1 ||
    fail "preview --frame failed: $(cat "$work/out")"
grep -qx "  background: 0,0 640x480, client area 3,3 634x474" "$work/out" ||
    fail "no client area at 3,3 634x474: $(cat "$work/out")"
grep -qx "  splash: 137,177 360x120" "$work/out" || fail "no splash at 137,177: $(cat "$work/out")"
[ "$(convert "$work/framed.png" -format '%[pixel:p{2,240}]' info: 2>/dev/null)" = "srgb(192,192,192)" ] ||
    fail "the frame is not drawn grey at 2,240"
# Shown maximised, the client area 640 x 474 at 3, 3 reaches past the
# right edge: the gradient is painted there, laid out on 474 rows, the
# splash stays where the placed client area put it.
"$trnx" preview package.toml -o "$work/shown.png" --screen 640x480 --frame 3,3,3,3 --shown 3,3,640x474 >"$work/out" 2>&1 ||
    fail "preview --shown failed: $(cat "$work/out")"
grep -qx "  gradient: 3,3 640x474" "$work/out" || fail "no gradient at 3,3 640x474: $(cat "$work/out")"
grep -qx "  splash: 137,177 360x120" "$work/out" || fail "--shown moved the splash: $(cat "$work/out")"
[ "$(convert "$work/shown.png" -format '%[pixel:p{639,240}]' info: 2>/dev/null)" != "srgb(192,192,192)" ] ||
    fail "the gradient is not painted up to the right edge with --shown"

# arguments | what stderr says
while IFS='|' read -r arguments expected; do
    rm -f "$work/bad.png"
    # shellcheck disable=SC2086
    "$trnx" preview $arguments >"$work/out" 2>"$work/err"
    status=$?
    [ "$status" = 2 ] || fail "'$arguments' exits $status, not 2"
    [ "$(cat "$work/err")" = "$expected" ] || fail "'$arguments' says '$(cat "$work/err")', not '$expected'"
    [ ! -e "$work/bad.png" ] || fail "'$arguments' wrote a picture"
done <<CASES
package.toml -o $work/bad.png --screen 640x|trnx: --screen takes WIDTHxHEIGHT, each 1 to 32767 pixels (e.g. 1024x768): 640x
package.toml -o $work/bad.png --screen 0x480|trnx: --screen takes WIDTHxHEIGHT, each 1 to 32767 pixels (e.g. 1024x768): 0x480
package.toml -o $work/bad.png --screen 32768x10|trnx: --screen takes WIDTHxHEIGHT, each 1 to 32767 pixels (e.g. 1024x768): 32768x10
package.toml -o $work/bad.png --frame 3,3,3|trnx: --frame takes LEFT,TOP,RIGHT,BOTTOM, each 0 to 32767 pixels (e.g. 3,3,3,3): 3,3,3
package.toml -o $work/bad.png --frame 3,3,3,3,|trnx: --frame takes LEFT,TOP,RIGHT,BOTTOM, each 0 to 32767 pixels (e.g. 3,3,3,3): 3,3,3,3,
package.toml -o $work/bad.png --frame 3,x,3,3|trnx: --frame takes LEFT,TOP,RIGHT,BOTTOM, each 0 to 32767 pixels (e.g. 3,3,3,3): 3,x,3,3
package.toml -o $work/bad.png --frame 0,0,0,99999|trnx: --frame takes LEFT,TOP,RIGHT,BOTTOM, each 0 to 32767 pixels (e.g. 3,3,3,3): 0,0,0,99999
package.toml -o $work/bad.png --screen 640x480 --frame 320,0,320,0|trnx: --frame leaves no client area on a 640x480 screen: 320,0,320,0
package.toml -o $work/bad.png --shown 3,3,1024|trnx: --shown takes X,Y,WIDTHxHEIGHT: a place of 0 to 32767 and sides of 1 to 32767 pixels (e.g. 3,3,1024x768): 3,3,1024
package.toml -o $work/bad.png --shown 3,3,0x768|trnx: --shown takes X,Y,WIDTHxHEIGHT: a place of 0 to 32767 and sides of 1 to 32767 pixels (e.g. 3,3,1024x768): 3,3,0x768
package.toml -o package.toml|trnx: the picture would replace its own input (name another with -o): package.toml
missing.exe -o $work/bad.png|trnx: cannot open: no such file: missing.exe
CASES
cmp -s package.toml "$source_root/examples/demo/package.toml" || fail "the description was touched"

[ "$failures" = 0 ] && echo "preview: the picture and its refusals as expected"
exit $((failures != 0))
