#!/usr/bin/env bash
# kzisp-cli station ended by real signals, with simulated devices: one SIGINT lets the
# running updates finish and ends with exit code 0; a second SIGINT abandons a running
# update, which ends with exit code 6, its serial spent and its log line whole.
#   station_signal_test.sh KZISP_CLI SOURCE_DIR
set -uo pipefail
source "$(dirname "$0")/signal_test_helpers.sh" "$@"

# One interrupt: both devices (in virtual time, so at once) are updated, then the station
# waits for more until SIGINT.
"$cli" --simulate 'KZM30220:fast;KZM30220:fast' station --chip KZM30220 \
    --file "$src/examples/kzm30220.qfw" --json >"$work/one.out" 2>"$work/one.err" &
pid=$!
if wait_for "$work/one.out" '"id":"sim/1"' && wait_for "$work/one.out" '"id":"sim/0"'; then
    kill -INT $pid
    wait $pid
    code=$?
    [[ $code == 0 ]] || problems+=("one SIGINT: exit code $code, not 0: $(cat "$work/one.err")")
    grep -q '{"summary":{"devices":2,"updated":2,"failed":0,"abandoned":0,' "$work/one.out" ||
        problems+=("one SIGINT: no summary of two updates: $(cat "$work/one.out")")
else
    kill -KILL $pid
    problems+=("the station did not update two simulated devices: $(cat "$work/one.err")")
fi

# Two interrupts during an update on the real clock (a KZR3011x update takes about 1.5 s).
cp "$src/examples/kzr3011x.hex" "$work/board.hex"
printf '[Rolling Code]\r\nAddress=0x1000\r\nWord_Length=1\r\nCount=00000007\r\nStep=00000001\r\n' \
    >"$work/board.INI"
"$cli" --simulate KZR3011x station --chip KZR3011x --file "$work/board.hex" \
    --log "$work/log.jsonl" >"$work/two.out" 2>"$work/two.err" &
pid=$!
if wait_for "$work/two.err" 'sim/0: erase'; then
    kill -INT $pid
    sleep 0.1
    kill -INT $pid
    wait $pid
    code=$?
    [[ $code == 6 ]] || problems+=("two SIGINTs: exit code $code, not 6: $(cat "$work/two.err")")
    grep -q 'Station: 0 updated, 0 failed, 1 abandoned in .* s. Serials used: 00000007.' \
        "$work/two.out" || problems+=("two SIGINTs: no summary of one abandoned update: $(cat "$work/two.out")")
    grep -q 'Count=00000008' "$work/board.INI" ||
        problems+=("two SIGINTs: the abandoned update's serial is not spent: $(cat "$work/board.INI")")
    [[ $(wc -l <"$work/log.jsonl") == 1 ]] && grep -q '"serial":"00000007","outcome":"abandoned"' "$work/log.jsonl" ||
        problems+=("two SIGINTs: the log is not one whole abandoned line: $(cat "$work/log.jsonl")")
else
    kill -KILL $pid
    problems+=("the station did not start updating: $(cat "$work/two.err")")
fi

if ((${#problems[@]})); then
    printf 'FAIL: %s\n' "${problems[@]}"
    exit 1
fi
echo "station ends cleanly on one and on two SIGINTs"
