#!/usr/bin/env bash
# Runs the arm64 build (under qemu-user) and a native build of Tarnwick
# against each other, over 127.0.0.1 only, both at once:
#  1. the native console-sim reads a whole rom disc, with lost datagrams, from
#     the arm64 tarnwick-serve;
#  2. the arm64 console-sim reads the same disc from the native tarnwick-serve.
# Every byte read is checked against the files the disc is made of, and each
# server's counts against what its console-sim sent.
#
# usage: run-arm64-interop-test.sh --arm64-serve EXE --arm64-sim EXE
#          --emulator QEMU --native-build DIR --work DIR
# (each also as --name=VALUE). Exit status: 0 passed, 1 failed, 2 bad usage,
# 77 skipped (a line starting with "SKIP:" says what is missing).
set -euo pipefail

readonly kSkip=77
readonly kRomWindowStart=$((0xA0FA00))
readonly kRomWindowEnd=$((kRomWindowStart + 0x2000000))
# Past the rom window, to a length that is no multiple of the block size, so
# the disc ends in image bytes and a short block.
readonly kImageSize=$((kRomWindowEnd + (1 << 20) + 13))
# Shorter than the window, so the rest of the window reads as 0xFF.
readonly kRomSize=$(((20 << 20) + 4099))
readonly kDropEvery=7
# Seconds allowed for each wait; only a fault or a stuck program reaches one.
readonly kStartSeconds=60
readonly kReadSeconds=240
readonly kEndSeconds=30

usage() {
  echo "run-arm64-interop-test.sh: $1" >&2
  echo "usage: run-arm64-interop-test.sh --arm64-serve EXE --arm64-sim EXE --emulator QEMU" \
    "--native-build DIR --work DIR" >&2
  exit 2
}

source "$(dirname "$0")/../support/script_options.sh"
read_options "arm64_serve arm64_sim emulator native_build work" \
  "arm64_serve arm64_sim work" "$@"

if [[ -z "$native_build" ]]; then
  echo "SKIP: no native build to run against: configure this build with" \
    "-DTARNWICK_LINUX_BUILD=<native build folder of the same sources> and build" \
    "tarnwick-serve and console-sim there"
  exit "$kSkip"
fi
native_serve="$native_build/bin/tarnwick-serve"
native_sim="$native_build/tools/console-sim/console-sim"
for program in "$native_serve" "$native_sim"; do
  if [[ ! -x "$program" ]]; then
    echo "SKIP: $program is missing: build it with" \
      "'cmake --build $native_build --target tarnwick-serve console-sim'" \
      "(TARNWICK_LINUX_BUILD=$native_build)"
    exit "$kSkip"
  fi
done
if [[ -z "$emulator" || ! -x "$emulator" ]]; then
  echo "SKIP: no qemu-aarch64 to run the arm64 programs (apt-get install qemu-user)"
  exit "$kSkip"
fi
for program in "$arm64_serve" "$arm64_sim"; do
  if [[ ! -f "$program" ]]; then
    echo "FAIL: $program is missing (build this build's tarnwick-serve and console-sim)"
    exit 1
  fi
done

work="$(realpath -m -- "$work")"
[[ "$work" != / ]] || usage "--work must not be /"
logs="$work/logs"
data="$work/data"
rm -rf -- "$work"
mkdir -p -- "$logs" "$data"

# ---- processes ---------------------------------------------------------------
# Each program runs in the background under a name: NAME.out and NAME.err hold
# its output, NAME.rc its exit status once it ended.
declare -A pid_of=()
declare -A command_of=()

start() {
  local name="$1" dir="$2"
  shift 2
  rm -f -- "$logs/$name.rc"
  command_of[$name]="(cd $(printf '%q' "$dir") && $(printf '%q ' "$@"))"
  (
    cd -- "$dir"
    status=0
    "$@" || status=$?
    echo "$status" >"$logs/$name.rc.new"
    mv -- "$logs/$name.rc.new" "$logs/$name.rc"
  ) >"$logs/$name.out" 2>"$logs/$name.err" &
  pid_of[$name]=$!
}

ended() {
  [[ -e "$logs/$1.rc" ]]
}

# Waits up to SECONDS for NAME to end; its exit status is then in exit_status.
wait_exit() {
  local name="$1" deadline=$((SECONDS + $2))
  while ! ended "$name"; do
    if ((SECONDS >= deadline)); then
      return 1
    fi
    sleep 0.1
  done
  exit_status="$(<"$logs/$name.rc")"
}

