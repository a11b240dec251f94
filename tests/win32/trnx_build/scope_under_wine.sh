#!/bin/sh
# Whom an installation is for, the processor of its programs, and the
# registry values it writes, under Wine (a 64-bit prefix, where the 32-bit
# engine runs under WOW64):
#   - a per-user product goes into the user's %LOCALAPPDATA%\Programs and
#     registers in HKCU only; a machine-wide one into the programs folder
#     and HKLM only; each uninstaller removes it from its own hive;
#   - registry values of every type, read back with `reg query`, all gone
#     after the uninstaller, and after a failed installation; a value that
#     was there before gets its old type and data back on roll-back and
#     stays through the uninstaller;
#   - a 64-bit product goes into C:\Program Files (not "Program Files
#     (x86)") and writes its registration and values to the 64-bit view.
#
#   scope_under_wine.sh TRNX STUB ENGINE WORKDIR
#
# Runs inside scripts/with-wine (WINEPREFIX and DISPLAY set).  Exit
# statuses are those of engine/reference/engine_results.h.
set -e
trnx=$1
stub=$2
engine=$3
work=$4
name=scope_under_wine
. "$(dirname "$0")/../common/wine_test.sh"
uninstall_key='Software\Microsoft\Windows\CurrentVersion\Uninstall'

# The results of engine_results.h.
RESULT_INSTALLED=0
RESULT_ITEM_FAILED=1

rm -rf "$work"
mkdir -p "$work/payload/bin"
printf 'alpha\r\n' >"$work/payload/a.txt"
printf 'bravo\r\n' >"$work/payload/bin/b.txt"

# build NAME TITLE ID SCOPE ARCHITECTURE [REGISTRY-TABLES]: NAME.exe
build() {
    cat >"$work/$1.toml" <<TOML
[package]
title = "$2"
[install]
source = "payload"
scope = "$4"
architecture = "$5"
[product]
id = "$3"
version = "1.0"
${6:-}
TOML
    "$trnx" build "$work/$1.toml" -q -o "$work/$1.exe" --stub "$stub" --engine "$engine"
}

# has KEY [VIEW-SWITCH]: the key is there.
has() { "$run" reg query "$1" ${2:-} >/dev/null 2>&1; }
# data KEY NAME [VIEW-SWITCH]: the value's type and data, as `reg query`
# shows them ("REG_SZ C:\x"); /ve for the default value.
data() {
    if [ "$2" = "/ve" ]; then
        "$run" reg query "$1" /ve ${3:-} 2>/dev/null | tr -d '\r' | awk 'NF >= 2 && $1 ~ /^\(/ { $1 = ""; sub(/^  */, ""); print }'
    else
        "$run" reg query "$1" /v "$2" ${3:-} 2>/dev/null | tr -d '\r' |
            awk -v name="$2" '$1 == name { $1 = ""; sub(/^  */, ""); print }'
    fi
}

# --- 1. Per user: the user's own folder and hive ---------------------------
build user "Scope User Test" TrnxScopeUser user x86 '[[registry]]
key = "Software\\Trnx Scope User"
name = "InstallPath"
value = "%TARGET%\\bin"'
local_appdata=$(for d in "$drive_c"/users/*/AppData/Local "$drive_c"/users/*/"Local Settings/Application Data"; do
    [ -d "$d" ] && [ "${d#*/users/Public/}" = "$d" ] && echo "$d"; done | head -n 1)
[ -n "$local_appdata" ] || fail "the Wine user's local application data folder is not found"
user_target="$local_appdata/Programs/Scope User Test"
rm -rf "$user_target"
expect $RESULT_INSTALLED "$work/user.exe" /S
[ -f "$user_target/a.txt" ] && [ -f "$user_target/bin/b.txt" ] && [ -f "$user_target/uninstall.exe" ] ||
    fail "per user: not installed in $user_target"
