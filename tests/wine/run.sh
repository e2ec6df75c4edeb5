#!/bin/sh
# run.sh LOADER PROGRAM [ARG...]: runs a test program under Wine and passes
# its output on. Run straight from ctest, about one Wine start in a thousand
# ended at once with an error and no output at all; with the output going to
# files first, as here, none has. Should it happen all the same, a start
# that wrote nothing and failed is made once more, and says so: a test
# program always writes before it ends, so one that ran and failed is never
# started again.
loader=$1
shift
# Windows appear on the tests' own Xvfb (prefix.sh), never on the user's
# display.
unset DISPLAY
if [ -n "${HARLEQUAY_WINE_DISPLAY:-}" ] && [ -s "$HARLEQUAY_WINE_DISPLAY" ]; then
    DISPLAY=":$(cat "$HARLEQUAY_WINE_DISPLAY")"
    export DISPLAY
fi
out=$(mktemp)
err=$(mktemp)
trap 'rm -f "$out" "$err"' EXIT
for attempt in 1 2; do
    "$loader" "$@" >"$out" 2>"$err"
    status=$?
    if [ "$status" -eq 0 ] || [ -s "$out" ] || [ -s "$err" ]; then
        break
    fi
    echo "run.sh: Wine ended $1 with status $status before it wrote anything" >&2
done
cat "$out"
cat "$err" >&2
exit "$status"
