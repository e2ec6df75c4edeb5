#!/usr/bin/env bash
# Installs what is missing, builds Harlequay and starts it.
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps.sh window
cmake --preset app >/dev/null
cmake --build --preset app --target harlequay
# Without a display Qt would abort with a message about its plugins.
if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}${QT_QPA_PLATFORM:-}" ]; then
    echo "run.sh: built build/app/ui/qt/harlequay, but there is no display to show it on" \
        "(neither DISPLAY nor WAYLAND_DISPLAY is set)" >&2
    exit 1
fi
exec build/app/ui/qt/harlequay "$@"
