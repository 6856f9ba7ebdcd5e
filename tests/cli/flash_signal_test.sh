#!/usr/bin/env bash
# kzisp-cli flash ended by real signals, with simulated devices on the real clock (a
# KZR3011x update takes about 1.5 s) and a rolling-code file, so serials are spent: one
# SIGINT or SIGTERM lets the running updates finish, a second abandons them; either way
# every serial spent has one whole log line with its outcome, and none is logged twice.
# Then several processes append to one log at once: every line must stay whole.
#   flash_signal_test.sh KZISP_CLI SOURCE_DIR
set -uo pipefail
# Job control: a program started in the background keeps the default SIGINT, as one
# started at a terminal does (otherwise the shell starts it with SIGINT ignored).
set -m
source "$(dirname "$0")/signal_test_helpers.sh" "$@"

cp "$src/examples/kzr3011x.hex" "$work/board.hex"

# $1 name, $2 the exit code expected, $3 the outcome every line must have, $4 the stderr
# line to wait for, then the signals (with a pause between them), then -- and flash's
# options.
run_case() {
    local name=$1 expected=$2 outcome=$3 ready=$4
    shift 4
    local signals=()
    while [[ $1 != -- ]]; do
        signals+=("$1")
        shift
    done
    shift
    printf '[Rolling Code]\r\nAddress=0x1000\r\nWord_Length=1\r\nCount=00000007\r\nStep=00000001\r\n' \
        >"$work/board.INI"
    rm -f "$work/log.jsonl"
    "$cli" "$@" --chip KZR3011x --file "$work/board.hex" --log "$work/log.jsonl" \
        >"$work/$name.out" 2>"$work/$name.err" &
    local pid=$!
    if ! wait_for "$work/$name.err" "$ready"; then
        kill -KILL $pid
        problems+=("$name: the update did not start: $(cat "$work/$name.err")")
        return
    fi
    for signal in "${signals[@]}"; do
        kill -"$signal" $pid
        sleep 0.1
    done
    wait $pid
    local code=$?
    [[ $code == "$expected" ]] ||
        problems+=("$name: exit code $code, not $expected: $(tail -5 "$work/$name.err")")
    # The serials spent: from 00000007 up to the Count written back.
    local count spent=()
    count=$(sed -n 's/^Count=\([0-9a-f]*\).*/\1/p' "$work/board.INI")
    for ((serial = 7; serial < 16#$count; serial++)); do spent+=("$(printf '%08x' $serial)"); done
    local logged
    logged=$(sed -n 's/.*"serial":"\([0-9a-f]*\)".*/\1/p' "$work/log.jsonl" 2>/dev/null | sort | tr '\n' ' ')
    [[ $logged == "$(printf '%s ' "${spent[@]}")" ]] ||
        problems+=("$name: serials spent: ${spent[*]}; logged: $logged")
    local lines whole
    lines=$(wc -l <"$work/log.jsonl" 2>/dev/null || echo 0)
    whole=$(grep -c "^{\"time\":.*\"outcome\":\"$outcome\",.*}\$" "$work/log.jsonl" 2>/dev/null)
    [[ $lines -gt 0 && $lines == "$whole" ]] ||
        problems+=("$name: not every log line is whole with outcome $outcome: $(cat "$work/log.jsonl" 2>/dev/null)")
}

two='--simulate KZR3011x;KZR3011x'
# shellcheck disable=SC2086
{
    run_case all-int 0 success 'sim/0: erase' INT -- $two flash --all
    run_case all-term 0 success 'sim/0: erase' TERM -- $two flash --all
    run_case all-int-int 6 abandoned 'sim/0: erase' INT INT -- $two flash --all
    run_case all-term-term 6 abandoned '^> 04 AA 55' TERM TERM -- -v $two flash --all --json
    run_case one-term 0 success '^Erase' TERM -- $two flash
    run_case one-int-term 6 abandoned '^Erase' INT TERM -- $two flash
}

# Four processes append to one log at once, eight devices each in virtual time: their lines
# never mix (each goes out in one write on a file opened for appending).
printf '[Rolling Code]\r\nAddress=0x1000\r\nWord_Length=1\r\nCount=00000007\r\nStep=00000001\r\n' \
    >"$work/board.INI"
rm -f "$work/log.jsonl"
eight='KZR3011x:fast'
for _ in $(seq 7); do eight+=';KZR3011x:fast'; done
for round in 1 2 3; do
    pids=()
    for process in 1 2 3 4; do
        "$cli" --simulate "$eight" flash --all --chip KZR3011x --file "$work/board.hex" \
            --log "$work/log.jsonl" >/dev/null 2>"$work/parallel-$round-$process.err" &
        pids+=($!)
    done
    for pid in "${pids[@]}"; do wait "$pid" || problems+=("parallel run $round failed: $(cat "$work"/parallel-$round-*.err)"); done
done
lines=$(wc -l <"$work/log.jsonl")
whole=$(grep -c '^{"time":"[^"]*","device":"sim/[0-7]",.*"duration_s":[0-9.]*}$' "$work/log.jsonl")
serials=$(sed -n 's/.*"serial":"\([0-9a-f]*\)".*/\1/p' "$work/log.jsonl" | sort -u | wc -l)
[[ $lines == 96 && $whole == 96 && $serials == 96 ]] ||
    problems+=("parallel appends: $lines lines, $whole whole, $serials distinct serials (96 each expected)")

if ((${#problems[@]})); then
    printf 'FAIL: %s\n' "${problems[@]}"
    exit 1
fi
echo "flash ends cleanly on one and on two interrupts, with a log line per serial spent"
