#!/bin/sh
# The installer's pages under Wine, driven by the keyboard as a person
# drives them and judged by the windows' names, screenshots and the files:
#
#   1. a licence declined: Esc, confirmed, ends the run with 10
#      (RESULT_DECLINED) and nothing installed;
#   2. a licence accepted (Alt+A, Enter); on the folder page Browse opened
#      (Alt+B: the shell's picker is found by its name) and closed (Esc), a
#      folder that is no full path refused on the page (its warning line
#      seen), then a folder typed and installed into; the final page's
#      Finish starts the program (started_marker writes started.txt);
#   3. Cancel during the copy (the engine's test pause between files, set
#      in HKCU\Environment, keeps the copy running): confirmed, the run
#      ends with 2 (RESULT_CANCELLED), the user's file that the copy had
#      replaced is back and nothing else stays;
#   4. /S shows no page and installs.
#
#   pages_under_wine.sh TRNX STUB ENGINE MARKER WORKDIR
#
# With PAGES_SCREENSHOTS naming a folder, a picture of each page goes there
# (640 by 480, the screen's middle: scripts/page-screenshots).  Runs inside
# scripts/with-wine (WINEPREFIX and DISPLAY set).
set -e
name=pages_under_wine
. "$(dirname "$0")/../common/wine_test.sh"
trnx=$1
stub=$2
engine=$3
marker=$4
work=$5
pid=
trap '[ -z "$pid" ] || kill "$pid" 2>/dev/null || true' EXIT
now() { date +%s; }
# How long each stage may take under emulation on a busy machine; every
# wait ends by what the screen shows, the process's end, or this limit.
stage_limit=300
panel="srgb(12,18,54)"
warning="srgb(255,150,120)"

grab() { import -display "$DISPLAY" -window root "$1" 2>/dev/null; }
# The number of pixels of exactly the colour $2 in picture $1.
count() {
    convert "$1" -fill black +opaque "$2" -fill white -opaque "$2" \
        -format '%[fx:round(mean*w*h)]' info: 2>/dev/null || echo 0
}
# The id of the visible window named exactly $1, waiting for it.
wait_window() {
    limit=$(($(now) + stage_limit))
    while [ "$(now)" -lt "$limit" ]; do
        id=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -n 1)
        if [ -n "$id" ]; then
            echo "$id"
            return 0
        fi
        kill -0 "$pid" 2>/dev/null || return 1
        sleep 0.3
    done
    return 1
}
# Waits until no visible window is named $1.
wait_gone() {
    limit=$(($(now) + stage_limit))
    while [ "$(now)" -lt "$limit" ]; do
        [ -n "$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null)" ] || return 0
        sleep 0.3
    done
    return 1
}
# Gives window $1 the keyboard and presses the keys that follow.
keys() {
    window=$1
    shift
    : "$window"
    xdotool key --clearmodifiers "$@"
}
# Waits until a screenshot holds at least $2 pixels of colour $1; $3 names
# the step for the failure.  The last screenshot stays in $work/screen.png.
wait_pixels() {
    limit=$(($(now) + stage_limit))
    while [ "$(now)" -lt "$limit" ]; do
        if grab "$work/screen.png" && [ "$(count "$work/screen.png" "$1")" -ge "$2" ]; then return 0; fi
        sleep 0.3
    done
    fail "$3: the screen never showed $2 pixels of $1 ($work/screen.png)"
}
# Keeps the last screenshot as the page's picture $1, when asked to.
picture() {
    [ -n "$PAGES_SCREENSHOTS" ] || return 0
    mkdir -p "$PAGES_SCREENSHOTS"
    convert "$work/screen.png" -crop 640x480+192+144 +repage -strip "$PAGES_SCREENSHOTS/$1"
}
# Waits for the installer's end and checks its status.
ends_with() {
    set +e
    wait "$pid"
    rc=$?
    set -e
    pid=
    [ "$rc" = "$1" ] || fail "$2: the installer ended with $rc, not $1"
}

rm -rf "$work"
mkdir -p "$work/payload/bin" "$work/payload/docs"
printf 'read me\r\n' >"$work/payload/readme.txt"
cp "$marker" "$work/payload/bin/app.exe"
for i in 1 2 3 4 5 6; do head -c 200000 /dev/urandom >"$work/payload/docs/part$i.bin"; done
printf 'Terms of use of Pages Test\n\nYou may use it.\n' >"$work/LICENSE.txt"
cat >"$work/package.toml" <<TOML
[package]
title = "Pages Test"
[install]
source = "payload"
target = "C:\\\\trnx-pages-default"
[pages]
licence = "LICENSE.txt"
run = "bin/app.exe"
TOML
"$trnx" build "$work/package.toml" --stub "$stub" --engine "$engine" -q -o "$work/setup.exe"
rm -rf "$drive_c/trnx-pages-default" "$drive_c/trnx-pages-typed" "$drive_c/trnx-pages-cancel" "$drive_c/trnx-pages-silent"

