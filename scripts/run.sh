#!/usr/bin/env bash
# Installs what is missing, builds, and starts the window (arguments go to the program).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
cmake --preset default
cmake --build --preset default --target veilscript
exec build/default/src/app/veilscript "$@"
