# What the signal tests of kzisp-cli share, sourced by each: the program and the source
# folder from the arguments, a work folder removed on exit, the list of problems found, and
# wait_for.
#   source signal_test_helpers.sh KZISP_CLI SOURCE_DIR
cli=$1
src=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
problems=()

# Waits up to 20 s for a line matching $2 in file $1.
wait_for() {
    for _ in $(seq 200); do
        grep -q -- "$2" "$1" 2>/dev/null && return 0
        sleep 0.1
    done
    return 1
}
