#!/usr/bin/env bash
# The README's first command (scripts/demo) installs and builds only what its update runs;
# scripts/test still installs everything; the README says where the built programs are.
#   demo_installs_what_it_runs.sh SOURCE_DIR
set -uo pipefail
src=$1
problems=()

build_only=$(bash "$src/scripts/install-deps" --build-only --list) ||
    problems+=("install-deps --build-only --list failed")
everything=$(bash "$src/scripts/install-deps" --list) || problems+=("install-deps --list failed")
for p in build-essential cmake ninja-build libcli11-dev libminizip-dev libudev-dev qt6-base-dev; do
    grep -qx "$p" <<<"$build_only" || problems+=("the demo does not install $p, which the build needs")
done
for p in googletest libgtest-dev libbenchmark-dev xvfb qemu-system-x86 dpkg-dev clang-format; do
    grep -qx "$p" <<<"$build_only" && problems+=("the demo installs $p, which it never uses")
    grep -qx "$p" <<<"$everything" || problems+=("scripts/test no longer installs $p")
done
grep -q 'install-deps --build-only' "$src/scripts/demo" ||
    problems+=("scripts/demo does not install only the build packages")
grep -qE 'cmake --build --preset demo --target kzisp-cli kzisp$' "$src/scripts/demo" ||
    problems+=("scripts/demo does not build only kzisp-cli and kzisp")
# CMake reads the presets' JSON itself (nothing else that parses JSON is installed).
check=$(mktemp)
trap 'rm -f "$check"' EXIT
cat >"$check" <<'CMAKE'
file(READ "${PRESETS}" json)
string(JSON presets GET "${json}" configurePresets)
string(JSON count LENGTH "${presets}")
math(EXPR last "${count} - 1")
foreach(i RANGE ${last})
    string(JSON name GET "${presets}" ${i} name)
    if(name STREQUAL "demo")
        string(JSON tests ERROR_VARIABLE unset GET "${presets}" ${i} cacheVariables KZISP_BUILD_TESTS)
        string(JSON bench ERROR_VARIABLE unset GET "${presets}" ${i} cacheVariables KZISP_BUILD_BENCH)
        if(tests STREQUAL "OFF" AND bench STREQUAL "OFF")
            return()
        endif()
    endif()
endforeach()
message(FATAL_ERROR "the demo preset leaves KZISP_BUILD_TESTS or KZISP_BUILD_BENCH on")
CMAKE
cmake -DPRESETS="$src/CMakePresets.json" -P "$check" >/dev/null 2>&1 ||
    problems+=("the demo preset builds tests or benchmarks")
grep -q 'install-deps$' "$src/scripts/test" || problems+=("scripts/test does not install everything")
grep -q 'build/demo/src/cli/kzisp-cli' "$src/README.md" ||
    problems+=("the README does not say where kzisp-cli is after scripts/demo")

if ((${#problems[@]})); then
    printf 'FAIL: %s\n' "${problems[@]}"
    exit 1
fi
echo "scripts/demo installs and builds only what it runs"
