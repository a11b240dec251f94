#!/bin/bash
# completion_test.sh TRNX
# The bash completion `trnx completion bash` writes, driven as bash drives
# it: COMP_WORDS and COMP_CWORD set, _trnx called, COMPREPLY read.
set -u
trnx=$1
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

script=$("$trnx" completion bash) || { echo "FAIL: trnx completion bash failed" >&2; exit 1; }
eval "$script"
complete -p trnx | grep -q -- '-F _trnx' || fail "the script does not register _trnx for trnx"

# complete WORDS...: the words of the line, the last one being completed;
# prints the offers, sorted, on one line.
offers() {
    COMP_WORDS=("$@")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMPREPLY=()
    _trnx
    printf '%s\n' "${COMPREPLY[@]}" | sort | tr '\n' ' ' | sed 's/ $//'
}

# line | expected offers (empty: bash's own file names take over)
while IFS='|' read -r line expected; do
    read -r -a words <<<"$line"
    case "$line" in *' ') words+=("") ;; esac
    got=$(offers "${words[@]}")
    [ "$got" = "$expected" ] || fail "'$line': offered '$got', expected '$expected'"
done <<'CASES'
trnx |--help --version build extract info list preview sign test
trnx b|build
trnx --v|--version
trnx build --st|--stub
trnx build -|--engine --force --help --jobs --level --output --quiet --stub --volume-size -h -j -o -q
trnx sign --|--cert --help --key --output --timestamp-url
trnx info --j|--json
trnx test -q --|--help --json --offset --quiet
trnx extract -o |
trnx extract --offset |
trnx build package.toml -o out.exe --l|--level
trnx list setup.exe|
trnx comp|
trnx preview setup.exe --s|--screen --shown
trnx preview setup.exe --f|--frame
trnx preview setup.exe --sh|--shown
CASES

[ "$failures" = 0 ] && echo "completion: every case offered as expected"
exit $((failures != 0))
