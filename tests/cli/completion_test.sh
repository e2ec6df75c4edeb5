#!/usr/bin/env bash
# Completes harlequay-cli command lines with the bash completion given as $1,
# in a temporary folder of savegames and other files, and has the program
# given as $2 open what the completion offers.
set -uo pipefail

completion=$(realpath "$1")
cli=$(realpath "$2")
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

# Completes the words given (the last is the one being typed) into COMPREPLY.
complete_words() {
    COMP_WORDS=(harlequay-cli "$@")
    COMP_CWORD=$#
    COMP_LINE="${COMP_WORDS[*]}"
    COMP_POINT=${#COMP_LINE}
    COMPREPLY=()
    _harlequay_cli harlequay-cli "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
}

# Completes the words given and compares the sorted offers with the expected
# ones, given after "::".
expect() {
    local words=() expected=()
    while [ "$1" != "::" ]; do
        words+=("$1")
        shift
    done
    shift
    expected=("$@")
    complete_words "${words[@]}"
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

expect "" :: list count fix --game-dir --help --version
expect c :: count
expect f :: fix
expect --h :: --help
expect -- :: --game-dir --help --version
# The installation's folder, then the commands and their files after it.
expect --game-dir "" :: saves "with space" home
expect --game-dir saves "" :: list count fix
expect --game-dir saves count "" :: a.gam LASTGAME.GAM saves "with space" home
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

# The game, in a Wine prefix whose savegame folder holds files of the same
# names as the current folder.
prefix=$work/prefix
savegames=$prefix/drive_c/Games/ANNO1602/savegame
mkdir -p "$prefix/dosdevices" "$savegames"
ln -s ../drive_c "$prefix/dosdevices/c:"
printf '%s\n' 'WINE REGISTRY Version 2' '' '[Software\\ANNO1602] 1' \
    '"INSTALL_DIR"="C:\\Games\\ANNO1602"' >"$prefix/user.reg"
touch "$savegames/a.gam" "$savegames/LASTGAME.GAM" "$savegames/b.gam"

# Completes the words given and has harlequay-cli count every file offered:
# the path it reports is the file offered, from the current folder.
expect_opened() {
    complete_words "$@"
    local offered opened got checked=0
    for offered in "${COMPREPLY[@]}"; do
        [ -f "$offered" ] || continue
        opened=$offered
        [[ $offered == */* ]] || opened=./$offered
        got=$(WINEPREFIX=$prefix "$cli" count "$offered" 2>&1)
        if [ "$got" != "$opened: 0 bad tiles" ]; then
            echo "FAIL: harlequay-cli count $offered (offered for: $*|)"
            echo "  expected: $opened: 0 bad tiles"
            echo "  got:      $got"
            failures=$((failures + 1))
        fi
        checked=$((checked + 1))
    done
    if [ "$checked" -eq 0 ]; then
        echo "FAIL: no file offered for: $*|"
        failures=$((failures + 1))
    fi
}

expect_opened count ""
expect_opened fix a.gam ""
expect_opened count L
expect_opened count saves/
expect_opened count "with space/"

if [ "$failures" -ne 0 ]; then
    echo "$failures case(s) failed"
    exit 1
fi
echo "all cases passed"
