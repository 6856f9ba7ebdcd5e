#!/bin/bash
# One whole update through the built program on the real clock: the example QFW into a
# simulated KZM30220, whose memory afterwards must hold the image `kzisp-cli image` writes
# over the bytes the update programs (16..0x4000) and the boot loader's reserved first 16.
# Usage: flash_example.sh KZISP_CLI EXAMPLES_FOLDER
set -u
cli=$1
examples=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$cli" flash --chip KZM30220 --file "$examples/kzm30220.qfw" \
    --simulate "KZM30220:dump=$work/chip.bin" >"$work/out" 2>"$work/err"
code=$?
if [ "$code" -ne 0 ]; then
    echo "flash exited with $code"; cat "$work/err"; exit 1
fi
if ! grep -q '^Updated KZM30220 ' "$work/out"; then
    echo "no 'Updated KZM30220' line:"; cat "$work/out"; exit 1
fi
"$cli" image --chip KZM30220 --file "$examples/kzm30220.qfw" --out "$work/image.bin" >/dev/null ||
    exit 1
if ! cmp -n 16384 "$work/chip.bin" "$work/image.bin"; then
    echo "the chip's memory differs from the image"; exit 1
fi
echo "updated and verified: $(cat "$work/out")"
