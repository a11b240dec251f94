#!/bin/sh
# A product's installation, upgrade and removal under Wine, as a user and
# the system's list of installed programs see them: the registration (reg
# query, `uninstaller --list`), the uninstaller run silently and as the
# list starts it (`uninstaller --remove`), the user's files kept through an
# upgrade and a removal, a downgrade refused, and a failed installation or
# upgrade that leaves the system as it was.
#
#   uninstall_under_wine.sh TRNX STUB ENGINE WORKDIR
#
# Runs inside scripts/with-wine (WINEPREFIX and DISPLAY set).  Exit
# statuses are those of engine/reference/engine_results.h.
set -e
trnx=$1
stub=$2
engine=$3
work=$4
name=uninstall_under_wine
. "$(dirname "$0")/../common/wine_test.sh"
id=TrnxUninstallTest
key="HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\$id"
user_key="HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\$id"
target="$drive_c/trnx-uninstall"

# The results of engine_results.h.
RESULT_INSTALLED=0
RESULT_ITEM_FAILED=1
RESULT_CANCELLED=2
RESULT_DOWNGRADE_REFUSED=5
RESULT_CHANGED_FILES_KEPT=6
RESULT_UNINSTALL_FAILED=7

rm -rf "$work" "$target"
mkdir -p "$work/p1/docs" "$work/p1/logs/old" "$work/p2/docs" "$work/p3"
printf 'alpha 1\r\n' >"$work/p1/a.txt"
printf 'bravo\r\n' >"$work/p1/b.txt"
printf 'charlie\r\n' >"$work/p1/docs/c.txt"
printf 'alpha 2\r\n' >"$work/p2/a.txt"
printf 'charlie\r\n' >"$work/p2/docs/c.txt"
printf 'delta\r\n' >"$work/p2/d.txt"
printf 'alpha 3\r\n' >"$work/p3/a.txt"
head -c 200000 /dev/urandom >"$work/p3/z.bin"

# build NAME VERSION SOURCE [PACKAGE-KEYS]: NAME.exe, a version of the
# product.
build() {
    cat >"$work/$1.toml" <<TOML
[package]
title = "Uninstall Test"
${4:-}
[install]
source = "$3"
[product]
id = "$id"
version = "$2"
publisher = "Trnx Team"
url = "https://example.org/uninstall-test"
TOML
    "$trnx" build "$work/$1.toml" -q -o "$work/$1.exe" --stub "$stub" --engine "$engine"
}
build v1 1.0 p1
build v2 2.0 p2
build v3 3.0 p3
build v1-zip 1.0 p1 'framing = "zip"
check_size = true'
# v3 damaged in its last item: the last byte is its CRC-32 trailer.
cp "$work/v3.exe" "$work/v3-damaged.exe"
python3 - "$work/v3-damaged.exe" <<'PY'
import sys
with open(sys.argv[1], 'r+b') as f:
    f.seek(-1, 2)
    b = f.read(1)
    f.seek(-1, 2)
    f.write(bytes([b[0] ^ 0xFF]))
PY

registered() { "$run" reg query "$key" /reg:32 2>/dev/null; }
value() { registered | awk -v name="$1" '$1 == name { $1 = ""; $2 = ""; sub(/^  */, ""); print }' | tr -d '\r'; }
temp_listing() { ls -A "$temp" | sort; }
same() { [ "$(cat "$1")" = "$(printf "$2")" ] || fail "$1 holds $(cat "$1"), not $2"; }

# --- 1. Install; the registration as the system's list sees it; removal ----
expect $RESULT_INSTALLED "$work/v1.exe" /S "/D=C:\\trnx-uninstall"
for f in a.txt b.txt docs/c.txt install.log uninstall.exe uninstall.dat; do
    [ -f "$target/$f" ] || fail "v1: $f is not installed"
