#!/bin/sh
# Shortcuts under Wine, as the user finds them: a product with a Start-menu
# shortcut and a desktop shortcut, installed machine-wide and per user;
# each resolved by the shell's own object (link_probe) to its installed
# target with the fields the description gave; gone after the uninstaller,
# with the Start-menu folder made for them, but for one the user changed;
# gone after a failed
# installation, while a user's own .lnk of the same name survives it; an
# upgrade that drops a shortcut removes it and replaces the one it keeps.
#
#   shortcuts_under_wine.sh TRNX STUB ENGINE LINK_PROBE WORKDIR
#
# Runs inside scripts/with-wine (WINEPREFIX and DISPLAY set).  Exit
# statuses are those of engine/reference/engine_results.h.
set -e
trnx=$1
stub=$2
engine=$3
probe=$4
work=$5
name=shortcuts_under_wine
. "$(dirname "$0")/../common/wine_test.sh"
# Wine's menu builder turns every link saved in the Start menu into a menu
# entry of the host's desktop: not wanted in a test.
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=};winemenubuilder.exe=d"

RESULT_INSTALLED=0
RESULT_ITEM_FAILED=1
RESULT_CHANGED_FILES_KEPT=6

target_dir="$drive_c/trnx-shortcuts"
rm -rf "$work" "$target_dir"
mkdir -p "$work/p1/bin" "$work/p2/bin"
printf 'read me\r\n' >"$work/p1/readme.txt"
printf 'MZ demo 1' >"$work/p1/bin/demo.exe"
printf 'read me 2\r\n' >"$work/p2/readme.txt"
printf 'MZ demo 2' >"$work/p2/bin/demo.exe"

# build NAME VERSION SOURCE SCOPE SHORTCUTS: NAME.exe, a version of the
# product with the [[shortcut]] tables SHORTCUTS.
build() {
    cat >"$work/$1.toml" <<TOML
[package]
title = "Shortcut Test"
[install]
source = "$3"
scope = "$4"
[product]
id = "TrnxShortcutTest$4"
version = "$2"
$5
TOML
    "$trnx" build "$work/$1.toml" -q -o "$work/$1.exe" --stub "$stub" --engine "$engine"
}
read_me='[[shortcut]]
name = "Trnx Shortcut Test/Read me"
target = "readme.txt"'
demo='[[shortcut]]
name = "Trnx Shortcut Demo"
location = "desktop"
target = "bin/demo.exe"
arguments = "--open \"a b\""
working_folder = "bin"
icon = "bin/demo.exe"
icon_index = 1
description = "Starts the demo"'
read_me_2='[[shortcut]]
name = "Trnx Shortcut Test/Read me"
target = "readme.txt"
description = "Read me, version 2"'

# The folders shortcuts go to, as Windows paths, from the shell.
folders=$("$run" "$probe" --folders) || fail "link_probe --folders failed"
folder() { printf '%s\n' "$folders" | tr -d '\r' | awk -F '\t' -v name="$1" '$1 == name { print $2 }'; }
# A Windows path C:\... in the prefix as seen from here.
host() { printf '%s' "$1" | sed -e 's|^[Cc]:\\|'"$drive_c"'/|' -e 's|\\|/|g'; }
# present PATH / absent PATH: by the system's own look.
present() { "$run" "$probe" --exists "$1" >/dev/null 2>&1; }
# fields LINK: what the shell reads from the link, tab-separated lines.
fields() { "$run" "$probe" "$1" | tr -d '\r'; }

# check_installed SCOPE FOLDER: both shortcuts of v1 resolve to FOLDER's
# files with the description's fields.
check_installed() {
    start=$(folder "$1 start-menu")
    desk=$(folder "$1 desktop")
    [ -n "$start" ] && [ -n "$desk" ] || fail "$1: the shortcut folders are not known: $folders"
    got=$(fields "$start\\Trnx Shortcut Test\\Read me.lnk") || fail "$1: the Start-menu shortcut cannot be read"
    want=$(printf 'target\t%s\\readme.txt\narguments\t\nworking folder\t%s\nicon\t,0\ndescription\t' "$2" "$2")
    [ "$got" = "$want" ] || fail "$1: the Start-menu shortcut reads
$got
not
$want"
    got=$(fields "$desk\\Trnx Shortcut Demo.lnk") || fail "$1: the desktop shortcut cannot be read"
    want=$(printf 'target\t%s\\bin\\demo.exe\narguments\t--open "a b"\nworking folder\t%s\\bin\nicon\t%s\\bin\\demo.exe,1\ndescription\tStarts the demo' "$2" "$2" "$2")
    [ "$got" = "$want" ] || fail "$1: the desktop shortcut reads
$got
not
$want"
}
# check_gone SCOPE: no shortcut of the product, and no Start-menu folder
# made for them.
check_gone() {
    start=$(folder "$1 start-menu")
    desk=$(folder "$1 desktop")
    present "$start\\Trnx Shortcut Test\\Read me.lnk" && fail "$1 $2: the Start-menu shortcut stays"
    present "$desk\\Trnx Shortcut Demo.lnk" && fail "$1 $2: the desktop shortcut stays"
    present "$start\\Trnx Shortcut Test" && fail "$1 $2: the Start-menu folder made for it stays"
    present "$start" || fail "$1 $2: the Start menu's own folder was removed"
    return 0
}

