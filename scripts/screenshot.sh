#!/usr/bin/env bash
# Renders the main window as it first shows (default settings, the usage
# banner in the log) into docs/window.png, or into the PNG file given as the
# only argument. Uses Qt's offscreen platform, so no display is needed.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
preset=${TARNWICK_PRESET:-default}
build=${TARNWICK_BUILD_DIR:-$root/build/$preset}
output=${1:-$root/docs/window.png}

bash "$root/scripts/install-deps.sh"
cmake --preset "$preset" -S "$root" -B "$build" >/dev/null
cmake --build "$build" --target tarnwick-screenshot

mkdir -p "$(dirname "$output")"
QT_QPA_PLATFORM=offscreen "$build/screenshot/tarnwick-screenshot" "$output"
echo "Wrote $output"
