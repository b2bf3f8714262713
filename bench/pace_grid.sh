#!/usr/bin/env bash
# The pacing grid: tarnwick-serve serves a plain 32 MiB image on 127.0.0.1 to
# console-sim --model, which reads it from offset 0 (the same load as the rom
# disc's 32 MiB window), for every model of the grid (links 10 and 100 Mbit/s,
# drains 1 to 4 MB/s, rings of 15 and 31 pages, switch buffers 0 and 64 KiB)
# and every pacing: the default bursts ("Delay" 20, "Frequency" 16), the same
# rate evenly spaced, automatic pacing, and a sweep of fixed paces around the
# drain's rate, of which the fastest is the model's best fixed pace. One
# server per run, each on a port of its own; the runs are sleep-bound, so
# many go at once.
#
# usage: bench/pace_grid.sh [BUILD_DIR]   (default build/default)
# Environment:
#   MODEL_BENCH_BYTES  bytes read per run (default 33554432; 2097152 for a
#                      quick look)
#   PACE_GRID_JOBS     runs at the same time (default 16)
#   PACE_GRID_CAP      seconds after which the default, even and automatic
#                      runs stop and are told as "> cap" (default 120); the
#                      sweep's runs stop at half of it, as no best pace is
#                      that slow
#   PACE_GRID_MODELS   the models to run, "link/drain/ring/switch" words
#                      (default the whole grid)
#   PACE_GRID_PACINGS  an extended regular expression: only the pacings whose
#                      label it matches run ("automatic", "even 20/16|no
#                      pauses"; default all)
#   PACE_GRID_DETAIL   a file for one line per run (default none)
set -euo pipefail
cd "$(dirname "$0")/.."

build="${1:-build/default}"
serve="$build/bin/tarnwick-serve"
sim="$build/tools/console-sim/console-sim"
for program in "$serve" "$sim"; do
  if [[ ! -x "$program" ]]; then
    echo "pace_grid: $program is missing; build it: cmake --build $build --target tarnwick-serve console-sim" >&2
    exit 2
  fi
done
bytes="${MODEL_BENCH_BYTES:-33554432}"
jobs="${PACE_GRID_JOBS:-16}"
cap="${PACE_GRID_CAP:-120}"
sweep_cap=$((cap / 2))
detail="${PACE_GRID_DETAIL:-}"
pacings="${PACE_GRID_PACINGS:-}"

if [[ -n "${PACE_GRID_MODELS:-}" ]]; then
  read -r -a models <<<"$PACE_GRID_MODELS"
else
  models=()
  for link in 10 100; do
    for drain in 1 2 3 4; do
      for ring in 15 31; do
        for switch in 0 65536; do
          models+=("$link/$drain/$ring/$switch")
        done
      done
    done
  done
fi

# The fixed paces of the sweep for a model, as "label|options" lines: evenly
# spaced at the rate at which the console takes frames in (the slower of the
# ring's drain, a full Data frame with its descriptor, 1,078 bytes, at the
# drain rate, and the link, 1,094 bytes with preamble and gap), then 2 %, a
# tenth and a quarter slower; short bursts that the ring can hold, as often
# as whole milliseconds allow without outrunning that rate; and no pauses at
# all, which only a console whose link is slower than its drain takes.
sweep() {
  local link="$1" drain="$2" ring="$3" gap_us pair
  gap_us=$(((1078 + drain - 1) / drain))
  local link_us=$((1094 * 8 / link))
  if ((link_us > gap_us)); then
    gap_us=$link_us
  fi
  for factor in 100 102 110 125; do
    pair="$(even_pair $((gap_us * factor / 100)))"
    echo "even ${pair}|--even-pacing --set Delay=${pair%/*} --set Frequency=${pair#*/}"
  done
  local burst=2
  if ((ring >= 31)); then
    burst=4
  fi
  local delay=$(((burst * gap_us + 999) / 1000))
  echo "bursts ${delay}/${burst}|--set Delay=$delay --set Frequency=$burst"
  echo "no pauses|--set Delay=0"
}

# The Delay/Frequency pair of an even gap of at least `gap_us`: the smallest
# Frequency up to 20 within 2 % of it.
even_pair() {
  local gap_us="$1" frequency delay
  for ((frequency = 1; frequency <= 20; ++frequency)); do
    delay=$(((gap_us * frequency + 999) / 1000))
    if ((delay * 1000 * 100 <= gap_us * frequency * 102)); then
      echo "$delay/$frequency"
      return
    fi
  done
  echo "$(((gap_us * 20 + 999) / 1000))/20"
}

