#!/usr/bin/env bash
# Installs what is missing, cross-builds Tarnwick for 64-bit Windows and runs
# its test suite under Wine. The test across the two builds also needs a Linux
# build of the same sources: its folder is the first argument (default:
# build/default, built here when it lacks the two programs).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh --tests --windows

source scripts/cross-build.sh
cross_build windows "${1:-}"
status=0
ctest --preset windows -j "$jobs" --no-tests=error || status=$?
# Tests that could not run here say why; show it in the summary too.
grep -ho 'SKIP: .*' build/windows/Testing/Temporary/LastTest.log | sort -u || true
exit "$status"
