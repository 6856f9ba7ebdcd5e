#!/bin/bash
# Runs the Windows cross build's tests under wine for the Linux build's ctest (label
# "windows"). Exit 77 (skipped, with the reason) only when the mingw-w64 toolchain or wine
# is not installed; once both are at hand, anything that goes wrong fails.
#   run_under_wine.sh prefix PREFIX                 create a fresh wine prefix (once per run)
#   run_under_wine.sh build SOURCE BUILD            configure (preset windows) and build the
#                                                   cross build in BUILD
#   run_under_wine.sh suite PREFIX EXE [ARG...]     run one test executable
#   run_under_wine.sh e2e PREFIX BUILD SOURCE LINUX_CLI
#                                                   kzisp-cli.exe beside the Linux kzisp-cli
#   run_under_wine.sh package PREFIX BUILD SOURCE   the release zip holds a PE program that starts
#   run_under_wine.sh stop PREFIX                   end the prefix's wine server
set -u
mode=$1
shift
wine=$(command -v wine64 || echo /usr/lib/wine/wine64)
wineserver=$(command -v wineserver || echo /usr/lib/wine/wineserver)
if ! command -v x86_64-w64-mingw32-g++-posix >/dev/null; then
    echo "skipped: x86_64-w64-mingw32-g++-posix is missing (scripts/install-deps)"
    exit 77
fi
if [ ! -x "$wine" ]; then
    echo "skipped: wine64 is missing (scripts/install-deps)"
    exit 77
fi
export WINEDEBUG=-all
# Seconds since $1 (date +%s%N) with two decimals.
seconds_since() {
    local hundredths=$((($(date +%s%N) - $1) / 10000000))
    printf '%d.%02d' $((hundredths / 100)) $((hundredths % 100))
}

case $mode in
prefix)
    export WINEPREFIX=$1
    rm -rf "$WINEPREFIX"
    mkdir -p "$WINEPREFIX"
    start=$(date +%s%N)
    "$wine" wineboot --init >"$WINEPREFIX.log" 2>&1 || { cat "$WINEPREFIX.log"; exit 1; }
    "$wineserver" -w
    # One server for the whole run, kept a while after its last client: a server that
    # ends as the next test's program connects drops that client ("recvmsg: Connection
    # reset by peer"). Its output goes nowhere, so ctest does not wait on it.
    "$wineserver" -p30 </dev/null >/dev/null 2>&1
    echo "wine prefix $WINEPREFIX created in $(seconds_since "$start") s"
    ;;
build)
    source=$1 build=$2
    cd "$source" || exit 1
    mkdir -p "$build" || exit 1
    if [ ! -f "$build/build.ninja" ]; then
        cmake --preset windows -B "$build" >"$build/configure.log" 2>&1 ||
            { cat "$build/configure.log"; exit 1; }
    fi
    start=$(date +%s%N)
    cmake --build "$build" -j2 || exit 1
    echo "cross build $build up to date in $(seconds_since "$start") s"
    ;;
suite)
    export WINEPREFIX=$1
    exe=$2
    shift 2
    start=$(date +%s%N)
    "$wine" "$exe" "$@"
    code=$?
    echo "$(basename "$exe") under wine: exit $code in $(seconds_since "$start") s"
    exit $code
    ;;
e2e)
    export WINEPREFIX=$1
    build=$2 source=$3 linux_cli=$4
    exec bash "$(dirname "$0")/windows_paths_e2e.sh" "$wine" "$build/src/cli/kzisp-cli.exe" \
        "$source" "$linux_cli"
    ;;
package)
    export WINEPREFIX=$1
    build=$2 source=$3
    work=$(mktemp -d)
    trap 'rm -rf "$work"' EXIT
    zip=$(bash "$source/scripts/package-windows" "$build" "$work") || exit 1
    unzip -q "$zip" -d "$work/unpacked" || exit 1
    exe=$(ls "$work"/unpacked/*/kzisp-cli.exe) || { echo "no kzisp-cli.exe in $zip"; exit 1; }
    for f in README.txt LICENCE.txt; do
        [ -s "$(dirname "$exe")/$f" ] || { echo "no $f in $zip"; exit 1; }
    done
    # MZ, then at the offset in bytes 60-63 the PE signature of an x86-64 image (0x8664).
    header=$(od -An -tx1 -N2 "$exe" | tr -d ' ')
    offset=$(od -An -tu4 -j60 -N4 "$exe" | tr -d ' ')
    signature=$(od -An -tx1 -j"$offset" -N6 "$exe" | tr -d ' ')
    [ "$header" = 4d5a ] || { echo "kzisp-cli.exe does not start with MZ"; exit 1; }
    [ "$signature" = 504500006486 ] || { echo "no x86-64 PE header: $signature"; exit 1; }
    version=$("$wine" "$exe" --version 2>&1 | tr -d '\r')
    echo "$(basename "$zip"): $(stat -c %s "$zip") bytes, kzisp-cli.exe $(stat -c %s "$exe") bytes, says: $version"
    [[ $version == "kzisp-cli "* ]] || exit 1
    ;;
stop)
    WINEPREFIX=$1 "$wineserver" -k 2>/dev/null
    exit 0
    ;;
*)
    echo "unknown mode $mode"
    exit 2
    ;;
esac
