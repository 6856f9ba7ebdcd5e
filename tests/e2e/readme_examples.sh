#!/usr/bin/env bash
# Every command of the README's ```sh blocks runs as written, in README order, from a copy of
# what a fresh clone has (examples/), with the built kzisp-cli and kzisp on the PATH as
# `cmake --install` puts them (side by side, so pack finds kzisp). A command fails the test
# when it exits with another code than 0 (or than the code listed for it below).
# The commands that cannot run here are listed below by their exact text, each with the
# reason, and printed on every run; a listed command the README no longer has fails the test,
# so the list never hides a command that changed.
#   readme_examples.sh SOURCE_DIR KZISP_CLI KZISP
set -uo pipefail
src=$1
cli=$2
window=$3

# reason: command (the command as the README writes it, without its comment).
# Reasons: hardware (needs a device attached, or firmware of your own in place of the
# placeholder board.qfw / app.hex), root (installs packages), display (a desktop session, or
# the running window on the session bus), build (builds the project or runs its suite; this
# test runs inside that suite), exits N (the example fails on purpose, with exit code N).
listed=$(
    cat <<'EOF'
root: bash scripts/demo
root: bash scripts/test
build: cmake --preset default
build: cmake --build --preset default
build: ctest --preset default
hardware: kzisp-cli flash --chip KZM30220 --file board.qfw
hardware: kzisp-cli flash --chip KZR3011x --file app.hex --security 1
hardware: kzisp-cli devices
hardware: kzisp-cli devices --vid 5E1B --pid 4537 --report-size 8
hardware: kzisp-cli devices --json
hardware: kzisp-cli devices --vid 5E1B --pid 4537
hardware: kzisp-cli flash --chip KZM30220 --file board.qfw --device 1-2.3
hardware: kzisp-cli flash --chip KZM30220 --file board.qfw --count 8 --timeout 60 --json
exits 4: kzisp-cli --simulate 'KZM30220:fast;KZM30220:fast,fault=nak@cmd=02' flash --all --chip KZM30220 --file examples/kzm30220.qfw
hardware: kzisp-cli station --chip KZM30220 --file board.qfw --log line.jsonl
hardware: kzisp-cli station --chip KZM30220 --file board.qfw --stop-after 8 --json
build: KZISP_FAULT_CAMPAIGN_RUNS=10000 build/ci/tests/engine/test_engine --gtest_filter='FaultCampaign*'
build: KZISP_UPDATE_TRACE_DIGESTS=1 ctest --preset ci -R TraceDigest
build: git diff tests/engine/trace_digests.txt
display: dbus-monitor --session "type='signal',interface='io.kzisp.Updater',member='NotifyBroadcast'"
display: busctl --user call io.kzisp.Updater /io/kzisp/Updater io.kzisp.Updater FwUpdated
display: build/default/src/app/kzisp
display: KZISP_SIMULATE=KZM30220 build/default/src/app/kzisp
display: KZISP_SIMULATE=KZR3011x:pid=4600,fast ./gadget-updater
build: scripts/screenshots.sh build/default screenshots
build: cmake --build build/default --target kzisp_icon
root: sudo bash scripts/install-deps
build: cmake --preset windows && cmake --build --preset windows
build: bash scripts/package-windows
build: ctest --test-dir build/ci -L windows
EOF
)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/clone" "$work/bin" "$work/tmp"
cp -r "$src/examples" "$work/clone/examples"
for program in "$cli" "$window"; do
    ln "$program" "$work/bin/" 2>/dev/null || cp "$program" "$work/bin/"
done

# The commands, one per line as "LINE<tab>COMMAND": continuation lines joined, the comment
# (from a # after a blank) and surplus blanks taken off.
commands=$(awk '
    /^```sh[[:space:]]*$/ { inside = 1; next }
    /^```/ { inside = 0; next }
    !inside { next }
    {
        if (text == "") first = NR
        line = $0
        if (sub(/\\[[:space:]]*$/, "", line)) { text = text line " "; next }
        text = text line
        sub(/[[:space:]]+#.*$/, "", text)
        gsub(/[[:space:]]+/, " ", text)
        sub(/^ /, "", text); sub(/ $/, "", text)
        if (text != "") print first "\t" text
        text = ""
    }' "$src/README.md")
if [[ -z $commands ]]; then
    echo "FAIL no \`\`\`sh block in $src/README.md"; exit 1
fi

declare -A reason_of
while IFS= read -r entry; do
    reason_of[${entry#*: }]=${entry%%: *}
done <<<"$listed"

failures=0
ran=0
not_run=()
declare -A seen
started=$SECONDS
while IFS=$'\t' read -r line command; do
    seen[$command]=1
    reason=${reason_of[$command]:-}
    expected=0
    case $reason in
        "") ;;
        "exits "*) expected=${reason#exits } ;;
        *) not_run+=("README:$line ($reason) $command"); continue ;;
    esac
    ran=$((ran + 1))
    before=$SECONDS
    (cd "$work/clone" && env PATH="$work/bin:$PATH" HOME="$work" TMPDIR="$work/tmp" \
        XDG_RUNTIME_DIR= timeout 60 bash -e -o pipefail -c "$command") \
        </dev/null >"$work/out" 2>&1
    code=$?
    if [[ $code -eq $expected ]]; then
        echo "ok   README:$line exit $code, $((SECONDS - before)) s: $command"
    else
        echo "FAIL README:$line exit $code, expected $expected: $command"
        sed 's/^/    /' "$work/out" | tail -20
        failures=$((failures + 1))
    fi
done <<<"$commands"

for command in "${!reason_of[@]}"; do
    if [[ -z ${seen[$command]:-} ]]; then
        echo "FAIL listed as '${reason_of[$command]}' but not in the README: $command"
        failures=$((failures + 1))
    fi
done

echo "Ran $ran README commands in $((SECONDS - started)) s; not run (${#not_run[@]}):"
printf '    %s\n' "${not_run[@]}"
exit $((failures > 0))