done
[ -d "$target/logs/old" ] || fail "v1: the empty folder logs/old is not made"
temp=$(for d in "$drive_c"/users/*/AppData/Local/Temp "$drive_c"/users/*/Temp; do [ -d "$d" ] && echo "$d"; done | head -n 1)
[ -n "$temp" ] || fail "the Wine user's temporary folder is not found"
"$run" uninstaller --list 2>&1 | tr -d '\r' | grep -qxF "$id|||Uninstall Test" || fail "uninstaller --list does not show the product"
[ "$(value DisplayName)" = "Uninstall Test" ] || fail "DisplayName: $(value DisplayName)"
[ "$(value DisplayVersion)" = "1.0" ] || fail "DisplayVersion: $(value DisplayVersion)"
[ "$(value Publisher)" = "Trnx Team" ] || fail "Publisher: $(value Publisher)"
[ "$(value URLInfoAbout)" = "https://example.org/uninstall-test" ] || fail "URLInfoAbout: $(value URLInfoAbout)"
[ "$(value InstallLocation)" = 'C:\trnx-uninstall' ] || fail "InstallLocation: $(value InstallLocation)"
[ "$(value UninstallString)" = '"C:\trnx-uninstall\uninstall.exe"' ] || fail "UninstallString: $(value UninstallString)"
[ "$(value QuietUninstallString)" = '"C:\trnx-uninstall\uninstall.exe" /S' ] ||
    fail "QuietUninstallString: $(value QuietUninstallString)"
[ "$(value DisplayIcon)" = 'C:\trnx-uninstall\uninstall.exe' ] || fail "DisplayIcon: $(value DisplayIcon)"
[ "$(value NoModify)" = 0x1 ] && [ "$(value NoRepair)" = 0x1 ] || fail "NoModify and NoRepair are not 1"
[ "$(value VersionMajor)" = 0x1 ] && [ "$(value VersionMinor)" = 0x0 ] || fail "VersionMajor and VersionMinor"
value InstallDate | grep -qxE '20[0-9]{6}' || fail "InstallDate: $(value InstallDate)"
value EstimatedSize | grep -qxE '0x[0-9a-f]+' || fail "EstimatedSize: $(value EstimatedSize)"
"$run" reg query "$user_key" >/dev/null 2>&1 && fail "registered for the user too"
"$trnx" info "$target/uninstall.exe" | grep -qxF "product           $id, version 1.0 (its uninstaller)" ||
    fail "trnx info does not read the uninstaller as the product's"
"$trnx" test -q "$target/uninstall.exe" || fail "trnx test refuses the uninstaller"
grep -qF "registered in	HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\$id" "$target/install.log" ||
    fail "the log does not say where the product is registered"
before=$(temp_listing)
expect $RESULT_INSTALLED 'C:\trnx-uninstall\uninstall.exe' /S
gone "$target" || fail "removed: the target folder stays: $(ls -A "$target")"
registered >/dev/null && fail "removed: the key stays"
"$run" uninstaller --list 2>&1 | grep -qF "$id" && fail "removed: uninstaller --list still shows the product"
# The copy's own file goes when the copy has ended.
i=0
while [ "$(temp_listing)" != "$before" ] && [ $i -lt 600 ]; do
    sleep 0.1
    i=$((i + 1))
done
[ "$(temp_listing)" = "$before" ] || fail "removed: the temporary folder keeps $(temp_listing)"
step "installed, registered, removed without a trace"

# --- 1b. The uninstaller of a package in ZIP framing that checks its size --
expect $RESULT_INSTALLED "$work/v1-zip.exe" /S "/D=C:\\trnx-uninstall"
"$trnx" test -q "$target/uninstall.exe" || fail "zip: trnx test refuses the uninstaller"
expect $RESULT_INSTALLED 'C:\trnx-uninstall\uninstall.exe' /S
gone "$target" || fail "zip: the target folder stays: $(ls -A "$target")"
registered >/dev/null && fail "zip: the key stays"
step "the uninstaller of a ZIP-framed package that checks its size removed it"

# --- 2. The user's files: one added, one changed ---------------------------
expect $RESULT_INSTALLED "$work/v1.exe" /S "/D=C:\\trnx-uninstall"
printf 'mine\r\n' >"$target/docs/mine.txt"
printf 'bravo, changed\r\n' >"$target/b.txt"
expect $RESULT_CHANGED_FILES_KEPT 'C:\trnx-uninstall\uninstall.exe' /S
gone "$target/uninstall.exe" || fail "kept: the uninstaller stays"
[ "$(cd "$target" && find . -type f | sort | tr '\n' ' ')" = "./b.txt ./docs/mine.txt " ] ||
    fail "kept: the folder holds $(cd "$target" && find . -type f | sort | tr '\n' ' ')"
same "$target/b.txt" 'bravo, changed\r\n'
registered >/dev/null && fail "kept: the key stays"
grep -qF "b.txt" "$temp/trnx-uninstall.log" || fail "kept: the log does not name the changed file"
rm -f "$temp/trnx-uninstall.log"
rm -rf "$target"
step "the user's added and changed files kept, the changed one reported"