has "HKCU\\$uninstall_key\\TrnxScopeUser" || fail "per user: not registered in HKCU"
has "HKLM\\$uninstall_key\\TrnxScopeUser" /reg:32 && fail "per user: registered in HKLM"
has "HKLM\\$uninstall_key\\TrnxScopeUser" /reg:64 && fail "per user: registered in HKLM's 64-bit view"
location=$(data "HKCU\\$uninstall_key\\TrnxScopeUser" InstallLocation)
printf '%s' "$location" | grep -qE '^REG_SZ C:\\users\\[^\\]+\\AppData\\Local\\Programs\\Scope User Test$' ||
    fail "per user: InstallLocation $location"
[ "$(data 'HKCU\Software\Trnx Scope User' InstallPath)" = "REG_SZ ${location#REG_SZ }\\bin" ] ||
    fail "per user: InstallPath $(data 'HKCU\Software\Trnx Scope User' InstallPath)"
grep -qx 'scope user.' "$user_target/uninstall.dat" || fail "per user: the record does not say its scope"
"$trnx" info "$work/user.exe" | grep -qx 'scope             user.*' || fail "per user: trnx info does not show the scope"
"$trnx" info --json "$work/user.exe" | grep -q '"scope": *"user"' || fail "per user: trnx info --json lacks the scope"
uninstaller_path=$(data "HKCU\\$uninstall_key\\TrnxScopeUser" QuietUninstallString)
expect $RESULT_INSTALLED "${location#REG_SZ }\\uninstall.exe" /S
gone "$user_target" || fail "per user: the folder stays: $(ls -A "$user_target")"
has "HKCU\\$uninstall_key\\TrnxScopeUser" && fail "per user: the registration stays"
has 'HKCU\Software\Trnx Scope User' && fail "per user: the value's key stays"
step "per user: installed in %LOCALAPPDATA%\\Programs, registered in HKCU only, removed"

# --- 2. Machine-wide: the programs folder and HKLM ---------------------------
build machine "Scope Machine Test" TrnxScopeMachine machine x86
machine_target="$drive_c/Program Files (x86)/Scope Machine Test"
rm -rf "$machine_target"
expect $RESULT_INSTALLED "$work/machine.exe" /S
[ -f "$machine_target/a.txt" ] || fail "machine: not installed in $machine_target"
has "HKLM\\$uninstall_key\\TrnxScopeMachine" /reg:32 || fail "machine: not registered in HKLM"
has "HKCU\\$uninstall_key\\TrnxScopeMachine" && fail "machine: registered in HKCU"
[ "$(data "HKLM\\$uninstall_key\\TrnxScopeMachine" InstallLocation /reg:32)" = 'REG_SZ C:\Program Files (x86)\Scope Machine Test' ] ||
    fail "machine: InstallLocation $(data "HKLM\\$uninstall_key\\TrnxScopeMachine" InstallLocation /reg:32)"
expect $RESULT_INSTALLED 'C:\Program Files (x86)\Scope Machine Test\uninstall.exe' /S
gone "$machine_target" || fail "machine: the folder stays"
has "HKLM\\$uninstall_key\\TrnxScopeMachine" /reg:32 && fail "machine: the registration stays"
step "machine-wide: installed in the programs folder, registered in HKLM only, removed"

