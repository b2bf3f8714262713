#!/usr/bin/env bash
# Installs what is missing, builds Tarnwick and runs the whole test suite:
# the Linux build, then the Windows build under Wine (with TARNWICK_WINDOWS=0,
# the Linux build only), then the arm64 build under qemu-user (left out with
# TARNWICK_ARM64=0). TARNWICK_PRESET picks the Linux preset (default, ci,
# asan, tsan); the sanitizer presets run the Linux suite only.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh --tests

preset="${TARNWICK_PRESET:-default}"
jobs="$(nproc)"
cmake --preset "$preset"
cmake --build --preset "$preset" -j "$jobs"
# A build that found no GoogleTest has no tests: that is a failure here.
ctest --preset "$preset" -j "$jobs" --no-tests=error

case "$preset" in
  asan | tsan) ;;
  *)
    if [[ "${TARNWICK_WINDOWS:-1}" != 0 ]]; then
      echo "== windows"
      bash scripts/test-windows.sh "build/$preset"
    fi
    if [[ "${TARNWICK_ARM64:-1}" != 0 ]]; then
      echo "== arm64"
      bash scripts/test-arm64.sh "build/$preset"
    fi
    ;;
esac
