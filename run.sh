#!/usr/bin/env bash
# Installs what is missing, builds Harlequay and starts it.
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps.sh window
cmake --preset app >/dev/null
cmake --build --preset app --target harlequay
exec build/app/ui/qt/harlequay "$@"
