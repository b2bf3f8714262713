#!/usr/bin/env bash
# Installs what building and running need (only what is missing), builds
# everything the README names (the window tarnwick, tarnwick-serve,
# console-sim, the ASPI library, the manual pages) and opens the window.
# Arguments are passed to the window program. TARNWICK_PRESET picks the
# CMake preset.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

preset="${TARNWICK_PRESET:-default}"
cmake --preset "$preset"
cmake --build --preset "$preset" -j "$(nproc)" --target programs

program="build/$preset/bin/tarnwick"
echo "Built $program, build/$preset/bin/tarnwick-serve, build/$preset/tools/console-sim/console-sim"
echo "and the manual pages in build/$preset/man/ (cmake --install build/$preset installs them all)."
echo "Starting $program (settings.ini, n64emu.gcm and the payloads go in build/$preset/bin/)"
exec "$program" "$@"
