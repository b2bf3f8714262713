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
source "$(dirname "$0")/interop_steps.sh"
read_options "arm64_serve arm64_sim emulator native_build work" \
  "arm64_serve arm64_sim work" "$@"

need_native_build "$native_build" native
if [[ -z "$emulator" || ! -x "$emulator" ]]; then
  echo "SKIP: no qemu-aarch64 to run the arm64 programs (apt-get install qemu-user)"
  exit "$kSkip"
fi
need_files "$arm64_serve" "$arm64_sim"
make_work

# Ends every program this script started that still runs, with what it started.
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

# A server that did not come to serve fails the test at once.
not_serving() {
  echo "FAIL: $1 did not print \"$(serving_line "$2")\" within $kStartSeconds s"
  show "$1"
  exit 1
}

# ---- the whole disc, both ways -------------------------------------------------
# check_read WHAT SERVER CLIENT: CLIENT read the whole disc from SERVER and
# closed the connection: every byte verified, the loss seen and made good,
# SERVER ended by itself and counted what CLIENT sent.
check_read() {
  local what="$1" server="$2" client="$3" fault="" requests resends drops
  read_client_counts "$client"
  if [[ -z "$fault" ]]; then
    check_server_closed "$server"
  fi
  if [[ -z "$fault" ]] &&
    ! grep -qxE "Served [0-9.]+ MiB in $requests requests and $resends resends over .*" \
      "$logs/$server.txt"; then
    fault="the server's summary does not count the $requests requests and $resends"
    fault+=" resends that console-sim sent"
  fi
  if [[ -n "$fault" ]]; then
    fail_read "$what" "$client" "$server"
    return 1
  fi
  echo "PASS: $what: all $kImageSize bytes verified with $drops datagrams dropped," \
    "$requests requests and $resends resends, counted alike on both sides"
}

make_disc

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