# --- 3. Registry values of every type ----------------------------------------
values='[[registry]]
key = "Software\\Trnx Values\\Deeper"
name = "Text"
value = "%TARGET%\\bin"
[[registry]]
key = "Software\\Trnx Values\\Deeper"
type = "expand"
value = "%SystemRoot%\\x"
[[registry]]
key = "Software\\Trnx Values\\Deeper"
name = "Count"
type = "dword"
value = 4294967295
[[registry]]
key = "Software\\Trnx Values\\Deeper"
name = "Big"
type = "qword"
value = 1311768467463790320
[[registry]]
key = "Software\\Trnx Values\\Deeper"
name = "List"
type = "multi"
value = ["one", "two words"]
[[registry]]
key = "Software\\Trnx Values\\Deeper"
name = "Bytes"
type = "binary"
value = "00ff7a"
[[registry]]
root = "HKCU"
key = "Software\\Trnx Existing"
name = "Kept"
type = "dword"
value = 7'
build values "Values Test" TrnxValuesTest machine x86 "$values"
deeper='HKLM\Software\Trnx Values\Deeper'
check_values() {
    [ "$(data "$deeper" Text /reg:32)" = 'REG_SZ C:\trnx-values\bin' ] || fail "$1: Text $(data "$deeper" Text /reg:32)"
    [ "$(data "$deeper" /ve /reg:32)" = 'REG_EXPAND_SZ %SystemRoot%\x' ] || fail "$1: default $(data "$deeper" /ve /reg:32)"
    [ "$(data "$deeper" Count /reg:32)" = 'REG_DWORD 0xffffffff' ] || fail "$1: Count $(data "$deeper" Count /reg:32)"
    # Wine's `reg query` shows no REG_QWORD's data; regedit's export does
    # (the 32-bit view's key, as the 64-bit regedit sees it).
    rm -f "$drive_c/trnx-values.reg"
    "$run" regedit /E 'C:\trnx-values.reg' 'HKEY_LOCAL_MACHINE\Software\Wow6432Node\Trnx Values\Deeper'
    iconv -f utf-16 -t utf-8 "$drive_c/trnx-values.reg" | tr -d '\r' | grep -qx '"Big"=hex(b):f0,de,bc,9a,78,56,34,12' ||
        fail "$1: Big is not the qword 0x123456789abcdef0: $(iconv -f utf-16 -t utf-8 "$drive_c/trnx-values.reg")"
    [ "$(data "$deeper" List /reg:32)" = 'REG_MULTI_SZ one\0two words' ] || fail "$1: List $(data "$deeper" List /reg:32)"
    [ "$(data "$deeper" Bytes /reg:32)" = 'REG_BINARY 00FF7A' ] || fail "$1: Bytes $(data "$deeper" Bytes /reg:32)"
}
# A value that is there before: the package writes a DWORD over a text.
"$run" reg add 'HKCU\Software\Trnx Existing' /v Kept /t REG_SZ /d 'the user'"'"'s' /f >/dev/null
expect $RESULT_INSTALLED "$work/values.exe" /S '/D=C:\trnx-values'
check_values installed
has 'HKLM\Software\Trnx Values' /reg:64 && fail "installed: an x86 product's values are in the 64-bit view"
[ "$(data 'HKCU\Software\Trnx Existing' Kept)" = 'REG_DWORD 0x7' ] || fail "installed: Kept $(data 'HKCU\Software\Trnx Existing' Kept)"
grep -q 'registry-key HKLM Software.Trnx Values.$' "$drive_c/trnx-values/uninstall.dat" ||
    fail "installed: the record does not name the key made"
grep -q 'registry-value Kept' "$drive_c/trnx-values/uninstall.dat" && fail "installed: the record names a value there before"
"$trnx" info "$work/values.exe" | grep -qx 'registry values   7' || fail "trnx info does not count the values"
expect $RESULT_INSTALLED 'C:\trnx-values\uninstall.exe' /S
gone "$drive_c/trnx-values" || fail "removed: the folder stays"
has 'HKLM\Software\Trnx Values' /reg:32 && fail "removed: the key made stays"
# The uninstaller does not put back the data a value had before the
# installation: it leaves it as it is, which may be the user's since.
[ "$(data 'HKCU\Software\Trnx Existing' Kept)" = 'REG_DWORD 0x7' ] || fail "removed: Kept $(data 'HKCU\Software\Trnx Existing' Kept)"
step "registry values of every type written, removed with the keys made; a value there before stays"

