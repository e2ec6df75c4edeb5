#!/usr/bin/env bash
# Builds the fuzz targets and runs each for SECONDS (default 60) on a copy of
# its seed corpus, after replaying every input once kept in regressions/.
# Exits non-zero when any target finds a crash, a leak or a failed check.
set -euo pipefail

seconds="${1:-60}"
cd "$(dirname "$0")/.."
root="$PWD"

cmake --preset fuzz
cmake --build --preset fuzz

work="$(mktemp -d "${TMPDIR:-/tmp}/harlequay-fuzz-run-XXXXXX")"
trap 'rm -rf "$work"' EXIT
# The targets' scratch folders go there too, even when a target crashes.
export TMPDIR="$work"
artifacts="$root/build/fuzz/artifacts"
mkdir -p "$artifacts"

# target, longest input, dictionary
targets=(
    "fuzz_savegame 8192 savegame.dict"
    "fuzz_catalogue 4096 catalogue.dict"
    "fuzz_registry 4096 registry.dict"
    "fuzz_keyvalues 4096 keyvalues.dict"
)

failed=()
for entry in "${targets[@]}"; do
    read -r target max_len dict <<<"$entry"
    binary="$root/build/fuzz/fuzz/$target"
    log="$work/$target.log"

    regressions=("$root/fuzz/regressions/$target"/*)
    if [[ -e "${regressions[0]}" ]]; then
        echo "== $target: replaying ${#regressions[@]} regression inputs"
        if ! "$binary" "${regressions[@]}" >"$log" 2>&1; then
            tail -n 60 "$log"
            failed+=("$target (regressions)")
            continue
        fi
    fi

    echo "== $target: fuzzing for ${seconds}s"
    corpus="$work/corpus-$target"
    mkdir -p "$corpus"
    cp "$root/fuzz/corpus/$target"/* "$corpus/"
    if "$binary" "$corpus" \
        -dict="$root/fuzz/$dict" \
        -max_len="$max_len" \
        -max_total_time="$seconds" \
        -timeout=25 \
        -rss_limit_mb=2048 \
        -print_final_stats=1 \
        -artifact_prefix="$artifacts/$target-" >"$log" 2>&1; then
        grep -E '^(#[0-9]+[[:space:]]+DONE|stat::number_of_executed_units|stat::peak_rss_mb)' "$log" || true
    else
        tail -n 60 "$log"
        echo "== $target FAILED; the input is kept in $artifacts"
        failed+=("$target")
    fi
done

if ((${#failed[@]} > 0)); then
    echo "fuzzing failed: ${failed[*]}" >&2
    exit 1
fi
echo "fuzzing passed"