# --- 2b. A damaged record removes nothing ----------------------------------
expect $RESULT_INSTALLED "$work/v1.exe" /S "/D=C:\\trnx-uninstall"
printf 'folder D:\\elsewhere\r\n' >>"$target/uninstall.dat"
expect $RESULT_UNINSTALL_FAILED 'C:\trnx-uninstall\uninstall.exe' /S
for f in a.txt b.txt docs/c.txt install.log uninstall.exe uninstall.dat; do
    [ -f "$target/$f" ] || fail "damaged record: $f was removed"
done
registered >/dev/null || fail "damaged record: the key was removed"
grep -qF "a folder lies neither in the target nor above it" "$temp/trnx-uninstall.log" ||
    fail "damaged record: the log does not say why"
rm -f "$temp/trnx-uninstall.log"
"$run" reg delete "$key" /reg:32 /f >/dev/null 2>&1
rm -rf "$target"
step "a damaged record refused, nothing removed"

# --- 2c. Files already gone: what is left goes -----------------------------
expect $RESULT_INSTALLED "$work/v1.exe" /S "/D=C:\\trnx-uninstall"
rm -f "$target/a.txt" "$target/docs/c.txt"
rmdir "$target/docs"
expect $RESULT_INSTALLED 'C:\trnx-uninstall\uninstall.exe' /S
gone "$target" || fail "files already gone: the target folder stays: $(ls -A "$target")"
registered >/dev/null && fail "files already gone: the key stays"
step "files already gone, the rest removed"

# --- 3. Removed as the system's list starts it ------------------------------
expect $RESULT_INSTALLED "$work/v1.exe" /S "/D=C:\\trnx-uninstall"
# Not silent, the uninstaller asks first: answered No (the key N), it
# removes nothing.
"$run" 'C:\trnx-uninstall\uninstall.exe' &
asker=$!
i=0
while kill -0 "$asker" 2>/dev/null && [ $i -lt 120 ]; do
    sleep 1
    xdotool key --clearmodifiers n 2>/dev/null || true
    i=$((i + 1))
done
kill -0 "$asker" 2>/dev/null && { kill "$asker"; fail "the uninstaller answered No did not end"; }
set +e
wait "$asker"
rc=$?
set -e
[ "$rc" = "$RESULT_CANCELLED" ] || fail "answered No: ended with $rc, not $RESULT_CANCELLED"
for f in a.txt b.txt docs/c.txt uninstall.exe uninstall.dat; do
    [ -f "$target/$f" ] || fail "answered No: $f was removed"
done
registered >/dev/null || fail "answered No: the key was removed"
# The list's uninstaller: the question and the closing box; Enter answers
# both (Yes, then OK) until the list's uninstaller has ended.
"$run" uninstaller --remove "$id" &
remover=$!
i=0
while kill -0 "$remover" 2>/dev/null && [ $i -lt 120 ]; do
    sleep 1
    xdotool key --clearmodifiers Return 2>/dev/null || true
    i=$((i + 1))
done
kill -0 "$remover" 2>/dev/null && { kill "$remover"; fail "uninstaller --remove did not end"; }
wait "$remover" || true
gone "$target" || fail "uninstaller --remove: the target folder stays: $(ls -A "$target")"
registered >/dev/null && fail "uninstaller --remove: the key stays"
step "answered No, nothing removed; removed through uninstaller --remove"

# --- 4. Upgrade, downgrade refused, a failed upgrade ------------------------
expect $RESULT_INSTALLED "$work/v1.exe" /S "/D=C:\\trnx-uninstall"
printf 'mine\r\n' >"$target/mine.txt"
# No /D=: the registered folder is the one upgraded.
expect $RESULT_INSTALLED "$work/v2.exe" /S
same "$target/a.txt" 'alpha 2\r\n'
[ ! -e "$target/b.txt" ] || fail "upgrade: b.txt, dropped by v2, stays"
same "$target/docs/c.txt" 'charlie\r\n'
same "$target/d.txt" 'delta\r\n'
same "$target/mine.txt" 'mine\r\n'
[ "$(value DisplayVersion)" = "2.0" ] || fail "upgrade: DisplayVersion $(value DisplayVersion)"
[ "$("$run" uninstaller --list 2>&1 | grep -cF "$id")" = 1 ] || fail "upgrade: not one registration"
grep -qx 'version 2.0.' "$target/uninstall.dat" || fail "upgrade: the record is not v2's"
"$trnx" info "$target/uninstall.exe" | grep -qxF "product           $id, version 2.0 (its uninstaller)" ||
    fail "upgrade: the uninstaller is not v2's"
