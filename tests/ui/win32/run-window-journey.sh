#!/usr/bin/env bash
# One operator's journey through tarnwick.exe under Wine, on an X display
# of its own (Xvfb) with a window manager (openbox), driven by xdotool, over
# 127.0.0.1 only:
#  1. the window opens on a settings.ini written here, aimed at 127.0.0.1;
#  2. Alt+R presses "&Run Rom": the window serves the rom disc;
#  3. the Linux console-sim reads across the rom window and checks every byte
#     against the emulator image and the rom;
#  4. the window manager's close (Alt+F4) ends the program, which saves
#     settings.ini with every setting and an edit made to it meanwhile.
#
# usage: run-window-journey.sh --program EXE --linux-build DIR --wine-run SCRIPT
#          --base-prefix WINEPREFIX --work DIR   (each also as --name=VALUE)
# The base prefix is copied, so that this Wine session (its desktop on this
# display) is apart from the other tests'. Exit status: 0 passed, 1 failed,
# 2 bad usage, 77 skipped (a line starting with "SKIP:" says what is missing).
set -euo pipefail

readonly kSkip=77
readonly kRomWindowStart=$((0xA0FA00))
# An image that ends inside the rom window, and a rom shorter than the read,
# so the read sees image bytes, rom bytes and the 0xFF past the rom's end.
readonly kImageSize=$((kRomWindowStart + (2 << 20)))
readonly kRomSize=$(((1 << 20) + 4099))
readonly kReadOffset=$((kRomWindowStart - 65536))
readonly kReadLength=$(((2 << 20) + 65536))
readonly kCaption="Tarnwick v1.0 beta  ::  Orvale"
# Seconds allowed for each wait; only a fault or a stuck program reaches one.
readonly kWaitSeconds=60

usage() {
  echo "run-window-journey.sh: $1" >&2
  echo "usage: run-window-journey.sh --program EXE --linux-build DIR --wine-run SCRIPT" \
    "--base-prefix WINEPREFIX --work DIR" >&2
  exit 2
}

source "$(dirname "$0")/../../support/script_options.sh"
source "$(dirname "$0")/../../support/display.sh"
read_options "program linux_build wine_run base_prefix work" \
  "program wine_run base_prefix work" "$@"

# What the journey cannot run without is a skip, said in one line.
skip_without "xvfb, openbox, xdotool and wine" Xvfb openbox xdotool wine
linux_sim="$linux_build/tools/console-sim/console-sim"
if [[ -z "$linux_build" || ! -x "$linux_sim" ]]; then
  echo "SKIP: no Linux console-sim to play the console: configure this build with" \
    "-DTARNWICK_LINUX_BUILD=<native build folder of the same sources> and build console-sim" \
    "there (TARNWICK_LINUX_BUILD=$linux_build)"
  exit "$kSkip"
fi
if [[ ! -d "$base_prefix/drive_c" ]]; then
  echo "SKIP: the Wine prefix $base_prefix has not been made (its test wine_prefix did not run)"
  exit "$kSkip"
fi
[[ -f "$program" ]] || { echo "FAIL: $program is missing (build the target tarnwick)"; exit 1; }

work="$(realpath -m -- "$work")"
[[ "$work" != / ]] || usage "--work must not be /"
rm -rf -- "$work"
# The program, its emulator image and the rom sit in a folder whose name is
# outside every ANSI code page, as a user's may be.
folder="$work/Spiele Ünïcode ゲーム"
mkdir -p -- "$work/logs" "$folder"
logs="$work/logs"
prefix="$work/wine-prefix"

