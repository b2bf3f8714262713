#!/usr/bin/env bash
# A user's edit of settings.ini while the window is open, on an X display of
# its own (Xvfb) with a window manager (openbox), driven by xdotool:
#  1. the window (Qt on X11) opens on a settings.ini of its portable folder;
#  2. the file is edited while the window is open: "PC Port" 44109 and a
#     setting the program does not know;
#  3. the window manager's close (Alt+F4) saves, and the edit is there, with
#     the settings the program added.
# The window does not serve: nothing is sent anywhere.
#
# usage: run-edit-journey.sh --program TARNWICK --work DIR  (each also as --name=VALUE)
# Exit status: 0 passed, 1 failed, 2 bad usage, 77 skipped (a line starting
# with "SKIP:" says what is missing).
set -euo pipefail

readonly kSkip=77
# Seconds allowed for each wait; only a fault or a stuck program reaches one.
readonly kWaitSeconds=60

usage() {
  echo "run-edit-journey.sh: $1" >&2
  echo "usage: run-edit-journey.sh --program TARNWICK --work DIR" >&2
  exit 2
}

source "$(dirname "$0")/../support/script_options.sh"
source "$(dirname "$0")/../support/display.sh"
read_options "program work" "program work" "$@"

skip_without "xvfb, openbox and xdotool" Xvfb openbox xdotool
[[ -x "$program" ]] || { echo "FAIL: $program is missing (build the target tarnwick)"; exit 1; }

work="$(realpath -m -- "$work")"
[[ "$work" != / ]] || usage "--work must not be /"
rm -rf -- "$work"
mkdir -p -- "$work/logs" "$work/program" "$work/home"
logs="$work/logs"
folder="$work/program"

# ---- the processes this script starts, ended by their ids ---------------------
pids=()
trap end_started EXIT
trap 'exit 130' INT
trap 'exit 143' TERM HUP

fail() {
  echo "FAIL: $1"
  for log in "$logs"/*; do
    echo "--- $(basename "$log") (last 20 lines):"
    tail -n 20 "$log"
  done
  exit 1
}

# ---- the display and its window manager ----------------------------------------
start_display "$work" "$logs"
unset WAYLAND_DISPLAY
export QT_QPA_PLATFORM=xcb
# Nothing of the user running the tests is read or written.
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_DATA_HOME="$work/home/.local"
export XDG_RUNTIME_DIR="$work/runtime"
mkdir -m 700 -- "$XDG_RUNTIME_DIR"

# ---- 1. the window opens on its portable folder ------------------------------------
cp -- "$program" "$folder/tarnwick"
printf '[ %s ]\n%s\n\n' "GC Address" 127.0.0.1 "PC Address" 127.0.0.1 "PC Port" 5173 \
  "Delay" 0 >"$folder/settings.ini"
(cd "$folder" && exec ./tarnwick) >"$logs/tarnwick.out" 2>"$logs/tarnwick.err" &
program_pid=$!
pids+=("$program_pid")
if ! wait_until find_window; then
  grep -q 'could not connect to display\|Could not load the Qt platform plugin' \
    "$logs/tarnwick.err" 2>/dev/null &&
    { echo "SKIP: Qt could not open a window on X11 here (its xcb platform plugin)"; exit "$kSkip"; }
  fail "the window did not open on $DISPLAY within $kWaitSeconds s"
fi
echo "PASS: 1. the window opened on $folder/settings.ini"

# ---- 2. the file edited while the window is open ----------------------------------
printf '[ %s ]\n%s\n\n' "GC Address" 127.0.0.1 "PC Address" 127.0.0.1 "PC Port" 44109 \
  "Delay" 0 "Edited By" hand >"$folder/settings.ini"
echo "PASS: 2. settings.ini edited while the window was open: PC Port 44109"

# ---- 3. the window manager's close keeps the edit ---------------------------------
close_by_window_manager tarnwick
saved="$(cat -- "$folder/settings.ini")"
# The edit, and the settings that the program adds, which only its save writes.
for block in "[ PC Port ]"$'\n'"44109" "[ Edited By ]"$'\n'"hand" "[ Frequency ]"; do
  [[ "$saved" == *"$block"* ]] ||
    fail "settings.ini after the close lacks \"${block//$'\n'/\\n}\"; it holds:"$'\n'"$saved"
done
echo "PASS: 3. the close saved settings.ini and kept the edit"
