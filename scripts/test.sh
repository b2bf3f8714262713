#!/usr/bin/env bash
# Installs what is missing, builds Tarnwick and runs the whole test suite.
# TARNWICK_PRESET picks the CMake preset (default, ci, asan, tsan).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

preset="${TARNWICK_PRESET:-default}"
jobs="$(nproc)"
cmake --preset "$preset"
cmake --build --preset "$preset" -j "$jobs"
ctest --preset "$preset" -j "$jobs"