# 1. The licence declined.
"$run" "$work/setup.exe" &
pid=$!
page=$(wait_window "Pages Test Setup - Licence agreement") || fail "1: the licence page never showed"
wait_pixels "$panel" 60000 "1: the licence page"
picture page-licence.png
keys "$page" alt+n Return Escape
box=$(wait_window "Pages Test") || fail "1: Esc asked nothing"
keys "$box" Return
ends_with 10 "1: the licence declined"
[ ! -e "$drive_c/trnx-pages-default" ] || fail "1: the declined run left $drive_c/trnx-pages-default"
step "1: declined: status 10, nothing installed"

# 2. Accepted, Browse, a refused folder, a typed one, the program started.
"$run" "$work/setup.exe" &
pid=$!
page=$(wait_window "Pages Test Setup - Licence agreement") || fail "2: the licence page never showed"
keys "$page" alt+a Return
page=$(wait_window "Pages Test Setup - Installation folder") || fail "2: accepted, the folder page never showed"
wait_pixels "$panel" 60000 "2: the folder page"
picture page-folder.png
keys "$page" alt+b
picker=$(wait_window "Browse for Folder") || fail "2: Browse opened no folder picker"
keys "$picker" Escape
wait_gone "Browse for Folder" || fail "2: Esc did not close the folder picker"
xdotool type --delay 20 'not\a\full\path'
keys "$page" Return
wait_pixels "$warning" 20 "2: the folder that is no full path"
xdotool type --delay 20 'C:\trnx-pages-typed'
keys "$page" Return
page=$(wait_window "Pages Test Setup - Installation complete") || fail "2: the final page never showed"
wait_pixels "$panel" 60000 "2: the final page"
picture page-finish.png
keys "$page" Return
ends_with 0 "2: the installation"
for f in readme.txt bin/app.exe docs/part6.bin install.log; do
    [ -f "$drive_c/trnx-pages-typed/$f" ] || fail "2: $f is not in the typed folder"
done
cmp "$work/payload/docs/part3.bin" "$drive_c/trnx-pages-typed/docs/part3.bin" || fail "2: part3.bin differs"
[ ! -e "$drive_c/trnx-pages-default" ] || fail "2: the default folder was used"
limit=$(($(now) + stage_limit))
while [ ! -f "$drive_c/trnx-pages-typed/bin/started.txt" ] && [ "$(now)" -lt "$limit" ]; do sleep 0.3; done
[ -f "$drive_c/trnx-pages-typed/bin/started.txt" ] || fail "2: Finish did not start bin\\app.exe"
grep -q 'trnx-pages-typed' "$drive_c/trnx-pages-typed/bin/started.txt" ||
    fail "2: the program did not start in its folder: $(cat "$drive_c/trnx-pages-typed/bin/started.txt")"
step "2: accepted, Browse opened and closed, a relative folder refused, installed where typed, program started"

# 3. Cancel during the copy: a user's readme.txt is replaced, then back.
cat >"$work/package.toml" <<TOML
[package]
title = "Pages Cancel"
[install]
source = "payload"
target = "C:\\\\trnx-pages-cancel"
[pages]
show = []
TOML
"$trnx" build "$work/package.toml" --stub "$stub" --engine "$engine" -q -o "$work/cancel.exe"
mkdir -p "$drive_c/trnx-pages-cancel"
printf "the user's own" >"$drive_c/trnx-pages-cancel/readme.txt"
"$run" reg add 'HKCU\Environment' /v TRNX_TEST_ITEM_PAUSE_MS /d 3000 /f >/dev/null
"$run" "$work/cancel.exe" &
pid=$!
main=$(wait_window "Pages Cancel Setup") || fail "3: the installer never showed"
wait_pixels "$panel" 30000 "3: the progress panel"
# The bar's yellow: the first file is in, the copy runs.
wait_pixels "srgb(255,204,0)" 100 "3: the progress bar"
picture page-progress.png
keys "$main" Escape
box=$(wait_window "Pages Cancel") || fail "3: Cancel asked nothing"
keys "$box" Return
ends_with 2 "3: the cancelled run"
"$run" reg delete 'HKCU\Environment' /v TRNX_TEST_ITEM_PAUSE_MS /f >/dev/null
[ "$(cat "$drive_c/trnx-pages-cancel/readme.txt")" = "the user's own" ] || fail "3: the user's readme.txt is not back"
left=$(cd "$drive_c/trnx-pages-cancel" && find . -mindepth 1 | sort | tr '\n' ' ')
[ "$left" = "./readme.txt " ] || fail "3: the cancelled run left $left"
step "3: cancelled during the copy: status 2, the user's file back, nothing else"

# 4. /S: no page, installed.
expect 0 "$work/setup.exe" /S "/D=C:\\trnx-pages-silent"
[ -f "$drive_c/trnx-pages-silent/bin/app.exe" ] || fail "4: /S installed nothing"
[ ! -e "$drive_c/trnx-pages-silent/bin/started.txt" ] || fail "4: /S started the program"
step "4: /S installs with no page"
rm -rf "$drive_c/trnx-pages-typed" "$drive_c/trnx-pages-cancel" "$drive_c/trnx-pages-silent"