state() { (cd "$target" && find . -type f | sort | xargs md5sum) | md5sum; }
v2_state=$(state)
expect $RESULT_DOWNGRADE_REFUSED "$work/v1.exe" /S
[ "$(state)" = "$v2_state" ] || fail "downgrade: the files changed"
[ "$(value DisplayVersion)" = "2.0" ] || fail "downgrade: DisplayVersion $(value DisplayVersion)"
expect $RESULT_ITEM_FAILED "$work/v3-damaged.exe" /S
[ "$(state)" = "$v2_state" ] || fail "failed upgrade: v2's files are not as they were"
[ "$(value DisplayVersion)" = "2.0" ] || fail "failed upgrade: DisplayVersion $(value DisplayVersion)"
[ ! -e "$target/z.bin" ] || fail "failed upgrade: v3's file stays"
# Asked for, the older version installs over the newer one like an upgrade.
expect $RESULT_INSTALLED "$work/v1.exe" /S /ALLOWDOWNGRADE
same "$target/a.txt" 'alpha 1\r\n'
same "$target/b.txt" 'bravo\r\n'
[ ! -e "$target/d.txt" ] || fail "downgrade: d.txt, which v1 has not, stays"
same "$target/mine.txt" 'mine\r\n'
[ "$(value DisplayVersion)" = "1.0" ] || fail "downgrade: DisplayVersion $(value DisplayVersion)"
expect $RESULT_INSTALLED 'C:\trnx-uninstall\uninstall.exe' /S
gone "$target/uninstall.exe" || fail "upgraded: the uninstaller stays"
[ "$(ls -A "$target")" = "mine.txt" ] || fail "upgraded and removed: the folder holds $(ls -A "$target")"
registered >/dev/null && fail "upgraded and removed: the key stays"
rm -rf "$target"
step "upgraded over the user's file, downgrade refused, failed upgrade left v2 whole, downgrade on request"

# --- 5. A failed installation registers nothing ------------------------------
expect $RESULT_ITEM_FAILED "$work/v3-damaged.exe" /S "/D=C:\\trnx-uninstall"
[ ! -e "$target" ] || fail "failed installation: the folder stays: $(ls -A "$target")"
registered >/dev/null && fail "failed installation: a key was written"
"$run" uninstaller --list 2>&1 | grep -qF "$id" && fail "failed installation: uninstaller --list shows the product"
step "a failed installation left no registration and no uninstaller"

# --- 6. A folder whose name the system's code page cannot hold --------------
# The copy of the uninstaller reads its package from the first one's file,
# whose path goes to the copy's stub in the system's code page (1252 here):
# it must name that file all the same, or the work falls back to the first
# uninstaller, whose file then stays until a restart.  The stub opens its
# own file by its path in that code page too, so the test starts the
# first uninstaller with the same redirect to a copy of its file at a
# plain path.
folder=$(printf 'trnx-\346\227\245\346\234\254\350\252\236')  # trnx-日本語
rm -rf "$drive_c/$folder"
expect $RESULT_INSTALLED "$work/v1.exe" /S "/D=C:\\$folder"
registered >/dev/null || fail "Japanese folder: not registered"
# The list starts the uninstaller by a path the code page holds: its short
# form ("C:\TRNX-~1\UNINST~1.EXE" or the like), all ASCII.
uninstall_string=$(value UninstallString)
printf '%s' "$uninstall_string" | LC_ALL=C grep -qxE '"C:\\[ -!#->@-~]+\\[ -!#->@-~]+"' ||
    fail "Japanese folder: UninstallString $uninstall_string is not a path the code page holds"
cp "$drive_c/$folder/uninstall.exe" "$drive_c/trnx-plain-path.exe"
before=$(temp_listing)
expect $RESULT_INSTALLED "C:\\$folder\\uninstall.exe" /S "$(printf '\1770')" 'C:\trnx-plain-path.exe'
rm -f "$drive_c/trnx-plain-path.exe"
gone "$drive_c/$folder" || fail "Japanese folder: the folder stays: $(ls -A "$drive_c/$folder")"
registered >/dev/null && fail "Japanese folder: the key stays"
i=0
while [ "$(temp_listing)" != "$before" ] && [ $i -lt 600 ]; do
    sleep 0.1
    i=$((i + 1))
done
[ "$(temp_listing)" = "$before" ] || fail "Japanese folder: the temporary folder keeps $(temp_listing)"
step "an uninstaller in a folder named in Japanese removed it through its copy"