work="$(mktemp -d)"
running=()
cleanup() {
  local pid
  for pid in "${running[@]}"; do
    kill -- "$pid" 2>/dev/null || true
  done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

head -c "$bytes" /dev/urandom >"$work/disc.img"

# One run: a server with `options`, console-sim through model `model` until
# the read is done or `limit` seconds have gone; writes one result line to
# `out` (its folder `out`.d is the run's own):
# model|label|complete|frames|lost %|model s|model MB/s|bytes|pace.
run_one() {
  local out="$1" model="$2" label="$3" options="$4" limit="$5"
  local dir="${out%.result}.d" link drain ring switch port="" attempt server status=0
  IFS='/' read -r link drain ring switch <<<"$model"
  mkdir -p "$dir"
  : >"$dir/settings.ini"
  local -a extra
  read -r -a extra <<<"$options"
  "$serve" --settings "$dir/settings.ini" --image "$work/disc.img" --type 0 --no-loader \
    --set "GC Address=127.0.0.1" --set "PC Address=127.0.0.1" --set "PC Port=0" \
    --stats-every 3600 "${extra[@]}" >"$dir/serve.log" 2>&1 &
  server=$!
  for ((attempt = 0; attempt < 100; ++attempt)); do
    # The log may not be there yet: the server's shell opens it.
    port="$(sed -n 's/^Serving on 127\.0\.0\.1:\([0-9]*\),.*/\1/p' "$dir/serve.log" 2>/dev/null | head -n 1)"
    if [[ -n "$port" ]] || ! kill -0 "$server" 2>/dev/null; then
      break
    fi
    sleep 0.05
  done
  if [[ -z "$port" ]]; then
    kill "$server" 2>/dev/null || true
    wait "$server" 2>/dev/null || true
    echo "$model|$label|failed: the server did not start: $(head -c 300 "$dir/serve.log")" >"$out"
    return
  fi
  "$sim" --port "$port" --length "$bytes" --verify "$work/disc.img" --time-limit "$limit" \
    --model --model-link "$link" --model-drain "$drain" --model-ring "$ring" \
    --model-switch-buffer "$switch" >"$dir/sim.log" 2>&1 || status=$?
  kill "$server" 2>/dev/null || true
  wait "$server" 2>/dev/null || true
  if ((status != 0 && status != 3)) || ! grep -q '^verified OK' "$dir/sim.log"; then
    echo "$model|$label|failed: $(tr '\n' ' ' <"$dir/sim.log" | head -c 300)" >"$out"
    return
  fi
  local complete=yes frames share modelled rate read pace
  if ((status == 3)); then
    complete=no
  fi
  # "read N of L bytes ..." and "model: frames F, lost R in the ring and W at
  # the switch (P %), read in M s modelled, X MB/s".
  read="$(sed -n 's/^read \([0-9]*\) of .*/\1/p' "$dir/sim.log")"
  frames="$(sed -n 's/^model: frames \([0-9]*\),.*/\1/p' "$dir/sim.log")"
  share="$(sed -n 's/^model: frames .*(\([0-9.]*\) %).*/\1/p' "$dir/sim.log")"
  modelled="$(sed -n 's/^model: frames .* read in \([0-9.]*\) s modelled, .*/\1/p' "$dir/sim.log")"
  rate="$(sed -n 's/^model: frames .* s modelled, \([0-9.]*\) MB\/s/\1/p' "$dir/sim.log")"
  # The server's last report ends with the pace it served at: "pace D/F even".
  pace="$(sed -n 's/^Served .*, pace \(.*\)$/\1/p' "$dir/serve.log" | tail -n 1)"
  echo "$model|$label|$complete|$frames|$share|$modelled|$rate|$read|${pace:--}" >"$out"
  rm -rf "$dir"
}

# Every run of the grid, as "model|label|options|limit" lines.
list="$work/runs"
: >"$list"
for model in "${models[@]}"; do
  IFS='/' read -r link drain ring switch <<<"$model"
  {
    echo "$model|default bursts||$cap"
    echo "$model|even 20/16|--even-pacing|$cap"
    echo "$model|automatic|--auto-pace|$cap"
    while IFS='|' read -r label options; do
      echo "$model|$label|$options|$sweep_cap"
    done < <(sweep "$link" "$drain" "$ring")
  } >>"$list"
done
if [[ -n "$pacings" ]]; then
  awk -F'|' -v wanted="$pacings" '$2 ~ wanted' "$list" >"$list.chosen"
  mv "$list.chosen" "$list"
fi

total="$(wc -l <"$list")"
echo "pace_grid: $total runs of $bytes bytes, $jobs at a time, capped at $cap s (sweep $sweep_cap s)" >&2
started=$SECONDS
mkdir -p "$work/results"
index=0
while IFS='|' read -r model label options limit; do
  while ((${#running[@]} >= jobs)); do
    wait -n 2>/dev/null || true
    alive=()
    for pid in "${running[@]}"; do
      if kill -0 "$pid" 2>/dev/null; then
        alive+=("$pid")
      fi
    done
    running=("${alive[@]}")
  done
  index=$((index + 1))
  run_one "$work/results/$(printf '%04d' "$index").result" "$model" "$label" "$options" "$limit" &
  running+=("$!")
done <"$list"
wait
running=()
echo "pace_grid: the grid took $((SECONDS - started)) s" >&2

results="$work/all"
cat "$work/results"/*.result >"$results"
if grep -q '|failed' "$results"; then
  echo "pace_grid: runs that failed:" >&2
  grep '|failed' "$results" >&2
fi
if [[ -n "$detail" ]]; then
  {
    echo "model (link/drain/ring/switch)|pacing|complete|frames|lost %|model s|model MB/s|bytes read|pace at the end"
    cat "$results"
  } >"$detail"
fi

# One line per model: each pacing's time and loss, the sweep's best, and the
# targets: automatic within 1.25 times the best fixed pace's time with at
# most 2 % lost, even pacing at the default rate without a loss.
awk -F'|' -v cap="$cap" -v bytes="$bytes" '
  function cell(key,    text) {
    if (key in failed) return "failed"
    if (!(key in complete)) return "-"
    if (complete[key] == "no")
      return sprintf("> %ds (%.1f MiB, %s MB/s) %s%%", cap, read[key] / 1048576, rate[key], share[key])
    return sprintf("%.1fs %s%%", seconds[key], share[key])
  }
  $3 ~ /^failed/ { failed[$1 SUBSEP $2] = 1 }
  $3 == "yes" || $3 == "no" {
    key = $1 SUBSEP $2
    complete[key] = $3; share[key] = $5; seconds[key] = $6; rate[key] = $7; read[key] = $8
    pace[key] = $9
    if (!($1 in seen)) { seen[$1] = 1; order[++count] = $1 }
    if ($2 != "automatic" && $3 == "yes" && (!($1 in best) || $6 < seconds[$1 SUBSEP best[$1]]))
      best[$1] = $2
  }
  END {
    printf "%-4s %-5s %-4s %-6s | %-34s | %-12s | %-26s | %-22s | %-6s | %s\n", "link", "drain", "ring",
      "switch", "default bursts (20/16)", "even 20/16", "automatic (pace at end)", "best fixed pace",
      "auto/best", "targets"
    autoMet = 0; evenMet = 0
    for (i = 1; i <= count; ++i) {
      m = order[i]; split(m, p, "/")
      a = m SUBSEP "automatic"; e = m SUBSEP "even 20/16"
      ratio = "-"; autoOk = 0
      if ((m in best) && complete[a] == "yes") {
        r = seconds[a] / seconds[m SUBSEP best[m]]
        ratio = sprintf("%.2f", r)
        autoOk = r <= 1.25 && share[a] + 0 <= 2
      }
      evenOk = complete[e] == "yes" && share[e] + 0 == 0
      autoMet += autoOk; evenMet += evenOk
      bestText = (m in best) ? sprintf("%s %.1fs %s%%", best[m], seconds[m SUBSEP best[m]], share[m SUBSEP best[m]]) : "-"
      printf "%-4s %-5s %-4s %-6s | %-34s | %-12s | %-26s | %-22s | %-6s | auto %s, even %s\n", p[1], p[2], p[3],
        p[4] == 0 ? "0" : p[4] / 1024 "K", cell(m SUBSEP "default bursts"), cell(e),
        cell(a) " (" pace[a] ")", bestText, ratio, autoOk ? "met" : "MISSED", evenOk ? "met" : "MISSED"
    }
    printf "\n%d bytes a run (from offset 0 of a plain image). automatic within 1.25 x the best fixed pace with <= 2 %% lost: met on %d of %d models; even 20/16 without a loss: met on %d of %d\n",
      bytes, autoMet, count, evenMet, count
  }' "$results"
