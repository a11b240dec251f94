#!/bin/sh
# man_page_test.sh TRNX MAN_PAGE
# The man page trnx(1) is written by hand; this keeps it true to the
# command: every verb `trnx --help` lists is in COMMANDS and has its .SS
# section under OPTIONS, and every option `trnx VERB --help` lists stands
# in that verb's section (a section may serve several verbs: "info, list").
set -u
trnx=$1
page=$2
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

# The page's words as a reader sees them: "\-" is a minus, "\fB" and the
# like are fonts.
text() { sed -e 's/\\-/-/g' -e 's/\\f[BIRP]//g' "$page"; }

# The lines of the .SS section that names verb $1, up to the next section.
section() {
    text | awk -v verb="$1" '
        /^\.S[SH] / { inside = 0 }
        /^\.SS / { n = split(substr($0, 5), names, /, */); for (i = 1; i <= n; i++) if (names[i] == verb) inside = 1; next }
        inside { print }'
}

verbs=$("$trnx" --help | awk '/^Subcommands:/ { on = 1; next } on && NF { print $1 }')
[ -n "$verbs" ] || fail "trnx --help lists no verbs"
for verb in $verbs; do
    text | awk '/^\.SH COMMANDS/ { on = 1; next } /^\.SH / { on = 0 } on' | grep -qx "\.B $verb" ||
        fail "verb $verb is not under COMMANDS"
    body=$(section "$verb")
    [ -n "$body" ] || { fail "verb $verb has no .SS section under OPTIONS"; continue; }
    # Option names from the help's Options: lines ("  -o,--output TEXT  ...").
    options=$("$trnx" "$verb" --help | awk '/^Options:/ { on = 1; next } /^[A-Z]/ { on = 0 } on && NF { print $1 }' |
        tr ',' '\n' | grep '^-' | grep -vx -e -h -e --help)
    for option in $options; do
        printf '%s\n' "$body" | grep -q -- "$option\\b" || fail "option $option of $verb is not in its section"
    done
    # Positionals ("  PACKAGE TEXT REQUIRED ...") name their argument.
    for positional in $("$trnx" "$verb" --help | awk '/^Positionals:/ { on = 1; next } /^[A-Z]/ { on = 0 } on && NF { print $1 }'); do
        printf '%s\n' "$body" | grep -q -- "$positional" || fail "argument $positional of $verb is not in its section"
    done
done
# The global options.
for option in --version --help; do
    text | awk '/^\.SH OPTIONS/ { on = 1; next } /^\.S[SH] / { on = 0 } on' | grep -q -- "$option" ||
        fail "global option $option is not under OPTIONS"
done
[ "$failures" = 0 ] && echo "man page: every verb and option of trnx is documented"
exit $((failures != 0))
