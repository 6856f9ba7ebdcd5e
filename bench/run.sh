#!/bin/bash
# Builds and runs the update benchmark: bash bench/run.sh [BUILD_DIR] [benchmark options]
# Prints the error percentiles of the real clock's waits with the other core busy, then wall
# and CPU seconds per update and the ratio of wall time to the protocol's mandated waits.
# Runs take a few seconds each; close other heavy work for steady figures.
set -eu
export LC_ALL=C.UTF-8 # whatever the caller's locale: UTF-8 file names, the same sorting and messages
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/bench}
shift || true
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKZISP_BUILD_BENCH=ON \
    -DKZISP_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" --target bench_wait bench_update -j2
"$build/bench/bench_wait" --benchmark_counters_tabular=true "$@"
"$build/bench/bench_update" --benchmark_counters_tabular=true "$@"
