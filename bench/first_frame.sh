#!/bin/bash
# Time to the window's first frame: bash bench/first_frame.sh [BUILD_DIR] [RUNS]
# Builds kzisp and kzisp-cli (Release, into build/bench), packs an updater of the example
# firmware and settings (device monitor on, so start-up includes the device check's timer)
# and starts it RUNS times (default 10) on a simulated chip, under Xvfb when xvfb-run is
# there, else on Qt's offscreen platform. Each run counts from just before the program is
# started to its first painted frame (KZISP_REPORT_FIRST_FRAME), with the CPU time the
# process had used by then. Prints every run, then the median and the slowest.
set -eu
export LC_ALL=C.UTF-8 # whatever the caller's locale: UTF-8 file names, the same sorting and messages
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/bench}
runs=${2:-10}
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKZISP_BUILD_BENCH=ON \
    -DKZISP_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" --target kzisp kzisp-cli -j2 >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$build/src/cli/kzisp-cli" pack --chip KZM30220 --image "$root/examples/kzm30220.qfw" \
    --settings "$root/examples/settings.zip" --base "$build/src/app/kzisp" \
    --out "$work/updater" >/dev/null

cat >"$work/runs.sh" <<'RUNS'
set -eu
updater=$1 runs=$2
for ((i = 1; i <= runs; i++)); do
    start=$(date +%s%N)
    line=$(KZISP_SIMULATE=KZR3011x:pid=4600,fast KZISP_REPORT_FIRST_FRAME=1 "$updater" \
        2>"$updater.err")
    [[ $line =~ realtime-ns=([0-9]+)\ cpu-ms=([0-9]+) ]] ||
        { echo "no first frame reported: $line" >&2; cat "$updater.err" >&2; exit 1; }
    echo "$(((BASH_REMATCH[1] - start) / 1000000)) ${BASH_REMATCH[2]}"
done
RUNS
if command -v xvfb-run >/dev/null; then
    platform="Xvfb (xcb)"
    results=$(xvfb-run -a bash "$work/runs.sh" "$work/updater" "$runs")
else
    platform="offscreen"
    results=$(QT_QPA_PLATFORM=offscreen bash "$work/runs.sh" "$work/updater" "$runs")
fi
echo "first frame of the packed updater on $platform, $runs runs (wall ms, CPU ms):"
echo "$results" | awk '{ printf "  %5d %5d\n", $1, $2 }'
echo "$results" | sort -n | awk '{ wall[NR] = $1; cpu[NR] = $2 }
    END { m = int((NR + 1) / 2); printf "median wall %d ms (CPU %d ms), slowest %d ms; target under 250 ms\n", wall[m], cpu[m], wall[NR] }'
