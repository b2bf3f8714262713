#!/usr/bin/env bash
# What a console would see: tarnwick-serve at its pacing serves a small disc
# image on 127.0.0.1 to console-sim --model, once for every pacing and every
# model of the grid below, a fresh server each time; one table line each:
# frames the model lost, the modelled time and rate of the read, the wall
# time, and the pace the server ended at.
#
# usage: bench/model_bench.sh [BUILD_DIR]   (default build/default)
# MODEL_BENCH_BYTES sets the bytes read per run (default 1 MiB: behind
# 100 Mbit/s the default bursts lose half their frames and a MiB takes ~20 s).
set -euo pipefail
cd "$(dirname "$0")/.."

build="${1:-build/default}"
serve="$build/bin/tarnwick-serve"
sim="$build/tools/console-sim/console-sim"
for program in "$serve" "$sim"; do
  if [[ ! -x "$program" ]]; then
    echo "model_bench: $program is missing; build it: cmake --build $build --target tarnwick-serve console-sim" >&2
    exit 2
  fi
done
bytes="${MODEL_BENCH_BYTES:-1048576}"

# Pacings as "label|tarnwick-serve options": the default "Delay" 20 and
# "Frequency" 16 in bursts, the same average rate evenly spaced, and the pace
# that the server finds from the console's resends, starting there.
pacings=(
  "default bursts|"
  "even pacing|--even-pacing"
  "automatic|--auto-pace"
)
# Models as "link Mbit/s|drain MB/s|ring pages|switch buffer bytes".
models=(
  "10|3|15|0"
  "100|3|15|0"
  "100|3|15|65536"
)

work="$(mktemp -d)"
server_pid=""
cleanup() {
  if [[ -n "$server_pid" ]]; then
    kill "$server_pid" 2>/dev/null || true
    wait "$server_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

head -c "$bytes" /dev/urandom >"$work/disc.img"
: >"$work/settings.ini"

# Starts tarnwick-serve with the given options on a free port of 127.0.0.1.
start_server() {
  local attempt
  for ((attempt = 0; attempt < 8; ++attempt)); do
    port=$((20000 + RANDOM % 20000))
    "$serve" --settings "$work/settings.ini" --image "$work/disc.img" --type 0 --no-loader \
      --set "GC Address=127.0.0.1" --set "PC Address=127.0.0.1" --set "PC Port=$port" \
      --stats-every 3600 "$@" >"$work/serve.log" 2>&1 &
    server_pid=$!
    sleep 0.3
    if kill -0 "$server_pid" 2>/dev/null; then
      return 0
    fi
    wait "$server_pid" 2>/dev/null || true
    server_pid=""
  done
  echo "model_bench: tarnwick-serve did not start; its last words:" >&2
  cat "$work/serve.log" >&2
  exit 1
}

stop_server() {
  kill "$server_pid" 2>/dev/null || true
  wait "$server_pid" 2>/dev/null || true
  server_pid=""
}

echo "tarnwick-serve to console-sim --model on 127.0.0.1, $bytes bytes a run"
printf '%-16s %6s %6s %5s %7s %8s %8s %8s %9s %7s  %s\n' pacing "link" drain ring switch frames \
  "lost %" "model s" "model MB/s" "wall s" "pace at the end"
for pacing in "${pacings[@]}"; do
  label="${pacing%%|*}"
  read -r -a options <<<"${pacing#*|}"
  for model in "${models[@]}"; do
    IFS='|' read -r link drain ring switch <<<"$model"
    # A server of its own for every model: the automatic pace learnt behind
    # one must not carry over to the next.
    start_server "${options[@]}"
    if ! "$sim" --port "$port" --length "$bytes" --verify "$work/disc.img" --model \
      --model-link "$link" --model-drain "$drain" --model-ring "$ring" \
      --model-switch-buffer "$switch" >"$work/sim.log" 2>&1; then
      echo "model_bench: console-sim failed:" >&2
      cat "$work/sim.log" >&2
      exit 1
    fi
    # "read N of N bytes ... in S s, ..." and "model: frames F, lost R in the
    # ring and W at the switch (P %), read in M s modelled, X MB/s".
    wall="$(sed -n 's/^read .* in \([0-9.]*\) s,.*/\1/p' "$work/sim.log")"
    frames="$(sed -n 's/^model: frames \([0-9]*\),.*/\1/p' "$work/sim.log")"
    share="$(sed -n 's/^model: frames .*(\([0-9.]*\) %).*/\1/p' "$work/sim.log")"
    modelled="$(sed -n 's/^model: frames .* read in \([0-9.]*\) s modelled, \([0-9.]*\) MB\/s/\1/p' "$work/sim.log")"
    rate="$(sed -n 's/^model: frames .* read in \([0-9.]*\) s modelled, \([0-9.]*\) MB\/s/\2/p' "$work/sim.log")"
    stop_server
    # The server's last report ends with the pace it served at: "pace D/F even".
    pace="$(sed -n 's/^Served .*, pace \(.*\)$/\1/p' "$work/serve.log" | tail -n 1)"
    printf '%-16s %6s %6s %5s %7s %8s %8s %8s %9s %7s  %s\n' "$label" "$link" "$drain" "$ring" \
      "$switch" "$frames" "$share" "$modelled" "$rate" "$wall" "${pace:--}"
  done
done