for scope in machine user; do
    build "$scope-v1" 1.0 p1 $scope "$read_me
$demo"
    build "$scope-v2" 2.0 p2 $scope "$read_me_2"
    start=$(folder "$scope start-menu")
    target_win='C:\trnx-shortcuts'

    # --- Installed, resolved, recorded; removed by the uninstaller ---------
    expect $RESULT_INSTALLED "$work/$scope-v1.exe" /S "/D=$target_win"
    check_installed $scope "$target_win"
    grep -qx "shortcut $scope start-menu [0-9]* [0-9A-F]* Trnx Shortcut Test.Read me." "$target_dir/uninstall.dat" ||
        fail "$scope: the record does not name the Start-menu shortcut: $(cat "$target_dir/uninstall.dat")"
    grep -qx "shortcut-folder $scope start-menu Trnx Shortcut Test." "$target_dir/uninstall.dat" ||
        fail "$scope: the record does not name the Start-menu folder made"
    expect $RESULT_INSTALLED "$target_win\\uninstall.exe" /S
    gone "$target_dir" || fail "$scope: removed: the target folder stays: $(ls -A "$target_dir")"
    check_gone $scope "after the uninstaller"
    step "$scope: both shortcuts resolve to the installed files; the uninstaller removed them and their folder"

    # --- Upgrade: the kept shortcut replaced, the dropped one removed ------
    expect $RESULT_INSTALLED "$work/$scope-v1.exe" /S "/D=$target_win"
    expect $RESULT_INSTALLED "$work/$scope-v2.exe" /S
    got=$(fields "$start\\Trnx Shortcut Test\\Read me.lnk") || fail "$scope: upgraded: the shortcut cannot be read"
    printf '%s\n' "$got" | grep -qx 'description	Read me, version 2' || fail "$scope: upgraded: the shortcut reads $got"
    present "$(folder "$scope desktop")\\Trnx Shortcut Demo.lnk" && fail "$scope: upgraded: the dropped shortcut stays"
    expect $RESULT_INSTALLED "$target_win\\uninstall.exe" /S
    gone "$target_dir" || fail "$scope: upgraded and removed: the target folder stays"
    check_gone $scope "upgraded and removed"
    step "$scope: an upgrade replaced the shortcut it keeps and removed the one it dropped"

    # --- A failed installation takes its shortcuts back ----------------------
    # A folder where the log goes fails the run after the shortcuts are made.
    mkdir -p "$target_dir/install.log"
    expect $RESULT_ITEM_FAILED "$work/$scope-v1.exe" /S "/D=$target_win"
    check_gone $scope "after a failed installation"
    [ "$(ls -A "$target_dir")" = install.log ] || fail "$scope: failed: the target holds $(ls -A "$target_dir")"
    step "$scope: a failed installation left no shortcut and no folder for one"

    # --- A user's own .lnk of the same name survives a failed run ------------
    mine=$(host "$start")/Trnx\ Shortcut\ Test
    if [ -d "$(host "$start")" ]; then
        mkdir -p "$mine"
        printf 'mine' >"$mine/Read me.lnk"
        expect $RESULT_ITEM_FAILED "$work/$scope-v1.exe" /S "/D=$target_win"
        [ "$(cat "$mine/Read me.lnk")" = mine ] || fail "$scope: the user's own Read me.lnk was not put back"
        present "$(folder "$scope desktop")\\Trnx Shortcut Demo.lnk" && fail "$scope: failed: the desktop shortcut stays"
        rm -rf "$mine"
        step "$scope: a user's own shortcut of the same name survived a failed run"
    else
        fail "$scope: the Start-menu folder $start is not at $(host "$start")"
    fi
    rm -rf "$target_dir"
done

# --- A shortcut the user changed stays through the uninstaller --------------
expect $RESULT_INSTALLED "$work/machine-v1.exe" /S "/D=C:\\trnx-shortcuts"
desk=$(host "$(folder "machine desktop")")
[ -f "$desk/Trnx Shortcut Demo.lnk" ] || fail "changed: the desktop shortcut is not at $desk"
printf 'changed' >"$desk/Trnx Shortcut Demo.lnk"
expect $RESULT_CHANGED_FILES_KEPT 'C:\trnx-shortcuts\uninstall.exe' /S
[ "$(cat "$desk/Trnx Shortcut Demo.lnk")" = changed ] || fail "changed: the user's changed shortcut was removed"
present "$(folder "machine start-menu")\\Trnx Shortcut Test\\Read me.lnk" && fail "changed: the Start-menu shortcut stays"
rm -f "$desk/Trnx Shortcut Demo.lnk"
rm -rf "$target_dir"
step "a shortcut the user changed stayed through the uninstaller, whose status says so"
