#!/usr/bin/env bash
# Builds the libFuzzer targets (and only what they link) with clang and runs
# each for a while, starting from the seeds in tests/fuzz/corpus/<target>/.
# The seeds are copied into the build's corpus, which the fuzzer grows, so
# that the committed ones are never written.
# Usage: scripts/fuzz.sh [seconds per target, default 30]
set -euo pipefail
cd "$(dirname "$0")/.."

seconds="${1:-30}"
bash scripts/install-deps.sh --tests
cmake --preset fuzz
cmake --build --preset fuzz -j "$(nproc)"

for target in datagram_fuzz settings_load_fuzz; do
  corpus="build/fuzz/corpus/$target"
  mkdir -p "$corpus"
  cp -- tests/fuzz/corpus/"$target"/* "$corpus/"
  echo "== $target for ${seconds}s"
  (cd build/fuzz && "./tests/fuzz/$target" -max_total_time="$seconds" -timeout=10 \
     -rss_limit_mb=2048 -print_final_stats=1 "corpus/$target")
done
