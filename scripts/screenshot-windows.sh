#!/usr/bin/env bash
# Renders the Windows window, tarnwick.exe under Wine, as it opens on a first
# start (no settings.ini: the defaults, and the log naming the settings file
# and the two addresses to set in it) into docs/window-windows.png, and while
# it serves a generated rom disc over 127.0.0.1, read by the Linux
# console-sim (statistics in the title), into docs/window-windows-serving.png;
# or into the two PNG files given. The program sits in C:\Tarnwick\ of a Wine
# prefix made for the pictures, on an X display of its own (Xvfb) with a
# window manager (openbox) drawing its frame; the pictures are taken with xwd
# and netpbm. Builds the Windows preset's tarnwick.exe first (or that of
# TARNWICK_BUILD_DIR, configured with the preset's settings). The Linux
# console-sim is the Windows build's TARNWICK_LINUX_BUILD's, else
# build/default's; without one the serving picture is left out.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${TARNWICK_BUILD_DIR:-$root/build/windows}
output=$(realpath -m -- "${1:-$root/docs/window-windows.png}")
serving=$(realpath -m -- "${2:-$root/docs/window-windows-serving.png}")
wine_run=$root/scripts/wine-run.sh
source "$root/tests/support/display.sh"
readonly kWaitSeconds=60
readonly kCaption="Tarnwick v1.0 beta  ::  Orvale"
# The served disc: an emulator image that ends inside the rom window, and a
# rom, both random; the read crosses into the rom.
readonly kRomWindowStart=$((0xA0FA00))
readonly kImageSize=$((kRomWindowStart + (2 << 20)))
readonly kRomSize=$(((1 << 20) + 4099))
readonly kReadOffset=$((kRomWindowStart - 65536))
readonly kReadLength=$(((2 << 20) + 65536))

bash "$root/scripts/install-deps.sh" --windows
cmake --preset windows -S "$root" -B "$build" >/dev/null
cmake --build "$build" --target tarnwick

