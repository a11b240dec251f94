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
package.toml -o package.toml|trnx: the picture would replace its own input (name another with -o): package.toml
missing.exe -o $work/bad.png|trnx: cannot open: no such file: missing.exe
CASES
cmp -s package.toml "$source_root/examples/demo/package.toml" || fail "the description was touched"

[ "$failures" = 0 ] && echo "preview: the picture and its refusals as expected"
exit $((failures != 0))
