#!/usr/bin/env bash
# The man page and the bash completion name every command and option kzisp-cli's own
# --help lists, the completion offers chip names from the program, and both man pages
# render without a warning.
#   man_and_completion_test.sh KZISP_CLI SOURCE_DIR
set -uo pipefail
cli=$1
src=$2
page=$src/man/kzisp-cli.1
completion=$src/completion/kzisp-cli
problems=()

commands=$("$cli" --help | awk '/^Subcommands:/ { on = 1; next } on && /^  [a-z]/ { print $1 }')
[[ -n $commands ]] || problems+=("kzisp-cli --help lists no commands")
# In roff a dash in an option is written \-.
plain_page=$(sed 's/\\-/-/g' "$page")
for command in $commands; do
    grep -q "^\.SS $command\b" <<<"$plain_page" || problems+=("the man page has no section for $command")
    grep -qw -- "$command" "$completion" || problems+=("the completion does not offer $command")
    for option in $("$cli" "$command" --help | grep -oE '^ +--[a-z-]+' | tr -d ' '); do
        [[ $option == --help ]] && continue
        grep -q -- "$option\b" <<<"$plain_page" ||
            problems+=("the man page does not describe $command $option")
        grep -q -- "$option\b" "$completion" ||
            problems+=("the completion does not offer $command $option")
    done
done

# Completing as bash would, with the program under test first on the command line: on its
# own, and with bash-completion's helpers loaded as users' shells have them (the
# completion then parses the line with _init_completion).
bash_completion=/usr/share/bash-completion/bash_completion
helpers=(/dev/null)
if [[ -f $bash_completion ]]; then
    helpers+=("$bash_completion")
else
    echo "note: bash-completion is not installed; the completion is tried on its own only"
fi
complete_words() {
    bash -c 'source "$1"; source "$2"; shift 2; COMP_WORDS=("$@");
             COMP_CWORD=$((${#COMP_WORDS[@]} - 1)); COMP_LINE="$*"; COMP_POINT=${#COMP_LINE};
             _kzisp_cli; printf "%s\n" "${COMPREPLY[@]}"' _ "$helper" "$completion" "$@"
}
for helper in "${helpers[@]}"; do
    with=" (helpers: $helper)"
    [[ $(complete_words "$cli" fl) == flash ]] ||
        problems+=("'kzisp-cli fl' does not complete to flash$with")
    chips=$(complete_words "$cli" flash --chip KZR31)
    grep -qx KZR31100 <<<"$chips" && grep -qx KZR31210 <<<"$chips" ||
        problems+=("'flash --chip KZR31' does not offer KZR31100 and KZR31210$with: $chips")
    grep -qx -- --no-boot-loader-search <<<"$(complete_words "$cli" flash --no-b)" ||
        problems+=("'flash --no-b' does not complete$with")
done

if command -v man >/dev/null; then
    for p in "$page" "$src/man/kzisp.1"; do
        warnings=$(MANWIDTH=80 man --warnings -l "$p" 2>&1 >/dev/null)
        [[ -z $warnings ]] || problems+=("$p renders with warnings: $warnings")
    done
else
    echo "note: man is not installed; the pages' rendering is not checked"
fi

if ((${#problems[@]})); then
    printf 'FAIL: %s\n' "${problems[@]}"
    exit 1
fi
echo "man page and completion cover every command and option"
