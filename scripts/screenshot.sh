#!/usr/bin/env bash
# Renders the main window as it first shows (default settings, the usage
# banner in the log) into docs/window.png, and while it serves a generated
# disc over 127.0.0.1 (statistics in the title) into docs/window-serving.png,
# and with the offer to answer a console that knocked from 127.0.0.2 into
# docs/console-offer.png; or into the three PNG files given. Uses Qt's offscreen platform, so no display
# is needed.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
preset=${TARNWICK_PRESET:-default}
build=${TARNWICK_BUILD_DIR:-$root/build/$preset}
output=${1:-$root/docs/window.png}
serving=${2:-$root/docs/window-serving.png}
offer=${3:-$root/docs/console-offer.png}

bash "$root/scripts/install-deps.sh"
cmake --preset "$preset" -S "$root" -B "$build" >/dev/null
cmake --build "$build" --target tarnwick-screenshot

mkdir -p "$(dirname "$output")" "$(dirname "$serving")" "$(dirname "$offer")"
QT_QPA_PLATFORM=offscreen "$build/screenshot/tarnwick-screenshot" "$output" "$serving" "$offer"
echo "Wrote $output, $serving and $offer"
