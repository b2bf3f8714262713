#!/usr/bin/env bash
# Installs what is missing, cross-builds Tarnwick for 64-bit Windows and runs
# its test suite under Wine. The test across the two builds also needs a Linux
# build of the same sources: its folder is the first argument (default:
# build/default, built here when it lacks the two programs).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh --tests --windows

linux_build="$(realpath -m "${1:-build/default}")"
jobs="$(nproc)"
if [[ ! -x "$linux_build/bin/tarnwick-serve" || ! -x "$linux_build/tools/console-sim/console-sim" ]]; then
  cmake --preset default
  cmake --build --preset default -j "$jobs" --target tarnwick-serve console-sim
  linux_build="$(realpath build/default)"
fi

cmake --preset windows -DTARNWICK_LINUX_BUILD="$linux_build"
cmake --build --preset windows -j "$jobs"
status=0
ctest --preset windows -j "$jobs" --no-tests=error || status=$?
# Tests that could not run here say why; show it in the summary too.
grep -ho 'SKIP: .*' build/windows/Testing/Temporary/LastTest.log | sort -u || true
exit "$status"
