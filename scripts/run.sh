#!/usr/bin/env bash
# Installs what is missing, builds Tarnwick and opens its window.
# Arguments are passed to the program. TARNWICK_PRESET picks the CMake preset.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

preset="${TARNWICK_PRESET:-default}"
cmake --preset "$preset"
cmake --build --preset "$preset" -j "$(nproc)" --target tarnwick

program="build/$preset/bin/tarnwick"
echo "Starting $program (settings.ini, n64emu.gcm and the payloads go in build/$preset/bin/)"
exec "$program" "$@"
