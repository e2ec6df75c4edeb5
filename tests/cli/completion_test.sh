#!/usr/bin/env bash
# Completes harlequay-cli command lines with the bash completion given as $1,
# in a temporary folder of savegames and other files.
set -uo pipefail

completion=$(realpath "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
mkdir -p saves/old "with space" home/games
touch a.gam LASTGAME.GAM notes.txt gam saves/b.gam saves/b.txt saves/old/c.gam \
    "with space/d e.gam" home/games/e.gam
export HOME=$work/home

# shellcheck source=/dev/null
source "$completion"
failures=0

# Completes the words given (the last is the one being typed) and compares
# the sorted offers with the expected ones, given after "::".
expect() {
    local words=() expected=()
    while [ "$1" != "::" ]; do
        words+=("$1")
        shift
    done
    shift
    expected=("$@")
    COMP_WORDS=(harlequay-cli "${words[@]}")
    COMP_CWORD=${#words[@]}
    COMP_LINE="${COMP_WORDS[*]}"
    COMP_POINT=${#COMP_LINE}
    COMPREPLY=()
    _harlequay_cli harlequay-cli "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
    local got wanted
    got=$(printf '%s\n' "${COMPREPLY[@]}" | LC_ALL=C sort)
    wanted=$(printf '%s\n' "${expected[@]}" | LC_ALL=C sort)
    if [ "$got" != "$wanted" ]; then
        echo "FAIL: harlequay-cli ${words[*]}|"
        echo "  expected: $(echo "$wanted" | paste -sd '|')"
        echo "  got:      $(echo "$got" | paste -sd '|')"
        failures=$((failures + 1))
    fi
}

complete -p harlequay-cli | grep -q -- '-F _harlequay_cli' ||
    { echo "FAIL: no completion registered for harlequay-cli"; exit 1; }

expect "" :: list count fix --help --version
expect c :: count
expect f :: fix
expect --h :: --help
expect -- :: --help --version
expect x ::
expect count "" :: a.gam LASTGAME.GAM saves "with space" home
expect fix "" :: a.gam LASTGAME.GAM saves "with space" home
expect fix a.gam saves/ :: saves/b.gam saves/old
expect count a.gam LASTGAME.GAM L :: LASTGAME.GAM
expect count saves/old/ :: saves/old/c.gam
expect count "with space/" :: "with space/d e.gam"
# The typed tilde stays as it was typed.
# shellcheck disable=SC2088
expect count "~/g" :: "~/games"
# shellcheck disable=SC2088
expect count "~/games/" :: "~/games/e.gam"
expect count n ::
expect list "" ::
expect --help "" ::
expect --version "" ::
expect unknown "" ::

if [ "$failures" -ne 0 ]; then
    echo "$failures case(s) failed"
    exit 1
fi
echo "all cases passed"
