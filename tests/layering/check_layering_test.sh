#!/usr/bin/env bash
# scripts/check-layering on copies of the source tree, each with one fault planted: it must
# pass the tree as it is and fail, naming the fault, on each planted one.
#   check_layering_test.sh SOURCE_DIR
set -euo pipefail
export LC_ALL=C.UTF-8
source_dir=$(cd "$1" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

fresh_copy() {
    rm -rf "$work/tree"
    mkdir -p "$work/tree"
    cp -r "$source_dir/src" "$source_dir/CMakeLists.txt" "$work/tree/"
}

# expect_failure WHAT PATTERN: the check fails and its report matches PATTERN.
expect_failure() {
    local what=$1 pattern=$2 report
    if report=$(bash "$source_dir/scripts/check-layering" "$work/tree" 2>&1); then
        echo "FAIL: $what: check-layering passed"
        failures=$((failures + 1))
    elif ! grep -qE -- "$pattern" <<<"$report"; then
        echo "FAIL: $what: the report does not say /$pattern/:"
        echo "$report"
        failures=$((failures + 1))
    else
        echo "ok: $what"
    fi
}

fresh_copy
if report=$(bash "$source_dir/scripts/check-layering" "$work/tree" 2>&1); then
    echo "ok: the tree as it is"
else
    echo "FAIL: the tree as it is:"
    echo "$report"
    failures=$((failures + 1))
fi

# A dependency declared that no file uses: the isp library naming the catalogue again.
fresh_copy
sed -i 's/PUBLIC kzisp_bytes$/PUBLIC kzisp_bytes kzisp_catalogue/' "$work/tree/src/isp/CMakeLists.txt"
grep -q kzisp_catalogue "$work/tree/src/isp/CMakeLists.txt" || { echo "FAIL: could not plant"; exit 1; }
expect_failure "a declared dependency no file uses" \
    'kzisp_isp names kzisp_catalogue, but no file of src/isp includes a header of src/catalogue'

# ... and the controller naming the desktop services' implementations.
fresh_copy
sed -i 's/PRIVATE kzisp_bytes kzisp_timing)/PRIVATE kzisp_bytes kzisp_desktop kzisp_timing)/' \
    "$work/tree/src/controller/CMakeLists.txt"
expect_failure "the controller naming kzisp_desktop" \
    'kzisp_controller names kzisp_desktop, but no file of src/controller includes'

# An include of a library the module does not name.
fresh_copy
sed -i '1i #include "sim/sim_backend.h"' "$work/tree/src/isp/isp_result.cpp"
expect_failure "an include of an undeclared library" \
    'src/isp/isp_result.cpp:1: #include "sim/sim_backend.h"'

# A library naming one above it.
fresh_copy
sed -i 's/PUBLIC kzisp_bytes$/PUBLIC kzisp_bytes kzisp_engine/' "$work/tree/src/isp/CMakeLists.txt"
expect_failure "a dependency upwards" 'kzisp_isp names kzisp_engine, whose folder'

if ((failures)); then
    echo "$failures case(s) failed"
    exit 1
fi
