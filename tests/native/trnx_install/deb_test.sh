#!/bin/sh
# deb_test.sh NATIVE_BUILD SOURCE_ROOT
# The Debian package scripts/make-deb writes, read back with dpkg-deb:
# its fields (name, the version trnx says, this machine's architecture,
# Depends on the libraries trnx links) and its files (the same as
# `make install` under /usr, the man page compressed, all owned by root).
# It is not installed here: the install test covers the files' use.
# Exits 77 (skipped) when the build tree has no companions yet.
set -u
build=$(cd "$1" && pwd)
source_root=$(cd "$2" && pwd)
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

for f in trnx-stub.exe trnx-engine.dll; do
    [ -f "$build/$f" ] || { echo "SKIP: no $build/$f (make win32 puts it there)"; exit 77; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT INT TERM
deb=$("$source_root/scripts/make-deb" "$build" "$work" 2>"$work/make-deb.log") ||
    { cat "$work/make-deb.log" >&2; echo "FAIL: make-deb failed" >&2; exit 1; }
version=$("$build/trnx" --version | sed -n '1s/^trnx //p')
arch=$(dpkg --print-architecture)
[ "$deb" = "$work/trnx_${version}_${arch}.deb" ] || fail "make-deb wrote $deb, not trnx_${version}_${arch}.deb"

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = trnx ] || fail "Package is '$(field Package)'"
[ "$(field Version)" = "$version" ] || fail "Version is '$(field Version)', not trnx's $version"
[ "$(field Architecture)" = "$arch" ] || fail "Architecture is '$(field Architecture)', not $arch"
# The shared libraries trnx links, by their Debian packages.
depends=$(field Depends)
for package in libc6 libpng16-16 libdeflate0 libssl3 libstdc++6; do
    echo "$depends" | grep -q "\\b$package\\b" || fail "Depends has no $package: $depends"
done

contents=$(dpkg-deb -c "$deb")
for path in ./usr/bin/trnx ./usr/lib/trnx/trnx-stub.exe ./usr/lib/trnx/trnx-engine.dll \
            ./usr/share/man/man1/trnx.1.gz ./usr/share/bash-completion/completions/trnx \
            ./usr/share/zsh/vendor-completions/_trnx; do
    echo "$contents" | awk '{ print $6 }' | grep -qx "$path" || fail "the package has no $path"
done
echo "$contents" | awk '$2 != "root/root" { print }' | grep -q . &&
    fail "files not owned by root: $(echo "$contents" | awk '$2 != "root/root"')"
echo "$contents" | awk '{ print $1 " " $6 }' | grep -q '^-rwxr-xr-x ./usr/bin/trnx$' ||
    fail "./usr/bin/trnx is not -rwxr-xr-x"
# The program as Debian ships programs: stripped, and it runs.
dpkg-deb -x "$deb" "$work/unpacked"
file "$work/unpacked/usr/bin/trnx" | grep -q ', stripped' || fail "./usr/bin/trnx is not stripped: $(file "$work/unpacked/usr/bin/trnx")"
"$work/unpacked/usr/bin/trnx" --version | grep -qx "stub image: $work/unpacked/usr/lib/trnx/trnx-stub.exe (.*)" ||
    fail "the packaged trnx does not find its packaged stub image"
# Nothing outside /usr.
echo "$contents" | awk '{ print $6 }' | grep -v -e '^\./$' -e '^\./usr/' | grep -q . &&
    fail "files outside /usr: $(echo "$contents" | awk '{ print $6 }' | grep -v -e '^\./$' -e '^\./usr/')"

[ "$failures" = 0 ] && echo "deb: $(basename "$deb"), Depends: $depends"
exit $((failures != 0))
