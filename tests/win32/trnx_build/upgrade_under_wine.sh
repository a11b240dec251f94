#!/bin/sh
# A product's upgrades under Wine, where the plain case is not enough: a
# registration that fails part-way, which must leave the old version's key
# exactly as it was, and an upgrade into another folder than the
# registered one (/D=), which empties the old folder of what the old
# version left as it was.
#
#   upgrade_under_wine.sh TRNX STUB ENGINE WORKDIR
#
# Runs inside scripts/with-wine (WINEPREFIX and DISPLAY set).  Exit
# statuses are those of engine/reference/engine_results.h.
set -e
trnx=$1
stub=$2
engine=$3
work=$4
name=upgrade_under_wine
. "$(dirname "$0")/../common/wine_test.sh"
id=TrnxUpgradeTest
key="HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\$id"
old="$drive_c/trnx-upgrade-a"
new="$drive_c/trnx-upgrade-b"

# The results of engine_results.h.
RESULT_INSTALLED=0
RESULT_ITEM_FAILED=1

rm -rf "$work" "$old" "$new"
mkdir -p "$work/p1/docs" "$work/p2/docs"
printf 'alpha 1\r\n' >"$work/p1/a.txt"
printf 'bravo\r\n' >"$work/p1/b.txt"
printf 'charlie\r\n' >"$work/p1/docs/c.txt"
printf 'echo\r\n' >"$work/p1/docs/e.txt"
printf 'alpha 2\r\n' >"$work/p2/a.txt"
printf 'charlie\r\n' >"$work/p2/docs/c.txt"
printf 'delta\r\n' >"$work/p2/d.txt"

# build NAME VERSION SOURCE [PRODUCT-KEYS]: NAME.exe, a version of the
# product.
build() {
    cat >"$work/$1.toml" <<TOML
[package]
title = "Upgrade Test"
[install]
source = "$3"
[product]
id = "$id"
version = "$2"
${4:-}
TOML
    "$trnx" build "$work/$1.toml" -q -o "$work/$1.exe" --stub "$stub" --engine "$engine"
}
build v1 1.0 p1
# v2 has a publisher and a URL, which v1's key has not.
build v2 2.0 p2 'publisher = "Trnx Team"
url = "https://example.org/upgrade-test"'

registered() { "$run" reg query "$key" /reg:32 2>/dev/null; }
value() { registered | awk -v name="$1" '$1 == name { $1 = ""; $2 = ""; sub(/^  */, ""); print }' | tr -d '\r'; }
files() { (cd "$1" && find . -type f | sort | tr '\n' ' '); }

# --- A registration that fails part-way -------------------------------------
# The engine writes twelve values, then Publisher, then URLInfoAbout: the
# test's limit lets 13 writes through, so v2's key has a new DisplayVersion
# and a Publisher that v1's has not when the URL's write fails.
expect $RESULT_INSTALLED "$work/v1.exe" /S "/D=C:\\trnx-upgrade-a"
key_before=$(registered)
[ -n "$key_before" ] || fail "v1 is not registered"
files_before=$(files "$old")
# Wine starts each program with the environment that the registry's
# HKCU\Environment adds to it (wine-run passes no other).
"$run" reg add 'HKCU\Environment' /v TRNX_TEST_REGISTRATION_WRITES /d 13 /f >/dev/null
set +e
"$run" "$work/v2.exe" /S
rc=$?
set -e
"$run" reg delete 'HKCU\Environment' /v TRNX_TEST_REGISTRATION_WRITES /f >/dev/null
[ "$rc" = $RESULT_ITEM_FAILED ] || fail "failed registration: ended with $rc, not $RESULT_ITEM_FAILED"
[ "$(registered)" = "$key_before" ] || fail "failed registration: the key is now $(registered)"
[ "$(files "$old")" = "$files_before" ] || fail "failed registration: the folder holds $(files "$old")"
step "a registration failed part-way put v1's key back as it was"

# --- An upgrade into another folder ------------------------------------------
printf 'mine\r\n' >"$old/docs/mine.txt"
printf 'bravo, changed\r\n' >"$old/b.txt"
expect $RESULT_INSTALLED "$work/v2.exe" /S "/D=C:\\trnx-upgrade-b"
[ "$(files "$new")" = "./a.txt ./d.txt ./docs/c.txt ./install.log ./uninstall.dat ./uninstall.exe " ] ||
    fail "moved: the new folder holds $(files "$new")"
[ "$(files "$old")" = "./b.txt ./docs/mine.txt " ] || fail "moved: the old folder holds $(files "$old")"
[ "$(ls -A "$old/docs")" = "mine.txt" ] || fail "moved: the old docs folder holds $(ls -A "$old/docs")"
[ "$(value DisplayVersion)" = "2.0" ] || fail "moved: DisplayVersion $(value DisplayVersion)"
[ "$(value InstallLocation)" = 'C:\trnx-upgrade-b' ] || fail "moved: InstallLocation $(value InstallLocation)"
[ "$("$run" uninstaller --list 2>&1 | grep -cF "$id")" = 1 ] || fail "moved: not one registration"
grep -qF "$(printf '# kept in the old folder\tC:\\trnx-upgrade-a\\b.txt')" "$new/install.log" ||
    fail "moved: the log does not name the changed file kept: $(cat "$new/install.log")"
# The old folder gone entirely when nothing of the user's is in it.
expect $RESULT_INSTALLED "$work/v1.exe" /S /ALLOWDOWNGRADE "/D=C:\\trnx-upgrade-a"
[ "$(value InstallLocation)" = 'C:\trnx-upgrade-a' ] || fail "moved back: InstallLocation $(value InstallLocation)"
[ ! -e "$new" ] || fail "moved back: the emptied folder stays: $(files "$new")"
expect $RESULT_INSTALLED 'C:\trnx-upgrade-a\uninstall.exe' /S
rm -rf "$old" "$new"
step "an upgrade into another folder left only the user's files in the old one, one key"
