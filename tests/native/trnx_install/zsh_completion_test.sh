#!/bin/sh
# zsh_completion_test.sh TRNX
# The zsh completion `trnx completion zsh` writes, loaded by zsh as it is
# installed (a _trnx file in fpath, found by compinit through its #compdef
# line) and as it is sourced (registering itself with compdef); then _trnx
# is called as the completion system calls it, with _describe and
# _arguments standing in to print what they are given: the verbs with
# their descriptions, and each verb's options and arguments.
set -u
trnx=$1
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
command -v zsh >/dev/null || { echo "FAIL: no zsh (scripts/bootstrap-build installs it)" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT INT TERM
mkdir "$work/functions"
"$trnx" completion zsh >"$work/functions/_trnx" || { echo "FAIL: trnx completion zsh failed" >&2; exit 1; }
zsh -n "$work/functions/_trnx" || fail "the completion is no valid zsh"
head -n 1 "$work/functions/_trnx" | grep -qx '#compdef trnx' || fail "the completion does not begin with #compdef trnx"

# Installed: compinit finds it in fpath.
got=$(HOME=$work zsh -f -c 'fpath=("$1" $fpath); autoload -Uz compinit; compinit -u -D; print -r -- "$_comps[trnx]"' \
    zsh "$work/functions" 2>&1)
[ "$got" = _trnx ] || fail "from fpath, trnx completes with '$got', not _trnx"

# Sourced: it registers itself; then its answers, one per line.
# words... | what _describe or _arguments is given, as lines that must be among the answers
offers() {
    HOME=$work zsh -f -c '
        autoload -Uz compinit; compinit -u -D
        source "$1"; shift
        [[ $_comps[trnx] == _trnx ]] || print "not registered"
        _describe() { print -rl -- "${(@P)4}" }
        _arguments() { print -rl -- "$@" }
        words=("$@"); CURRENT=$#; PREFIX=${words[-1]}
        _trnx' zsh "$work/functions/_trnx" "$@" 2>&1
}
while IFS='|' read -r line expected; do
    # shellcheck disable=SC2086
    set -- $line
    case "$line" in *' ') set -- "$@" "" ;; esac
    answers=$(offers "$@")
    printf '%s\n' "$answers" | grep -qxF -- "$expected" ||
        fail "'$line': '$expected' is not among the answers: $answers"
    printf '%s\n' "$answers" | grep -q "not registered" && fail "'$line': sourced, the script did not register _trnx"
done <<'CASES'
trnx |build:Build an installer from a description file (TOML)
trnx |preview:Draw what an installer shows first, as a PNG picture: the gradient, the splash and its texts (in a stand-in font)
trnx |extract:Extract the splash (as a .bmp), the script, the engine and the further items, under their names where known
trnx -|(- *)--version[Display program version information and exit]
trnx build |:DESCRIPTION:_files
trnx build -|(-o --output)--output=[the installer to write, e.g. setup.exe]:OUTPUT:_files
trnx build -|(--level)--level=[compression level, 1 fastest to 12 smallest (default: the description's package.level, else 12)]:LEVEL: 
trnx build -|(-q --quiet)-q[no progress bar and no summary]
trnx build --engine x --|(--engine)--engine=[the reference engine for an \[install\] folder (default: trnx-engine.dll beside trnx, or in ../lib/trnx)]:ENGINE:_files
trnx extract setup.exe |*:ITEM:_files
trnx preview setup.exe --s|(--screen)--screen=[the screen size, WIDTHxHEIGHT (default: 1024x768)]:SCREEN:_files
trnx sign -|(--cert)--cert=[the certificate (PEM, or DER), with its chain]:CERT:_files
CASES
# Every verb, in the help's order, and no hidden one.
verbs=$(offers trnx "" | cut -d: -f1 | tr '\n' ' ')
[ "$verbs" = "build sign info list test extract preview " ] || fail "the verbs offered are '$verbs'"

[ "$failures" = 0 ] && echo "zsh completion: loads from fpath and sourced, every case answered as expected"
exit $((failures != 0))
