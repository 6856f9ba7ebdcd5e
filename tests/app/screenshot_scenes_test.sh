#!/usr/bin/env bash
# The scripted scenes of kzisp-screenshots end, with a picture or promptly with a reason:
# the rolling-code scenes through scripts/screenshots.sh (their file chooser once took the
# file only when the window server's focus came late, and the scene then waited forever),
# and scenes that cannot go on (no such file, no such chip, no such scene, a picture that
# cannot be written) exit with code 1 within seconds instead of waiting in their open dialog
# or ending as if they had their picture.
#   screenshot_scenes_test.sh SOURCE_DIR BUILD_DIR
set -uo pipefail
src=$1
build=$2
program=$build/src/app/kzisp-screenshots
if ! command -v xvfb-run >/dev/null; then
    echo "xvfb-run is missing (package xvfb): the scenes need an X display"; exit 77
fi
# In an AddressSanitizer build the program runs on X through system libraries that trip it:
# the X keymap reader (libxkbcommon-x11) gives strndup a buffer without a terminating NUL,
# which strict string checks take for an overflow, and libdbus keeps a buffer to the end.
# Those two are let through; anything else still stops the run. Other builds ignore both.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}strict_string_checks=0"
export LSAN_OPTIONS="${LSAN_OPTIONS:+$LSAN_OPTIONS:}suppressions=$(cd "$(dirname "$0")" && pwd)/x_libraries.lsan.supp"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL $*"; failures=$((failures + 1)); }

started=$SECONDS
if bash "$src/scripts/screenshots.sh" "$build" "$work/out" rolling-code-family0 \
    rolling-code-family1 >"$work/log" 2>&1; then
    for name in rolling-code-family0 rolling-code-family1; do
        [[ -s $work/out/$name.png ]] || fail "screenshots.sh wrote no $name.png"
    done
    echo "ok   the rolling-code scenes: $((SECONDS - started)) s"
else
    fail "screenshots.sh (the rolling-code scenes) exited with $?:"; cat "$work/log"
fi

cp "$src/examples/kzr3011x.hex" "$work/kzr3011x.hex"
# refused NAME MESSAGE VAR=VALUE...: the scene ends within 15 s, exit code 1, no picture.
refused() {
    local name=$1 message=$2
    shift 2
    local started=$SECONDS
    env KZISP_SIMULATE=KZR3011x:fast KZISP_SCREENSHOT="$work/refused.png" "$@" \
        timeout 60 xvfb-run -a "$program" >"$work/out.txt" 2>"$work/err.txt"
    local code=$? took=$((SECONDS - started))
    if [[ $code -ne 1 ]]; then
        fail "$name: exit code $code, expected 1$( ((code == 124)) && echo " (still running after 60 s)")"
    elif ((took > 15)); then
        fail "$name: took $took s to give up"
    elif ! grep -qF -- "$message" "$work/err.txt"; then
        fail "$name: no '$message' on stderr"
    elif [[ -e $work/refused.png ]]; then
        fail "$name: wrote a picture"
    else
        echo "ok   $name: exit 1 after $took s: $(grep -F -- "$message" "$work/err.txt")"
        return
    fi
    sed 's/^/    stderr: /' "$work/err.txt"
}
refused "a firmware file that is not there" "no firmware file $work/none.hex" \
    KZISP_SCREENSHOT_SCENE=rolling-code KZISP_SCREENSHOT_CHIP=KZR3011x \
    KZISP_SCREENSHOT_FILE="$work/none.hex"
refused "a chip the list does not have" "the chip list has no chip 'KZX0000'" \
    KZISP_SCREENSHOT_SCENE=chip-list KZISP_SCREENSHOT_CHIP=KZX0000
refused "an unknown scene" "unknown scene sunset" KZISP_SCREENSHOT_SCENE=sunset
refused "a picture that cannot be written" "cannot write $work/none/idle.png" \
    KZISP_SCREENSHOT_SCENE=idle KZISP_SCREENSHOT="$work/none/idle.png"
exit $((failures > 0))
