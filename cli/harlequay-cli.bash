# bash completion for harlequay-cli                        -*- shell-script -*-

_harlequay_cli() {
    local cur=${COMP_WORDS[COMP_CWORD]}
    COMPREPLY=()
    # --game-dir DIR may come before the command.
    local first=1
    while ((COMP_CWORD > first)) && [[ ${COMP_WORDS[first]} == --game-dir ]]; do
        first=$((first + 2))
    done
    if ((COMP_CWORD == first - 1)); then
        compopt -o filenames 2>/dev/null
        mapfile -t COMPREPLY < <(compgen -d -- "$cur")
        return 0
    fi
    if ((COMP_CWORD == first)); then
        local words='list count fix'
        ((first == 1)) && words+=' --game-dir --help --version'
        mapfile -t COMPREPLY < <(compgen -W "$words" -- "$cur")
        return 0
    fi
    case ${COMP_WORDS[first]} in
    count | fix)
        # Every later word is a savegame: offer *.gam files (the game writes
        # some in capitals) and the folders on the way to them. A bare name
        # opens the current folder's file when there is one, so these are
        # what harlequay-cli opens.
        compopt -o filenames 2>/dev/null
        local entry path
        while IFS= read -r entry; do
            path=$entry
            # compgen keeps the typed tilde; test the folder it stands for.
            # shellcheck disable=SC2088
            [[ $path == "~/"* ]] && path=$HOME/${path#"~/"}
            if [[ -d $path || ${path,,} == *.gam ]]; then
                COMPREPLY+=("$entry")
            fi
        done < <(compgen -f -- "$cur")
        ;;
    esac
    return 0
}
complete -F _harlequay_cli harlequay-cli
