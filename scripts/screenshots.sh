#!/usr/bin/env bash
# Pictures of the updater window on the simulated device, for the documentation.
#
#   scripts/screenshots.sh [BUILD_DIR] [OUT_DIR]     (defaults: build/default, screenshots)
#
# Packs an updater from the built kzisp with examples/kzm30220.qfw and
# examples/settings.zip, then runs it under xvfb-run with KZISP_SIMULATE and the window's
# own grab (KZISP_SCREENSHOT) and writes:
#   OUT_DIR/idle.png         the skinned window after start-up, device found
#   OUT_DIR/updated.png      the same window after a whole update
#   OUT_DIR/plain-idle.png   the plain program without a package (file mode, Load File)
# The example settings name a special device (5E1B:4600, a KZR3011x with its own
# firmware), so the packed updater runs against a simulated KZR3011x at PID 4600.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/default}
out=${2:-screenshots}
kzisp=$build/src/app/kzisp
cli=$build/src/cli/kzisp-cli
for program in "$kzisp" "$cli"; do
    [[ -x $program ]] || { echo "missing $program: build first" >&2; exit 1; }
done
mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$cli" pack --chip KZM30220 --image examples/kzm30220.qfw --settings examples/settings.zip \
    --base "$kzisp" --out "$work/updater" >/dev/null

shot() {
    local file=$1 simulate=$2 start=$3 program=$4
    KZISP_SIMULATE=$simulate KZISP_SCREENSHOT=$file KZISP_SCREENSHOT_START=$start \
        timeout 120 xvfb-run -a "$program"
    [[ -s $file ]] || { echo "no picture: $file" >&2; exit 1; }
    echo "$file"
}

shot "$out/idle.png" KZR3011x:pid=4600,fast 0 "$work/updater"
shot "$out/updated.png" KZR3011x:pid=4600,fast 1 "$work/updater"
shot "$out/plain-idle.png" KZM30220:fast 0 "$kzisp"
