#!/usr/bin/env bash
# Pictures of the updater window and its dialogs on simulated devices, for the documentation.
#
#   scripts/screenshots.sh [BUILD_DIR] [OUT_DIR] [NAME...]
#       (defaults: build/default, screenshots, every picture; NAME is one of those below,
#       without .png)
#
# Needs a build with -DKZISP_SCREENSHOTS=ON (the default and ci presets have it), which adds
# kzisp-screenshots: the updater with its scripted scenes, which the shipped kzisp leaves
# out. Packs an updater from it with examples/kzm30220.qfw and examples/settings.zip, then
# runs that (or the plain kzisp-screenshots) under xvfb-run with KZISP_SIMULATE and the
# window's own scripted grab (KZISP_SCREENSHOT and KZISP_SCREENSHOT_SCENE, see
# src/app/screenshot.h). It writes:
#   OUT_DIR/idle.png                the skinned window after start-up, device found
#   OUT_DIR/progress.png            an update under way: the bar part way
#   OUT_DIR/updated.png             the same window after a whole update (success)
#   OUT_DIR/failed.png              an update that failed part way: the red bar
#   OUT_DIR/device-list.png         the device list with three devices attached
#   OUT_DIR/about.png               the About box
#   OUT_DIR/plain-idle.png          the plain program without a package: its built-in skin
#   OUT_DIR/lower-case-idle.png     an updater whose package names its folders and files in
#                                   lower case (settings/image/background.bmp ...), as
#                                   packages made on other systems do
#   OUT_DIR/chip-list.png           the chip list of Load File, KZM30220 clicked
#   OUT_DIR/rolling-code-family0.png  the rolling-code dialog for a KZM30220 QFW file
#   OUT_DIR/rolling-code-family1.png  the rolling-code dialog for a KZR3011x HEX file
# The example settings name a special device (5E1B:4600, a KZR3011x with its own
# firmware), so the packed updater runs against a simulated KZR3011x at PID 4600.
# A scene that cannot go on ends its program at once with exit code 1 and the reason, and
# the script ends there with exit code 1.
set -euo pipefail
export LC_ALL=C.UTF-8 # whatever the caller's locale: UTF-8 file names, the same sorting and messages
cd "$(dirname "$0")/.."
build=${1:-build/default}
out=${2:-screenshots}
shift $(($# < 2 ? $# : 2))
names=(idle progress updated failed device-list about plain-idle lower-case-idle chip-list
       rolling-code-family0 rolling-code-family1)
wanted=("${@:-${names[@]}}")
for name in "${wanted[@]}"; do
    [[ " ${names[*]} " == *" $name "* ]] ||
        { echo "no picture named $name; the pictures: ${names[*]}" >&2; exit 2; }
done
kzisp=$build/src/app/kzisp-screenshots
cli=$build/src/cli/kzisp-cli
for program in "$kzisp" "$cli"; do
    [[ -x $program ]] ||
        { echo "missing $program: build first, with -DKZISP_SCREENSHOTS=ON" >&2; exit 1; }
done
mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$cli" pack --chip KZM30220 --image examples/kzm30220.qfw --settings examples/settings.zip \
    --base "$kzisp" --out "$work/updater" >/dev/null

# The example package again with every folder and file name in lower case.
mkdir -p "$work/lower"
cp -r examples/settings/Settings "$work/lower/settings"
(
    cd "$work/lower"
    for path in $(find settings -depth -mindepth 1); do
        lower=$(dirname "$path")/$(basename "$path" | tr '[:upper:]' '[:lower:]')
        [[ $path == "$lower" ]] || mv "$path" "$lower"
    done
    zip -q -r -X ../lower.zip settings
)
"$cli" pack --chip KZM30220 --image examples/kzm30220.qfw --settings "$work/lower.zip" \
    --base "$kzisp" --out "$work/lower-updater" >/dev/null

# Firmware files with a rolling-code file beside each. The QFW file gets zero words where
# its code goes (word 0x100 on), as a family-0 rolling code needs; the HEX file leaves
# 0x3000 on blank.
cp examples/kzm30220.qfw "$work/kzm30220.qfw"
printf '\0\0\0\0\0\0' | dd of="$work/kzm30220.qfw" bs=1 seek=$((256 + 0x200)) conv=notrunc \
    status=none
printf '[Rolling Code]\r\nAddress=0x100\r\nWord_Length=3\r\nCount=0000ABCD1234\r\nStep=000000000001\r\n' \
    >"$work/kzm30220.INI"
cp examples/kzr3011x.hex "$work/kzr3011x.hex"
printf '[Rolling Code]\r\nAddress=0x3000\r\nWord_Length=2\r\nCount=0000000012345678\r\nStep=0000000000000001\r\n' \
    >"$work/kzr3011x.INI"

# shot FILE SCENE SIMULATE PROGRAM [VAR=VALUE ...]
shot() {
    local file=$1 scene=$2 simulate=$3 program=$4
    shift 4
    [[ " ${wanted[*]} " == *" $(basename "$file" .png) "* ]] || return 0
    rm -f "$file"
    # The scene gives up by itself after 30 s; the timeout only guards against the unforeseen.
    env "$@" KZISP_SIMULATE="$simulate" KZISP_SCREENSHOT="$file" KZISP_SCREENSHOT_SCENE="$scene" \
        timeout 120 xvfb-run -a "$program" ||
        { echo "no picture: $file (exit code $?)" >&2; exit 1; }
    [[ -s $file ]] || { echo "no picture: $file" >&2; exit 1; }
    echo "$file"
}

special=KZR3011x:pid=4600
shot "$out/idle.png" idle "$special,fast" "$work/updater"
# Real time, so the bar can be caught part way.
shot "$out/progress.png" progress "$special" "$work/updater"
shot "$out/updated.png" result "$special,fast" "$work/updater"
shot "$out/failed.png" result "$special,fast,fault=sendfail@report=150" "$work/updater"
shot "$out/device-list.png" device-list "$special,fast;$special;$special" "$work/updater"
shot "$out/about.png" about "$special,fast" "$work/updater"
shot "$out/plain-idle.png" idle KZM30220:fast "$kzisp"
shot "$out/lower-case-idle.png" idle "$special,fast" "$work/lower-updater"
shot "$out/chip-list.png" chip-list KZM30220:fast "$kzisp" KZISP_SCREENSHOT_CHIP=KZM30220
shot "$out/rolling-code-family0.png" rolling-code KZM30220:fast "$kzisp" \
    KZISP_SCREENSHOT_CHIP=KZM30220 KZISP_SCREENSHOT_FILE="$work/kzm30220.qfw"
shot "$out/rolling-code-family1.png" rolling-code KZR3011x:fast "$kzisp" \
    KZISP_SCREENSHOT_CHIP=KZR3011x KZISP_SCREENSHOT_FILE="$work/kzr3011x.hex"