# Waits up to SECONDS for the line LINE in NAME's output; false when NAME
# ended, or the time passed, without it.
wait_for_line() {
  local name="$1" line="$2" deadline=$((SECONDS + $3))
  for (( ; ; )); do
    local over=false
    if ended "$name" || ((SECONDS >= deadline)); then
      over=true
    fi
    if grep -qxF -- "$line" "$logs/$name.out"; then
      return 0
    fi
    if "$over"; then
      return 1
    fi
    sleep 0.1
  done
}

# Prints NAME's command and the end of its output, for a failure report.
show() {
  local name="$1"
  echo "--- $name: ${command_of[$name]}"
  if ended "$name"; then
    echo "--- $name exit status: $(<"$logs/$name.rc")"
  else
    echo "--- $name is still running"
  fi
  echo "--- $name standard output (last 40 lines):"
  tail -n 40 -- "$logs/$name.out"
  echo "--- $name standard error (last 20 lines):"
  tail -n 20 -- "$logs/$name.err"
}

# Ends every program this script started that still runs, with what it started.
kill_tree() {
  local pid="$1" signal="$2" child
  for child in $(pgrep -P "$pid" || true); do
    kill_tree "$child" "$signal"
  done
  kill "-$signal" "$pid" 2>/dev/null || true
}
cleanup() {
  local name
  for name in "${!pid_of[@]}"; do
    if ! ended "$name"; then
      kill_tree "${pid_of[$name]}" KILL
    fi
  done
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM HUP

# ---- ports -------------------------------------------------------------------
# A UDP port no socket holds now, below the system's range of automatic ports
# (so no socket is given it by chance meanwhile), never one picked before.
declare -A port_in_use=()
pick_port() {
  local table local_address low high first count
  for table in /proc/net/udp /proc/net/udp6; do
    [[ -r "$table" ]] || continue
    while read -r _ local_address _; do
      if [[ "$local_address" =~ :([0-9A-Fa-f]{4})$ ]]; then
        port_in_use[$((16#${BASH_REMATCH[1]}))]=1
      fi
    done <"$table"
  done
  read -r low high </proc/sys/net/ipv4/ip_local_port_range
  if ((low > 21000)); then
    first=20000 count=$((low - 20000))
  else
    first=$((high + 1)) count=$((65535 - high))
  fi
  for _ in $(seq 200); do
    port=$((first + (RANDOM * 32768 + RANDOM) % count))
    if [[ -z "${port_in_use[$port]:-}" ]]; then
      port_in_use[$port]=1
      return 0
    fi
  done
  echo "FAIL: found no free UDP port" >&2
  exit 1
}

serving_line() {
  echo "Serving on 127.0.0.1:$1, answering the console at 127.0.0.1"
}

# serve_on_free_port NAME DIR PROGRAM ARGS...: starts a server whose
# arguments say "@PORT@" for the port, on a free port (another one if that
# port was taken meanwhile), and waits until it serves; its port in `port`.
serve_on_free_port() {
  local name="$1" dir="$2" argument
  shift 2
  for _ in 1 2 3; do
    pick_port
    local -a arguments=()
    for argument in "$@"; do
      arguments+=("${argument//@PORT@/$port}")
    done
    start "$name" "$dir" "${arguments[@]}"
    if wait_for_line "$name" "$(serving_line "$port")" "$kStartSeconds"; then
      return 0
    fi
    if ! ended "$name" ||
      ! grep -qF "another loader is not currently running" "$logs/$name.out" "$logs/$name.err"; then
      break
    fi
    echo "NOTE: $name found port $port taken meanwhile; trying another"
  done
  echo "FAIL: $name did not print \"$(serving_line "$port")\" within $kStartSeconds s"
  show "$name"
  exit 1
}

# ---- the whole disc, both ways -------------------------------------------------
# check_read WHAT SERVER CLIENT: CLIENT read the whole disc from SERVER and
# closed the connection: every byte verified, the loss seen and made good,
# SERVER ended by itself and counted what CLIENT sent.
check_read() {
  local what="$1" server="$2" client="$3" fault=""
  if ! wait_exit "$client" 0; then
    fault="console-sim did not finish within $kReadSeconds s"
  elif [[ "$exit_status" != 0 ]] || ! grep -qxF "verified OK" "$logs/$client.out"; then
    fault="console-sim ended with status $exit_status and without \"verified OK\""
  fi
  local requests="" resends="" drops=""
  if [[ -z "$fault" ]]; then
    local counts
    counts="$(grep -m1 -E '^requests [0-9]+, resends [0-9]+, drops [0-9]+$' \
      "$logs/$client.out" || true)"
    if [[ "$counts" =~ ^requests\ ([0-9]+),\ resends\ ([0-9]+),\ drops\ ([0-9]+)$ ]]; then
      requests="${BASH_REMATCH[1]}" resends="${BASH_REMATCH[2]}" drops="${BASH_REMATCH[3]}"
    fi
    if [[ -z "$requests" ]]; then
      fault="console-sim printed no \"requests N, resends M, drops D\" line"
    elif ((drops == 0 || resends == 0)); then
      fault="nothing was lost and asked again (drops $drops, resends $resends)"
    fi
  fi
  if [[ -z "$fault" ]]; then
    if ! wait_exit "$server" "$kEndSeconds"; then
      fault="the server still runs $kEndSeconds s after the connection was closed"
    elif [[ "$exit_status" != 0 ]]; then
      fault="the server ended with status $exit_status"
    elif ! grep -qxF "Connection closed by client" "$logs/$server.out"; then
      fault="the server did not print \"Connection closed by client\""
    elif ! grep -qxE "Served [0-9.]+ MiB in $requests requests and $resends resends over .*" \
      "$logs/$server.out"; then
      fault="the server's summary does not count the $requests requests and $resends"
      fault+=" resends that console-sim sent"
    fi
  fi
  if [[ -n "$fault" ]]; then
    echo "FAIL: $what: $fault"
    show "$client"
    show "$server"
    return 1
  fi
  echo "PASS: $what: all $kImageSize bytes verified with $drops datagrams dropped," \
    "$requests requests and $resends resends, counted alike on both sides"
}

echo "Generating a $kImageSize-byte emulator image and a $kRomSize-byte rom..."
head -c "$kImageSize" /dev/urandom >"$data/n64emu.gcm"
head -c "$kRomSize" /dev/urandom >"$data/game.z64"
# A rom opens only with its magic: the big-endian one in the first four bytes.
printf '\x80\x37\x12\x40' | dd of="$data/game.z64" bs=4 count=1 conv=notrunc status=none

# Each server from a folder of its own with its n64emu.gcm.
for side in arm64 native; do
  mkdir -p -- "$work/$side-serve"
  ln -f -- "$data/n64emu.gcm" "$work/$side-serve/n64emu.gcm" 2>/dev/null ||
    cp -- "$data/n64emu.gcm" "$work/$side-serve/n64emu.gcm"
done
cp -- "$arm64_serve" "$work/arm64-serve/tarnwick-serve"
cp -- "$native_serve" "$work/native-serve/tarnwick-serve"
server_options=(--rom "$data/game.z64" --set "PC Address=127.0.0.1" --set "GC Address=127.0.0.1"
  --set "PC Port=@PORT@" --no-loader --once --delay 0 --no-echo)
serve_on_free_port arm64-serve "$work/arm64-serve" \
  "$emulator" "$work/arm64-serve/tarnwick-serve" "${server_options[@]}"
arm64_port="$port"
serve_on_free_port native-serve "$work/native-serve" \
  "$work/native-serve/tarnwick-serve" "${server_options[@]}"
native_port="$port"

# --retries is raised so that a busy machine's pauses do not end a read.
sim_options=(--length "$kImageSize" --verify "$data/n64emu.gcm" --rom "$data/game.z64"
  --drop-every "$kDropEvery" --chunk 1048576 --timeout-ms 100 --retries 200 --close)
started="$SECONDS"
start native-sim "$data" "$native_sim" --port "$arm64_port" "${sim_options[@]}"
start arm64-sim "$data" "$emulator" "$arm64_sim" --port "$native_port" "${sim_options[@]}"
deadline=$((SECONDS + kReadSeconds))
while { ! ended native-sim || ! ended arm64-sim; } && ((SECONDS < deadline)); do
  sleep 0.2
done
echo "The two reads took $((SECONDS - started)) s."

failed=0
check_read "1. native console-sim from the arm64 tarnwick-serve" arm64-serve native-sim ||
  failed=1
check_read "2. arm64 console-sim from the native tarnwick-serve" native-serve arm64-sim ||
  failed=1
exit "$failed"
