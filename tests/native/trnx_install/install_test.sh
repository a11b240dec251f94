#!/bin/sh
# install_test.sh NATIVE_BUILD SOURCE_ROOT
# `make install` as a packager runs it: into a DESTDIR, under a prefix.
# The installed trnx must find its stub image and reference engine in
# PREFIX/lib/trnx from its own path, whatever folder it runs from, and
# build a package that `trnx test` passes; the man page and the bash and
# zsh completions must stand where man, bash and zsh look.  A trnx copied away from
# its companions must say where it looked.
# Exits 77 (skipped) when the build tree has no companions yet: `make win32`
# puts them there.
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
dest="$work/dest"
prefix=/opt/trnx-test
DESTDIR="$dest" cmake --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1 ||
    { cat "$work/install.log" >&2; fail "cmake --install failed"; exit 1; }
installed="$dest$prefix"

# Where each file goes.
for f in bin/trnx lib/trnx/trnx-stub.exe lib/trnx/trnx-engine.dll share/man/man1/trnx.1 \
         share/bash-completion/completions/trnx share/zsh/vendor-completions/_trnx; do
    [ -f "$installed/$f" ] || fail "not installed: $prefix/$f"
done
[ -x "$installed/bin/trnx" ] || fail "$prefix/bin/trnx is not executable"
cmp -s "$build/trnx-stub.exe" "$installed/lib/trnx/trnx-stub.exe" || fail "the installed stub image differs from the build's"
# DESTDIR only: nothing under the prefix itself.
[ ! -e "$prefix" ] || fail "installed outside DESTDIR: $prefix exists"

# --version names the installed companions, by their installed paths.
version=$(cd "$work" && "$installed/bin/trnx" --version)
echo "$version" | grep -qx "stub image: $installed/lib/trnx/trnx-stub.exe ([0-9]* bytes, CRC-32 [0-9a-f]\{8\})" ||
    fail "--version does not name the installed stub image: $version"
echo "$version" | grep -qx "reference engine: $installed/lib/trnx/trnx-engine.dll ([0-9]* bytes, CRC-32 [0-9a-f]\{8\})" ||
    fail "--version does not name the installed engine: $version"

# A package built from another folder, with the installed stub and engine.
cp -r "$source_root/examples/demo" "$work/demo"
(cd "$work/demo" && "$installed/bin/trnx" build package.toml -q -o "$work/setup.exe") >"$work/build.log" 2>&1 ||
    { cat "$work/build.log" >&2; fail "the installed trnx did not build the demo"; }
(cd / && "$installed/bin/trnx" test -q "$work/setup.exe") >"$work/test.log" 2>&1 ||
    { cat "$work/test.log" >&2; fail "trnx test refused the package the installed trnx built"; }

# The preview of the package and of its description are one picture.
(cd "$work/demo" && "$installed/bin/trnx" preview package.toml -o "$work/from-description.png" &&
    "$installed/bin/trnx" preview "$work/setup.exe" -o "$work/from-package.png" --screen 1024x768) >"$work/preview.log" 2>&1 ||
    { cat "$work/preview.log" >&2; fail "trnx preview failed"; }
cmp -s "$work/from-description.png" "$work/from-package.png" ||
    fail "the previews of the demo's package and of its description differ"
grep -q "stand-in" "$work/preview.log" || fail "trnx preview does not say its font is a stand-in"

# The man page carries the version, and man reads it.
grep -q "trnx $("$installed/bin/trnx" --version | sed -n '1s/^trnx //p')" "$installed/share/man/man1/trnx.1" ||
    fail "the man page does not carry trnx's version"
if command -v man >/dev/null; then
    MANWIDTH=80 man -l "$installed/share/man/man1/trnx.1" 2>/dev/null | grep -q "trnx build" ||
        fail "man cannot render the installed page"
fi

# The completion is a bash script that registers itself for trnx.
bash -n "$installed/share/bash-completion/completions/trnx" || fail "the completion is no valid bash"
grep -q '^complete .*-F _trnx trnx$' "$installed/share/bash-completion/completions/trnx" ||
    fail "the completion does not register itself for trnx"
# The zsh one is the script trnx writes, found by its #compdef line.
"$installed/bin/trnx" completion zsh | cmp -s - "$installed/share/zsh/vendor-completions/_trnx" ||
    fail "the installed zsh completion is not what trnx completion zsh writes"

# Copied alone into another bin/, trnx names the place it expected.
mkdir -p "$work/alone/bin"
cp "$installed/bin/trnx" "$work/alone/bin/trnx"
(cd "$work/demo" && "$work/alone/bin/trnx" build package.toml -q -o "$work/none.exe") >"$work/alone.log" 2>&1
status=$?
[ "$status" = 2 ] || fail "a trnx without its companions exits $status, not 2"
grep -q "no reference engine .*make install.*: $work/alone/lib/trnx/trnx-engine.dll\$" "$work/alone.log" ||
    fail "a trnx without its engine does not name $work/alone/lib/trnx/trnx-engine.dll: $(cat "$work/alone.log")"
# With the engine given, the stub image is the one missing.
(cd "$work/demo" && "$work/alone/bin/trnx" build package.toml -q -o "$work/none.exe" \
    --engine "$installed/lib/trnx/trnx-engine.dll") >"$work/alone.log" 2>&1
grep -q "no stub image .*make install.*: $work/alone/lib/trnx/trnx-stub.exe\$" "$work/alone.log" ||
    fail "a trnx without its stub image does not name $work/alone/lib/trnx/trnx-stub.exe: $(cat "$work/alone.log")"

[ "$failures" = 0 ] && echo "install: trnx, its companions, man page and completion in place and working"
exit $((failures != 0))