# --- 4. A failed installation takes the values back --------------------------
"$run" reg add 'HKCU\Software\Trnx Existing' /v Kept /t REG_SZ /d 'the user'"'"'s' /f >/dev/null
# The registry values are 7 writes; the limit lets 3 through (a failure
# among the values), then 7 (the registration's first write fails).
for limit in 3 7; do
    "$run" reg add 'HKCU\Environment' /v TRNX_TEST_REGISTRATION_WRITES /d $limit /f >/dev/null
    set +e
    "$run" "$work/values.exe" /S '/D=C:\trnx-values'
    rc=$?
    set -e
    "$run" reg delete 'HKCU\Environment' /v TRNX_TEST_REGISTRATION_WRITES /f >/dev/null
    [ "$rc" = $RESULT_ITEM_FAILED ] || fail "failed after $limit writes: ended with $rc, not $RESULT_ITEM_FAILED"
    [ ! -e "$drive_c/trnx-values" ] || fail "failed after $limit writes: the folder stays"
    has 'HKLM\Software\Trnx Values' /reg:32 && fail "failed after $limit writes: the key made stays"
    has "HKLM\\$uninstall_key\\TrnxValuesTest" /reg:32 && fail "failed after $limit writes: registered"
    [ "$(data 'HKCU\Software\Trnx Existing' Kept)" = "REG_SZ the user's" ] ||
        fail "failed after $limit writes: Kept is $(data 'HKCU\Software\Trnx Existing' Kept)"
done
"$run" reg delete 'HKCU\Software\Trnx Existing' /f >/dev/null
step "a failed installation took its values and keys back; the value there before got its type and data back"

# --- 5. A 64-bit product: the native programs folder, the 64-bit view -------
build x64 "Scope X64 Test" TrnxScopeX64 machine x64 '[[registry]]
key = "Software\\Trnx X64"
name = "InstallPath"
value = "%TARGET%"'
x64_target="$drive_c/Program Files/Scope X64 Test"
rm -rf "$x64_target" "$drive_c/Program Files (x86)/Scope X64 Test"
expect $RESULT_INSTALLED "$work/x64.exe" /S
[ -f "$x64_target/a.txt" ] || fail "x64: not installed in $x64_target"
[ ! -e "$drive_c/Program Files (x86)/Scope X64 Test" ] || fail "x64: installed in Program Files (x86)"
has "HKLM\\$uninstall_key\\TrnxScopeX64" /reg:64 || fail "x64: not registered in the 64-bit view"
has "HKLM\\$uninstall_key\\TrnxScopeX64" /reg:32 && fail "x64: registered in the 32-bit view"
[ "$(data 'HKLM\Software\Trnx X64' InstallPath /reg:64)" = 'REG_SZ C:\Program Files\Scope X64 Test' ] ||
    fail "x64: InstallPath $(data 'HKLM\Software\Trnx X64' InstallPath /reg:64)"
has 'HKLM\Software\Trnx X64' /reg:32 && fail "x64: the value is in the 32-bit view"
"$trnx" info "$work/x64.exe" | grep -qx 'architecture      x64.*' || fail "x64: trnx info does not show it"
expect $RESULT_INSTALLED 'C:\Program Files\Scope X64 Test\uninstall.exe' /S
gone "$x64_target" || fail "x64: the folder stays"
has "HKLM\\$uninstall_key\\TrnxScopeX64" /reg:64 && fail "x64: the registration stays"
has 'HKLM\Software\Trnx X64' /reg:64 && fail "x64: the value's key stays"
step "x64: installed in C:\\Program Files, registered and valued in the 64-bit view, removed"

# --- 6. A 64-bit product in the system folder: redirection turned off -------
# For this 32-bit engine WOW64 turns C:\windows\system32 into SysWOW64; a
# 64-bit product's files belong in the real one.
rm -rf "$drive_c/windows/system32/trnx-x64-test" "$drive_c/windows/syswow64/trnx-x64-test"
expect $RESULT_INSTALLED "$work/x64.exe" /S '/D=C:\windows\system32\trnx-x64-test'
[ -f "$drive_c/windows/system32/trnx-x64-test/a.txt" ] && [ -f "$drive_c/windows/system32/trnx-x64-test/uninstall.dat" ] ||
    fail "x64 in system32: not installed in the native system folder"
[ ! -e "$drive_c/windows/syswow64/trnx-x64-test" ] || fail "x64 in system32: installed in SysWOW64"
rm -rf "$drive_c/windows/system32/trnx-x64-test"
"$run" reg delete "HKLM\\$uninstall_key\\TrnxScopeX64" /reg:64 /f >/dev/null 2>&1
"$run" reg delete 'HKLM\Software\Trnx X64' /reg:64 /f >/dev/null 2>&1
step "x64 in the system folder: installed there, not in SysWOW64"
