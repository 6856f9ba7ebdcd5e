#!/bin/bash
# kzisp-cli.exe under wine against the Linux kzisp-cli: each example firmware updates a
# simulated chip with the same result line and the same chip memory; then pack, inspect and
# check-settings with Windows paths (drive letters, backslashes, names outside any code
# page).
#   windows_paths_e2e.sh WINE KZISP_CLI_EXE SOURCE_DIR LINUX_KZISP_CLI
set -u
wine=$1 exe=$2 source=$3 linux=$4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }
# Z: is the root of the Linux file system in every wine prefix.
windows_path() { printf 'Z:%s' "${1//\//\\}"; }
win() { "$wine" "$exe" "$@" 2>"$work/err" | tr -d '\r'; }
without_time() { sed 's/ in [0-9.]* s\.$/ in … s./'; }

# The issue's own command, from the source folder with a relative backslashed path.
line=$(cd "$source" && "$wine" "$exe" flash --chip KZM30220 --file 'examples\kzm30220.qfw' \
    --simulate KZM30220 2>/dev/null | tr -d '\r' | tail -1)
expected=$(cd "$source" && "$linux" flash --chip KZM30220 --file examples/kzm30220.qfw \
    --simulate KZM30220 2>/dev/null | tail -1)
echo "wine:  $line"
echo "linux: $expected"
[ "$(echo "$line" | without_time)" = "$(echo "$expected" | without_time)" ] ||
    fail "the real-clock KZM30220 update's result line differs"

# Every example, on virtual time, with the chip's memory dumped by both programs.
for example in kzm30220.qfw:KZM30220 kzm32640.bin:KZM32640 kzr3011x.hex:KZR3011x; do
    file=${example%%:*} chip=${example#*:}
    mkdir -p "$work/Прошивка 固件"
    cp "$source/examples/$file" "$work/Прошивка 固件/$file"
    dump=$work/win-$chip.bin
    got=$(win flash --chip "$chip" --file "$(windows_path "$work/Прошивка 固件/$file")" \
        --simulate "$chip:fast,dump=$(windows_path "$dump")" | tail -1)
    want=$("$linux" flash --chip "$chip" --file "$source/examples/$file" \
        --simulate "$chip:fast,dump=$work/linux-$chip.bin" 2>/dev/null | tail -1)
    echo "$chip: $got"
    [ "$got" = "$want" ] || fail "$chip: wine printed '$got', Linux '$want'"
    cmp -s "$dump" "$work/linux-$chip.bin" || fail "$chip: the chip memory differs from Linux's"
done

# pack → inspect with a non-ASCII updater name; a copy of kzisp-cli.exe is the base program.
cp "$exe" "$work/base.exe"
updater="$work/Prüfung 更新.exe"
win pack --chip KZM30220 --image "$(windows_path "$source/examples/kzm30220.qfw")" \
    --settings "$(windows_path "$source/examples/settings.zip")" \
    --base "$(windows_path "$work/base.exe")" --out "$(windows_path "$updater")" >"$work/pack"
[ -f "$updater" ] || { fail "pack wrote no updater"; cat "$work/pack" "$work/err"; }
grep -q "Prüfung 更新.exe" "$work/pack" || fail "pack's message lost the name: $(cat "$work/pack")"
win inspect "$(windows_path "$updater")" >"$work/inspect"
grep -q KZM30220 "$work/inspect" || { fail "inspect shows no KZM30220"; cat "$work/inspect" "$work/err"; }
# The updater is a Windows program that still starts.
"$wine" "$updater" --version 2>/dev/null | tr -d '\r' | grep -q '^kzisp-cli ' ||
    fail "the packed updater does not start"

# check-settings reads the example package the same way on both systems.
cp "$source/examples/settings.zip" "$work/Настройки.zip"
win check-settings "$(windows_path "$work/Настройки.zip")" >"$work/settings.win"
"$linux" check-settings "$work/Настройки.zip" >"$work/settings.linux" 2>/dev/null
# The first line names the package as each system writes its path.
grep -q '^Settings package Z:\\.*\\Настройки.zip$' "$work/settings.win" ||
    fail "check-settings names the package wrongly: $(head -1 "$work/settings.win")"
diff <(tail -n +2 "$work/settings.linux") <(tail -n +2 "$work/settings.win") >"$work/settings.diff" ||
    { fail "check-settings differs from Linux"; cat "$work/settings.diff"; }

# A missing file is reported with its name intact.
win image --chip KZM30220 --file 'Z:\no\such\Datei-ä.qfw' --out "$(windows_path "$work/x.bin")"
grep -q 'Datei-ä.qfw' "$work/err" || fail "the error lost the file name: $(cat "$work/err")"

[ "$failures" -eq 0 ] && echo "all Windows path checks passed"
exit $((failures > 0))