# ---- the processes this script starts, ended by their ids ---------------------
pids=()
cleanup() {
  end_started
  rm -rf -- "$prefix"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM HUP

fail() {
  echo "FAIL: $1"
  for log in "$logs"/*; do
    echo "--- $(basename "$log") (last 20 lines):"
    tr -d '\r' <"$log" | tail -n 20
  done
  exit 1
}

# ---- the display and its window manager ----------------------------------------
start_display "$work" "$logs"

# ---- the program's folder -------------------------------------------------------
# A UDP port that no socket holds now, above the system's automatic ports.
pick_port() {
  local low high
  read -r low high </proc/sys/net/ipv4/ip_local_port_range
  for _ in $(seq 100); do
    port=$((high < 65000 ? high + 1 + RANDOM % (65535 - high) : 20000 + RANDOM % 10000))
    if ! grep -qi ":$(printf '%04X' "$port") " /proc/net/udp /proc/net/udp6 2>/dev/null; then
      return 0
    fi
  done
  fail "found no free UDP port"
}
pick_port
head -c "$kImageSize" /dev/urandom >"$folder/n64emu.gcm"
head -c "$kRomSize" /dev/urandom >"$folder/game.z64"
# A rom opens only with its magic: the big-endian one in the first four bytes.
printf '\x80\x37\x12\x40' | dd of="$folder/game.z64" bs=4 count=1 conv=notrunc status=none
cp -- "$program" "$folder/tarnwick.exe"
# Only what the journey needs: the program adds the other settings' defaults.
printf '[ %s ]\r\n%s\r\n\r\n' "GC Address" 127.0.0.1 "PC Address" 127.0.0.1 "PC Port" "$port" \
  "N64 Rom Name" 'Z:'"${folder//\//\\}"'\game.z64' "Delay" 0 >"$folder/settings.ini"
cp -a -- "$base_prefix" "$prefix"

# ---- 1. the window opens --------------------------------------------------------
(cd "$folder" && exec "$wine_run" --prefix "$prefix" "$folder/tarnwick.exe") \
  >"$logs/tarnwick.out" 2>"$logs/tarnwick.err" &
program_pid=$!
pids+=("$program_pid")
title() {
  find_window && xdotool getwindowname "$window" 2>/dev/null
}
if ! wait_until find_window; then
  if ! kill -0 "$program_pid" 2>/dev/null && grep -q '^SKIP:' "$logs/tarnwick.err"; then
    grep -m1 '^SKIP:' "$logs/tarnwick.err"
    exit "$kSkip"
  fi
  fail "the window \"$kCaption\" did not open on $DISPLAY within $kWaitSeconds s"
fi
echo "PASS: 1. the window opened on settings.ini aimed at 127.0.0.1:$port"

# ---- 2. Alt+R starts the rom disc -----------------------------------------------
wait_until window_active || fail "the window did not take the keyboard within $kWaitSeconds s"
xdotool key --clearmodifiers alt+r
# While it serves, the title adds what has been served to the caption.
serving() { [[ "$(title)" == "$kCaption  ::  "* ]]; }
wait_until serving || fail "Alt+R did not start serving within $kWaitSeconds s (title:" \
  "\"$(title)\")"
echo "PASS: 2. Alt+R started the server"

# ---- 3. the Linux console-sim reads it byte for byte ------------------------------
if ! timeout "$kWaitSeconds" "$linux_sim" --port "$port" --offset "$kReadOffset" \
  --length "$kReadLength" --verify "$folder/n64emu.gcm" --rom "$folder/game.z64" \
  --timeout-ms 100 >"$logs/console-sim.out" 2>&1 ||
  ! grep -qxF "verified OK" "$logs/console-sim.out"; then
  fail "console-sim did not read $kReadLength bytes at $kReadOffset from 127.0.0.1:$port as" \
    "the image and the rom hold them"
fi
echo "PASS: 3. console-sim read $kReadLength bytes across the rom window, every byte as expected"

# ---- 4. the window manager's close saves and ends -----------------------------------
# An edit made while the window is open stays through the close's save.
printf '[ %s ]\r\n%s\r\n\r\n' "Edited By" hand >>"$folder/settings.ini"
close_by_window_manager tarnwick.exe
saved="$(tr -d '\r' <"$folder/settings.ini")"
for line in "[ Frequency ]" "[ Image Type ]" "$port" "[ Edited By ]" hand; do
  if ! grep -qxF -- "$line" <<<"$saved"; then
    fail "settings.ini was not saved at the close: it lacks the line \"$line\""
  fi
done
echo "PASS: 4. the window manager's close ended tarnwick.exe and saved settings.ini"
