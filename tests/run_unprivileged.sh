#!/bin/bash
# Runs one Google Test case as an ordinary user. Some behaviour can only be seen without
# root (a file whose mode forbids opening it, a folder that may not be listed), and CI runs
# as root; there the case runs as nobody (65534:65534, no supplementary groups) instead of
# being skipped.
#
# Usage: run_unprivileged.sh TEST_PROGRAM SUITE.CASE
#
# Not root: runs the case directly. Root: copies the program into a fresh folder under /tmp
# (the build tree may sit in a folder nobody cannot enter), gives nobody a private TMPDIR
# and HOME there, and runs it with setpriv. Passes only when the case ran and passed: a case
# that skips, fails or was not found (a misspelt name selects nothing and gtest exits 0)
# fails. Exits 77 (skipped) only when root cannot become nobody here.
set -u

fail() {
    echo "FAILED: $*"
    exit 1
}

[ $# -eq 2 ] || fail "usage: $0 TEST_PROGRAM SUITE.CASE"
program=$1
case_name=$2
[ -x "$program" ] || fail "$program is not an executable"

scratch=$(mktemp -d /tmp/kzisp-unprivileged.XXXXXX) || fail "cannot create a folder in /tmp"
trap 'rm -rf "$scratch"' EXIT
log=$scratch/output.txt

runner=()
if [ "$(id -u)" -eq 0 ]; then
    if ! command -v setpriv >/dev/null; then
        echo "SKIPPED: setpriv is missing (package util-linux), so $case_name cannot drop root"
        exit 77
    fi
    # A user namespace that maps no uid 65534 cannot give up root this way.
    if ! why=$(setpriv --reuid=65534 --regid=65534 --clear-groups true 2>&1); then
        echo "SKIPPED: cannot become uid 65534 here ($why), so $case_name cannot drop root"
        exit 77
    fi
    user=$scratch/user
    chmod 0755 "$scratch"
    mkdir -m 0700 "$user" && chown 65534:65534 "$user" || fail "cannot prepare $user"
    cp "$program" "$scratch/" && chmod 0755 "$scratch/$(basename "$program")" ||
        fail "cannot copy $program"
    program=$scratch/$(basename "$program")
    # The source tree may sit in a folder nobody cannot enter too: the example firmware the
    # cases read goes beside the program (examplePath in the tests takes KZISP_EXAMPLES).
    examples=$scratch/examples
    cp -R "$(dirname "$0")/../examples" "$examples" && chmod -R a+rX "$examples" ||
        fail "cannot copy the examples"
    # A sanitizer's suppressions file sits in the build tree as well: nobody reads a copy.
    tsan_options=${TSAN_OPTIONS-}
    if [[ $tsan_options =~ (^|:)suppressions=([^:]+) ]]; then
        supp=${BASH_REMATCH[2]}
        cp "$supp" "$scratch/tsan.supp" && chmod 0644 "$scratch/tsan.supp" ||
            fail "cannot copy the suppressions file $supp"
        tsan_options=${tsan_options/suppressions=$supp/suppressions=$scratch/tsan.supp}
    fi
    runner=(setpriv --reuid=65534 --regid=65534 --clear-groups
            env -u XDG_RUNTIME_DIR HOME="$user" TMPDIR="$user" KZISP_EXAMPLES="$examples"
            TSAN_OPTIONS="$tsan_options")
    echo "running $case_name as nobody (uid 65534), since this runs as root"
fi

"${runner[@]}" "$program" --gtest_filter="$case_name" 2>&1 | tee "$log"
code=${PIPESTATUS[0]}
[ "$code" -eq 0 ] || fail "$case_name exited with $code"
grep -qF "[       OK ] $case_name (" "$log" || fail "$case_name did not run and pass"
