#!/usr/bin/env bash
# Installs what is missing, cross-builds tarnwick-serve and console-sim for
# arm64 Linux and runs the core test suite under qemu-user. The test across
# the two builds also needs a native build of the same sources: its folder is
# the first argument (default: build/default, built here when it lacks the
# two programs).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh --tests --arm64

native_build="$(realpath -m "${1:-build/default}")"
jobs="$(nproc)"
if [[ ! -x "$native_build/bin/tarnwick-serve" || ! -x "$native_build/tools/console-sim/console-sim" ]]; then
  cmake --preset default
  cmake --build --preset default -j "$jobs" --target tarnwick-serve console-sim
  native_build="$(realpath build/default)"
fi

cmake --preset arm64 -DTARNWICK_LINUX_BUILD="$native_build"
cmake --build --preset arm64 -j "$jobs"
started="$SECONDS"
status=0
ctest --preset arm64 -j "$jobs" --no-tests=error || status=$?
echo "The arm64 suite took $((SECONDS - started)) s under qemu-user."
grep -ho 'SKIP: .*' build/arm64/Testing/Temporary/LastTest.log | sort -u || true
exit "$status"
