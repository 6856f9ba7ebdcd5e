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

# plant FILE SED_EXPRESSION: edits a file of the copy; a plant that changes nothing is a
# broken test, not a passing one.
plant() {
    local file=$work/tree/$1 before
    before=$(cat "$file")
    sed -i "$2" "$file"
    if [ "$(cat "$file")" = "$before" ]; then
        echo "FAIL: could not plant '$2' in $1"
        exit 1
    fi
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
plant src/isp/CMakeLists.txt 's/PUBLIC kzisp_bytes/PUBLIC kzisp_bytes kzisp_catalogue/'
expect_failure "a declared dependency no file uses" \
    'kzisp_isp names kzisp_catalogue, but no file of src/isp includes a header of src/catalogue'

# ... and the controller naming the desktop services' implementations.
fresh_copy
plant src/controller/CMakeLists.txt 's/PRIVATE /PRIVATE kzisp_desktop /'
expect_failure "the controller naming kzisp_desktop" \
    'kzisp_controller names kzisp_desktop, but no file of src/controller includes'

# An include of a library the module does not name.
fresh_copy
plant src/isp/isp_result.cpp '1i #include "sim/sim_backend.h"'
expect_failure "an include of an undeclared library" \
    'src/isp/isp_result.cpp:1: #include "sim/sim_backend.h"'

# A library naming one above it.
fresh_copy
plant src/isp/CMakeLists.txt 's/PUBLIC kzisp_bytes/PUBLIC kzisp_bytes kzisp_engine/'
expect_failure "a dependency upwards" 'kzisp_isp names kzisp_engine, whose folder'

if ((failures)); then
    echo "$failures case(s) failed"
    exit 1
fi
