#!/usr/bin/env bash
# Renders the main window as it first shows (default settings, the usage
# banner in the log) into docs/window.png, and while it serves a generated
# disc over 127.0.0.1 (statistics in the title) into docs/window-serving.png;
# or into the two PNG files given. Uses Qt's offscreen platform, so no display
# is needed.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
preset=${TARNWICK_PRESET:-default}
build=${TARNWICK_BUILD_DIR:-$root/build/$preset}
output=${1:-$root/docs/window.png}
serving=${2:-$root/docs/window-serving.png}

bash "$root/scripts/install-deps.sh"
cmake --preset "$preset" -S "$root" -B "$build" >/dev/null
cmake --build "$build" --target tarnwick-screenshot

mkdir -p "$(dirname "$output")" "$(dirname "$serving")"
QT_QPA_PLATFORM=offscreen "$build/screenshot/tarnwick-screenshot" "$output" "$serving"
echo "Wrote $output and $serving"