work=$(mktemp -d "${TMPDIR:-/tmp}/tarnwick-screenshot.XXXXXX")
prefix=$work/wine-prefix
pids=()
cleanup() {
  if [[ -d "$prefix" ]]; then
    WINEPREFIX=$prefix wineserver -k 2>/dev/null || true
  fi
  end_started
  rm -rf -- "$work"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM HUP

fail() {
  echo "screenshot-windows.sh: $1" >&2
  for log in "$work"/*.log; do
    echo "--- $(basename "$log") (last 20 lines):" >&2
    tr -d '\r' <"$log" | tail -n 20 >&2
  done
  exit 1
}

# The display first, so that the Wine session made with a new prefix shows
# its windows there.
start_display "$work" "$work"

# A prefix of the picture's own: a copy of the build's when its tests made
# one, else a new one.
if [[ -d "$build/wine-prefix/drive_c" ]]; then
  cp -a -- "$build/wine-prefix" "$prefix"
else
  echo "Making a Wine prefix in $prefix"
  "$wine_run" --prefix "$prefix" wineboot --init </dev/null >"$work/wineboot.log" 2>&1 ||
    fail "wineboot could not make a prefix"
fi
folder=$prefix/drive_c/Tarnwick
mkdir -p -- "$folder"
cp -- "$build/bin/tarnwick.exe" "$folder/tarnwick.exe"

program_pid=""
open_window() {
  (cd "$folder" && exec "$wine_run" --prefix "$prefix" 'C:\Tarnwick\tarnwick.exe') \
    >"$work/tarnwick.log" 2>&1 &
  program_pid=$!
  pids+=("$program_pid")
  wait_until find_window || fail "the window did not open on $DISPLAY"
  xdotool windowactivate --sync "$window" >/dev/null 2>&1 || true
}

# The window with the frame that openbox draws around it: the window of the
# frame, the top one below the screen's root among the client's ancestors.
take_picture() {
  local file="$1" root_window frame parent
  # The window, its frame and the log pane drawn before the picture.
  sleep "${2:-2}"
  root_window=$(xwininfo -root | sed -n 's/^xwininfo: Window id: \(0x[0-9a-f]*\).*/\1/p')
  frame=$(printf '0x%x' "$window")
  while :; do
    parent=$(xwininfo -tree -id "$frame" | sed -n 's/^ *Parent window id: \(0x[0-9a-f]*\).*/\1/p')
    [[ -n "$parent" && "$parent" != "$root_window" ]] || break
    frame=$parent
  done
  mkdir -p -- "$(dirname "$file")"
  xwd -silent -id "$frame" | xwdtopnm 2>/dev/null | pnmtopng >"$file"
  echo "Wrote $file"
}

# The window manager's close ends the program as a user's would.
close_window() {
  xdotool windowactivate --sync "$window" >/dev/null 2>&1 || true
  xdotool key --clearmodifiers alt+F4 || true
  wait_until program_ended || fail "tarnwick.exe still ran after the close"
}

# ---- the first start ------------------------------------------------------------
open_window
take_picture "$output"
close_window

# ---- serving ----------------------------------------------------------------------
linux_build=$(sed -n 's/^TARNWICK_LINUX_BUILD:PATH=//p' "$build/CMakeCache.txt")
linux_sim=${linux_build:-$root/build/default}/tools/console-sim/console-sim
if [[ ! -x "$linux_sim" ]]; then
  echo "No Linux console-sim at $linux_sim (cmake --build --preset default --target" \
    "console-sim makes one): the serving picture is left out"
  exit 0
fi
# A UDP port that no socket holds now, above the system's automatic ports.
port=""
read -r _ high </proc/sys/net/ipv4/ip_local_port_range
for _ in $(seq 100); do
  candidate=$((high < 65000 ? high + 1 + RANDOM % (65535 - high) : 20000 + RANDOM % 10000))
  if ! grep -qi ":$(printf '%04X' "$candidate") " /proc/net/udp /proc/net/udp6 2>/dev/null; then
    port=$candidate
    break
  fi
done
[[ -n "$port" ]] || fail "found no free UDP port"
head -c "$kImageSize" /dev/urandom >"$folder/n64emu.gcm"
head -c "$kRomSize" /dev/urandom >"$folder/game.z64"
# A rom opens only with its magic: the big-endian one in the first four bytes.
printf '\x80\x37\x12\x40' | dd of="$folder/game.z64" bs=4 count=1 conv=notrunc status=none
# and a title in its header, which the log names.
printf '%-20s' "TARNWICK DEMO" | dd of="$folder/game.z64" bs=1 seek=32 conv=notrunc status=none
printf '[ %s ]\r\n%s\r\n\r\n' "GC Address" 127.0.0.1 "PC Address" 127.0.0.1 "PC Port" "$port" \
  "N64 Rom Name" 'C:\Tarnwick\game.z64' >"$folder/settings.ini"
open_window
xdotool key --clearmodifiers alt+r
title_serving() { [[ "$(xdotool getwindowname "$window" 2>/dev/null)" == "$kCaption  ::  "* ]]; }
wait_until title_serving || fail "Alt+R did not start serving"
# The read goes at the default pace (16 KiB every 20 ms), some 3 s: the
# picture is taken while it runs, once a MiB has been served, so that the
# title shows a rate.
timeout "$kWaitSeconds" "$linux_sim" --port "$port" --offset "$kReadOffset" \
  --length "$kReadLength" --verify "$folder/n64emu.gcm" --rom "$folder/game.z64" \
  --timeout-ms 100 >"$work/console-sim.log" 2>&1 &
sim_pid=$!
pids+=("$sim_pid")
mib_served() { [[ "$(xdotool getwindowname "$window" 2>/dev/null)" == *"  ::  "[1-9]*" MiB served"* ]]; }
wait_until mib_served || fail "the title did not show a MiB served"
take_picture "$serving" 0.5
wait "$sim_pid" || fail "console-sim did not read the disc"
close_window
