#!/bin/bash
# One whole update through the built program on the real clock: the example QFW into a
# simulated KZM30220, whose whole memory afterwards must match the digest committed in
# example_memory.sha256: the boot loader's reserved first 16 bytes, the file's image from
# 16 to 0x4000 (what the update programs) and erased 0xFF bytes up to the end of flash.
# Regenerate after a deliberate change of the example: kzisp-cli flash --chip KZM30220 --file examples/kzm30220.qfw --simulate KZM30220:dump=chip.bin && sha256sum chip.bin
# Usage: flash_example.sh KZISP_CLI EXAMPLES_FOLDER
set -u
cli=$1
examples=$2
digests=$(dirname "$0")/example_memory.sha256
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

expected=$(awk '$2 == "kzm30220.qfw" { print $1 }' "$digests")
if [ -z "$expected" ]; then
    echo "no digest for kzm30220.qfw in $digests"; exit 1
fi
"$cli" flash --chip KZM30220 --file "$examples/kzm30220.qfw" \
    --simulate "KZM30220:dump=$work/chip.bin" >"$work/out" 2>"$work/err"
code=$?
if [ "$code" -ne 0 ]; then
    echo "flash exited with $code"; cat "$work/err"; exit 1
fi
if ! grep -q '^Updated KZM30220 ' "$work/out"; then
    echo "no 'Updated KZM30220' line:"; cat "$work/out"; exit 1
fi
actual=$(sha256sum "$work/chip.bin" | cut -d' ' -f1)
if [ "$actual" != "$expected" ]; then
    echo "the chip's memory ($(stat -c %s "$work/chip.bin") bytes) has sha256 $actual,"
    echo "expected $expected"; exit 1
fi
echo "updated and verified: $(cat "$work/out")"
