#!/bin/sh
# Names in any alphabet, end to end under Wine: a folder of Japanese,
# Greek, Cyrillic, an emoji (a surrogate pair in UTF-16), a combining mark
# beside the precomposed letter (two names: Windows does not normalise) and
# Latin-1 is built by the native trnx, installed silently into a folder
# whose name no ANSI code page holds (/D=), and every installed file must
# lie on the Linux side of the Wine drive under the very UTF-8 bytes of its
# source name, with the same bytes in it; the installation log names them
# in UTF-8.  A run that fails (a folder in the place of one file) takes
# everything back and its log, in the temporary folder, names the files it
# removed in UTF-8.  Then trnx.exe lists the package's names in UTF-8 and
# extracts items named by non-ASCII arguments.
#
#   unicode_names_under_wine.sh TRNX TRNX_EXE WORKDIR
#
# Runs inside scripts/with-wine (WINEPREFIX and DISPLAY set).
set -e
trnx=$1
trnx_exe=$2
work=$3
root=$(cd "$(dirname "$0")/../../.." && pwd)
drive_c="${WINE_ROOT:-/opt/wineroot}$WINEPREFIX/drive_c"
fail() { echo "unicode_names_under_wine: $*" >&2; exit 1; }
run() {
    set +e
    "$root/scripts/wine-run" "$@" >"$work/out" 2>"$work/err"
    rc=$?
    set -e
}

japanese=$(printf '\346\227\245\346\234\254\350\252\236.txt')                       # 日本語.txt
greek=$(printf '\316\225\316\273\316\273\316\267\316\275\316\271\316\272\316\254')      # Ελληνικά
alpha=$(printf '\316\261\316\262\316\263.txt')                                      # αβγ.txt
cyrillic=$(printf '\320\232\320\270\321\200\320\270\320\273\320\273\320\270\321\206\320\260.txt')  # Кириллица.txt
emoji=$(printf '\360\237\230\200.txt')                                              # U+1F600
combining=$(printf 'e\314\201.txt')                                                 # e + U+0301
precomposed=$(printf '\303\251.txt')                                                # é
naive=$(printf 'na\303\257ve')                                                      # naïve
aerger=$(printf '\303\204rger.txt')                                                 # Ärger.txt
folder=$(printf 'trnx-\345\220\215\345\211\215-\316\243')                           # trnx-名前-Σ

rm -rf "$work"
mkdir -p "$work/payload/$greek" "$work/payload/$naive"
printf 'nihongo\r\n' >"$work/payload/$japanese"
printf 'abc\r\n' >"$work/payload/$greek/$alpha"
printf 'kirillica\r\n' >"$work/payload/$cyrillic"
printf 'smile\r\n' >"$work/payload/$emoji"
printf 'combining\r\n' >"$work/payload/$combining"
printf 'precomposed\r\n' >"$work/payload/$precomposed"
printf 'aerger\r\n' >"$work/payload/$naive/$aerger"
cat >"$work/package.toml" <<TOML
[package]
title = "Unicode Names"
[install]
source = "payload"
target = "C:\\\\trnx-unicode-never-used"
TOML
"$trnx" build "$work/package.toml" -q -o "$work/setup.exe"

# A silent installation into the non-ANSI folder.
rm -rf "$drive_c/$folder"
run "$work/setup.exe" /S "/D=C:\\$folder"
[ "$rc" = 0 ] || fail "the installer ended with $rc: $(cat "$work/err")"
[ -d "$drive_c/$folder" ] || fail "nothing installed in the folder given by /D="
[ ! -e "$drive_c/trnx-unicode-never-used" ] || fail "/D= was not taken"
# diff -r compares names as bytes: each file under its source name's bytes.
diff -r -x install.log "$work/payload" "$drive_c/$folder" || fail "installed names or bytes differ"
log="$drive_c/$folder/install.log"
for name in "$japanese" "$greek\\$alpha" "$cyrillic" "$emoji" "$combining" "$precomposed" "$naive\\$aerger"; do
    grep -qF "$(printf '%s\t' "$name")" "$log" || fail "the log does not name $name: $(cat "$log")"
done
grep -qF "$(printf '# folder\tC:\\%s' "$folder")" "$log" || fail "the log does not name the folder: $(cat "$log")"
echo "unicode_names_under_wine: $(find "$work/payload" -type f | wc -l) files installed under their names"

# A failed run: a folder where the Japanese file goes.  What was made before
# it is taken back, and the failed run's log names it in UTF-8.
rm -rf "$drive_c/$folder"
mkdir -p "$drive_c/$folder/$japanese"
find "$drive_c" -name trnx-failed-install.log -delete
run "$work/setup.exe" /S "/D=C:\\$folder"
[ "$rc" != 0 ] || fail "the installer over a folder in a file's place ended with 0"
failed=$(find "$drive_c" -name trnx-failed-install.log | head -n 1)
[ -n "$failed" ] || fail "no log of the failed run"
grep -qF "$(printf 'removed\tC:\\%s\\%s' "$folder" "$cyrillic")" "$failed" ||
    fail "the failed run's log does not name the removed file: $(cat "$failed")"
[ ! -e "$drive_c/$folder/$cyrillic" ] || fail "the failed run left a file behind"
rm -rf "$drive_c/$folder"
echo "unicode_names_under_wine: the failed run took everything back and named it"

# trnx.exe: the names listed in UTF-8, items found by non-ASCII arguments.
run "$trnx_exe" list "$work/setup.exe"
[ "$rc" = 0 ] || fail "trnx.exe list ended with $rc: $(cat "$work/err")"
for name in "$japanese" "$greek\\$alpha" "$emoji" "$naive\\$aerger"; do
    grep -qF "  $name" "$work/out" || fail "trnx.exe list does not name $name: $(cat "$work/out")"
done
rm -rf "$work/out-dir"
run "$trnx_exe" extract -q "$work/setup.exe" -o "$work/out-dir" "$japanese" "$naive/$aerger" "$emoji"
[ "$rc" = 0 ] || fail "trnx.exe extract by name ended with $rc: $(cat "$work/err")"
for name in "$japanese" "$naive/$aerger" "$emoji"; do
    cmp "$work/payload/$name" "$work/out-dir/$name" || fail "trnx.exe extracted $name differently"
done
[ ! -e "$work/out-dir/$cyrillic" ] || fail "trnx.exe extracted an item it was not asked for"
echo "unicode_names_under_wine: trnx.exe lists and extracts by non-ASCII names"
