#!/usr/bin/env bash
# The window program without a display says what to do and ends with exit code 3, instead of
# Qt's abort: nothing set at all, a display that does not answer, a platform Qt cannot load.
# With Qt's offscreen platform it still starts.
#   no_display_test.sh KZISP
set -uo pipefail
kzisp=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

# A display number nothing listens on.
unused=:$((500 + RANDOM % 400))
while [[ -e /tmp/.X11-unix/X${unused#:} ]]; do unused=:$((${unused#:} + 1)); done

# expect_advice NAME VAR=VALUE...: run kzisp with only these variables set.
expect_advice() {
    local name=$1
    shift
    env -i "$@" HOME="$work" timeout 30 "$kzisp" >"$work/out" 2>"$work/err"
    local code=$?
    local problems=()
    [[ $code -eq 3 ]] || problems+=("exit code $code, expected 3")
    for word in 'the window cannot open' 'xvfb-run' 'QT_QPA_PLATFORM=offscreen' 'kzisp-cli' \
                'desktop session'; do
        grep -qF -- "$word" "$work/err" || problems+=("no '$word' in the message")
    done
    if ((${#problems[@]})); then
        echo "FAIL $name: ${problems[*]}"
        sed 's/^/    stderr: /' "$work/err"
        failures=$((failures + 1))
    else
        echo "ok   $name: exit 3, $(head -1 "$work/err")"
    fi
}

expect_advice "empty environment"
expect_advice "X display that does not answer" DISPLAY="$unused"
expect_advice "Wayland display alone (Qt's default is X)" WAYLAND_DISPLAY=kzisp-none
expect_advice "unknown Qt platform" QT_QPA_PLATFORM=kzisp-none

# The offscreen platform needs no display: the window comes up and paints its first frame.
env -i HOME="$work" QT_QPA_PLATFORM=offscreen KZISP_SIMULATE=KZM30220:fast \
    KZISP_REPORT_FIRST_FRAME=1 timeout 30 "$kzisp" >"$work/out" 2>"$work/err"
code=$?
if [[ $code -eq 0 ]] && grep -q '^first-frame ' "$work/out"; then
    echo "ok   offscreen platform: the window painted"
else
    echo "FAIL offscreen platform: exit code $code"; cat "$work/out" "$work/err"
    failures=$((failures + 1))
fi
exit $((failures > 0))
