#!/bin/bash
# kzisp-cli flash --all on 1, 8 and 32 simulated KZR3011x, on the real clock:
#   bash bench/flash_all.sh [--runs R] [--devices "1 8 32"] [LABEL=KZISP_CLI ...]
# Without a program, builds this tree's kzisp-cli (Release, into build/bench) and times it;
# name several (e.g. before=/old/kzisp-cli after=build/bench/src/cli/kzisp-cli) to time
# them side by side in one run, interleaved so that both see the same machine. For each
# program and device count it prints the median over R runs (default 3) of the process's
# wall seconds, its CPU seconds (user + sys) per update and its peak RSS, then the wall
# time against one device alone of the same program (wall_vs_one: 1 when the devices do
# not slow each other), the CPU per update against N = 8, and the peak RSS each device
# added beyond the first costs. Every run must update every device, or the script fails.
set -eu
export LC_ALL=C.UTF-8 # whatever the caller's locale: UTF-8 file names, the same sorting and messages
root=$(cd "$(dirname "$0")/.." && pwd)
runs=3
counts="1 8 32"
programs=()
while (($#)); do
    case $1 in
        --runs) runs=$2; shift 2 ;;
        --devices) counts=$2; shift 2 ;;
        *=*) programs+=("$1"); shift ;;
        *) echo "usage: $0 [--runs R] [--devices \"1 8 32\"] [LABEL=KZISP_CLI ...]" >&2; exit 2 ;;
    esac
done
if ((${#programs[@]} == 0)); then
    build=$root/build/bench
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKZISP_BUILD_BENCH=ON \
        -DKZISP_BUILD_TESTS=OFF >/dev/null
    cmake --build "$build" --target kzisp-cli -j2 >/dev/null
    programs=("this=$build/src/cli/kzisp-cli")
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
c++ -std=c++20 -O2 -o "$work/measured_run" "$root/bench/measured_run.cpp"
firmware=$root/examples/kzr3011x.hex

spec_of() {
    local spec=KZR3011x i
    for ((i = 1; i < $1; i++)); do spec+=";KZR3011x"; done
    echo "$spec"
}

# One run: "wall_s user_s sys_s max_rss_kib exit_code" of the whole process.
run_once() {
    local cli=$1 n=$2
    "$work/measured_run" "$work/cost" "$cli" --simulate "$(spec_of "$n")" flash --all \
        --json --chip KZR3011x --file "$firmware" >"$work/out" 2>"$work/err" ||
        { echo "$cli with $n devices failed:" >&2; cat "$work/err" "$work/out" >&2; exit 1; }
    grep -q "\"summary\":{\"devices\":$n,\"updated\":$n," "$work/out" ||
        { echo "$cli did not update all $n devices:" >&2; tail -1 "$work/out" >&2; exit 1; }
    cat "$work/cost"
}

for ((r = 1; r <= runs; r++)); do
    for n in $counts; do
        for p in "${programs[@]}"; do
            label=${p%%=*}
            echo "$label $n $(run_once "${p#*=}" "$n")" >>"$work/results"
        done
    done
done

awk -v counts="$counts" -v labels="$(printf '%s ' "${programs[@]%%=*}")" '
    function median(list,    v, k, t, i, j) {
        k = split(list, v, " ")
        for (i = 1; i <= k; i++)
            for (j = i + 1; j <= k; j++)
                if (v[j] + 0 < v[i] + 0) { t = v[i]; v[i] = v[j]; v[j] = t }
        return k % 2 ? v[(k + 1) / 2] : (v[k / 2] + v[k / 2 + 1]) / 2
    }
    { key = $1 SUBSEP $2; wall[key] = wall[key] " " $3; cpu[key] = cpu[key] " " ($4 + $5) / $2
      rss[key] = rss[key] " " $6 }
    END {
        nc = split(counts, c, " "); nl = split(labels, l, " ")
        printf "%-8s %7s %8s %9s %13s %12s %10s %16s\n", "program", "devices", "wall_s",
            "wall_vs_one", "cpu_s/update", "cpu_vs_8", "peak_rss", "rss/added_dev"
        for (i = 1; i <= nl; i++) {
            first = l[i] SUBSEP c[1]
            w1 = median(wall[first]); r1 = median(rss[first]); cpu8 = median(cpu[l[i] SUBSEP 8])
            for (j = 1; j <= nc; j++) {
                key = l[i] SUBSEP c[j]
                w = median(wall[key]); u = median(cpu[key]); m = median(rss[key])
                added = c[j] > c[1] ? sprintf("%.0f KiB", (m - r1) / (c[j] - c[1])) : "-"
                vs8 = cpu8 > 0 ? sprintf("%.2f", u / cpu8) : "-"
                printf "%-8s %7d %8.3f %9.3f %13.4f %12s %7d KiB %16s\n", l[i], c[j], w, w / w1,
                    u, vs8, m, added
            }
        }
    }' "$work/results"
echo "median of $runs runs each; KZR3011x, examples/kzr3011x.hex, real clock"
