#!/usr/bin/env bash
# Installs what is missing, cross-builds tarnwick-serve and console-sim for
# arm64 Linux and runs the core test suite under qemu-user. The test across
# the two builds also needs a native build of the same sources: its folder is
# the first argument (default: build/default, built here when it lacks the
# two programs).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh --tests --arm64

source scripts/cross-build.sh
cross_build arm64 "${1:-}"
started="$SECONDS"
status=0
ctest --preset arm64 -j "$jobs" --no-tests=error || status=$?
echo "The arm64 suite took $((SECONDS - started)) s under qemu-user."
grep -ho 'SKIP: .*' build/arm64/Testing/Temporary/LastTest.log | sort -u || true
exit "$status"
