#!/usr/bin/env bash
# Renders the Windows window, tarnwick.exe under Wine, as it opens on a first
# start (no settings.ini: the defaults, and the log naming the settings file
# and the two addresses to set in it) into docs/window-windows.png, or into
# the PNG file given. The program sits in C:\Tarnwick\ of a Wine prefix made
# for the picture, on an X display of its own (Xvfb) with a window manager
# (openbox) drawing its frame; the picture is taken with xwd and netpbm.
# Builds the Windows preset's tarnwick.exe first (or that of
# TARNWICK_BUILD_DIR, configured with the preset's settings).
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${TARNWICK_BUILD_DIR:-$root/build/windows}
output=$(realpath -m -- "${1:-$root/docs/window-windows.png}")
wine_run=$root/scripts/wine-run.sh
readonly kWaitSeconds=60

bash "$root/scripts/install-deps.sh" --windows
cmake --preset windows -S "$root" -B "$build" >/dev/null
cmake --build "$build" --target tarnwick

work=$(mktemp -d "${TMPDIR:-/tmp}/tarnwick-screenshot.XXXXXX")
prefix=$work/wine-prefix
pids=()
cleanup() {
  local pid
  if [[ -d "$prefix" ]]; then
    WINEPREFIX=$prefix wineserver -k 2>/dev/null || true
  fi
  for pid in "${pids[@]}"; do
    kill "$pid" 2>/dev/null || true
  done
  for pid in "${pids[@]}"; do
    wait "$pid" 2>/dev/null || true
  done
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
wait_until() {
  local deadline=$((SECONDS + kWaitSeconds))
  until "$@"; do
    ((SECONDS < deadline)) || return 1
    sleep 0.2
  done
}

# The display first, so that the Wine session made with a new prefix shows
# its windows there.
exec {display_fd}>"$work/display"
Xvfb -displayfd "$display_fd" -screen 0 1024x768x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
pids+=($!)
display_known() { [[ -s "$work/display" ]]; }
wait_until display_known || fail "Xvfb gave no display number"
DISPLAY=":$(head -n1 "$work/display")"
export DISPLAY
openbox --startup "touch $work/window-manager-ready" >"$work/openbox.log" 2>&1 &
pids+=($!)
manager_ready() { [[ -e "$work/window-manager-ready" ]]; }
wait_until manager_ready || fail "openbox did not start on $DISPLAY"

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

(cd "$folder" && exec "$wine_run" --prefix "$prefix" 'C:\Tarnwick\tarnwick.exe') \
  >"$work/tarnwick.log" 2>&1 &
program_pid=$!
pids+=("$program_pid")
window=""
window_shown() {
  window=$(xdotool search --onlyvisible --name "^Tarnwick v1.0 beta" 2>/dev/null | head -n1)
  [[ -n "$window" ]]
}
wait_until window_shown || fail "the window did not open on $DISPLAY"
xdotool windowactivate --sync "$window" >/dev/null 2>&1 || true
# The window, its frame and the log pane drawn before the picture.
sleep 2

# The window with the frame that openbox draws around it: the window of the
# frame, the top one below the screen's root among the client's ancestors.
root_window=$(xwininfo -root | sed -n 's/^xwininfo: Window id: \(0x[0-9a-f]*\).*/\1/p')
frame=$(printf '0x%x' "$window")
while :; do
  parent=$(xwininfo -tree -id "$frame" | sed -n 's/^ *Parent window id: \(0x[0-9a-f]*\).*/\1/p')
  [[ -n "$parent" && "$parent" != "$root_window" ]] || break
  frame=$parent
done
mkdir -p -- "$(dirname "$output")"
xwd -silent -id "$frame" | xwdtopnm 2>/dev/null | pnmtopng >"$output"

# The window manager's close ends the program as a user's would.
xdotool windowactivate --sync "$window" >/dev/null 2>&1 || true
xdotool key --clearmodifiers alt+F4 || true
program_ended() { ! kill -0 "$program_pid" 2>/dev/null; }
wait_until program_ended || echo "screenshot-windows.sh: tarnwick.exe still ran after the close" >&2
echo "Wrote $output"
