# Sourced by the Win32 test scripts that run inside scripts/with-wine
# (WINEPREFIX and DISPLAY set), after they set `name` (theirs, for their
# messages):
#
#   name=uninstall_under_wine
#   . "$(dirname "$0")/../common/wine_test.sh"
#
# It gives them the runner, the prefix's C: drive as seen from here, and
# the checks every such script needs.
root=$(cd "$(dirname "$0")/../../.." && pwd)
run="$root/scripts/wine-run"
drive_c="${WINE_ROOT:-/opt/wineroot}$WINEPREFIX/drive_c"
fail() { echo "$name: $*" >&2; exit 1; }
step() { echo "$name: $*"; }

# expect STATUS PROGRAM ARGS...: runs a Win32 program and checks its status.
expect() {
    want=$1
    shift
    set +e
    "$run" "$@"
    rc=$?
    set -e
    [ "$rc" = "$want" ] || fail "$*: ended with $rc, not $want"
}

# gone PATH: true once nothing lies at PATH, waiting a minute at most.  An
# uninstaller's copy in the temporary folder removes the first uninstaller
# and the emptied folders after the first has exited, so what it removes
# goes a moment after the run that was waited for.
gone() {
    i=0
    while [ -e "$1" ] && [ $i -lt 600 ]; do
        sleep 0.1
        i=$((i + 1))
    done
    [ ! -e "$1" ]
}
