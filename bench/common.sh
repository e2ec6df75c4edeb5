# Sourced by the bench scripts: builds the bench preset from the repository's
# root and makes the temporary folder $work, removed on exit (PREFIX names it).
bench_prepare() {
    cd "$(dirname "${BASH_SOURCE[0]}")/.."
    cmake --preset bench >/dev/null
    cmake --build --preset bench
    work="$(mktemp -d "${TMPDIR:-/tmp}/harlequay-$1-XXXXXX")"
    trap 'rm -rf "$work"' EXIT
}
