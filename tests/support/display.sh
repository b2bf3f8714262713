# The X display of the scripts that drive Tarnwick's window: Xvfb, the openbox
# window manager and xdotool. Sourced by the scripts, which define
# kWaitSeconds, an array pids of the processes they start, and fail MESSAGE
# (it exits with status 1).

# skip_without WHAT TOOL...: exits with status 77 and a line starting with
# "SKIP:" when a TOOL is not installed; WHAT names what install-deps installs.
skip_without() {
  local what="$1" tool
  shift
  for tool in "$@"; do
    if ! command -v "$tool" >/dev/null; then
      echo "SKIP: $tool is not installed (bash scripts/install-deps.sh --windows installs $what)"
      exit 77
    fi
  done
}

# Ends the processes in pids by their ids and waits for them.
end_started() {
  local pid
  for pid in "${pids[@]}"; do
    kill "$pid" 2>/dev/null || true
  done
  for pid in "${pids[@]}"; do
    wait "$pid" 2>/dev/null || true
  done
}

# Waits up to kWaitSeconds for COMMAND to succeed.
wait_until() {
  local deadline=$((SECONDS + kWaitSeconds))
  until "$@"; do
    ((SECONDS < deadline)) || return 1
    sleep 0.2
  done
}

# start_display DIR LOGS: Xvfb on a display of its own and openbox on it,
# their handshake files in DIR and their logs in LOGS; exports DISPLAY.
start_display() {
  local dir="$1" logs="$2"
  exec {display_fd}>"$dir/display"
  Xvfb -displayfd "$display_fd" -screen 0 1024x768x24 -nolisten tcp >"$logs/xvfb.log" 2>&1 &
  pids+=($!)
  wait_until test -s "$dir/display" ||
    fail "Xvfb gave no display number within $kWaitSeconds s"
  DISPLAY=":$(head -n1 "$dir/display")"
  export DISPLAY
  openbox --startup "touch $dir/window-manager-ready" >"$logs/openbox.log" 2>&1 &
  pids+=($!)
  wait_until test -e "$dir/window-manager-ready" ||
    fail "openbox did not start on $DISPLAY within $kWaitSeconds s"
}

# Sets window to Tarnwick's shown window. It is looked up by its title each
# time: Wine may make its X window anew while it shows it.
window=""
find_window() {
  window="$(xdotool search --onlyvisible --name "^Tarnwick v1.0 beta" 2>/dev/null | head -n1)"
  [[ -n "$window" ]]
}

# The window has the keyboard: activated through the window manager, and
# what the display calls active.
window_active() {
  find_window || return 1
  xdotool windowactivate --sync "$window" >/dev/null 2>&1 || true
  [[ "$(xdotool getactivewindow 2>/dev/null)" == "$window" ]]
}

# The program the script started, in program_pid, has ended.
program_ended() { ! kill -0 "$program_pid" 2>/dev/null; }

# close_by_window_manager NAME: the window manager's close (Alt+F4), and the
# program NAME ending with status 0.
close_by_window_manager() {
  local name="$1" status=0 deadline=$((SECONDS + kWaitSeconds)) asked=0
  wait_until window_active || fail "the window did not take the keyboard within $kWaitSeconds s"
  # On a slow machine (two processors and a sanitizer) a key may reach the
  # display before the window manager acts on it: Alt+F4 is asked again
  # every 5 s, with a line saying so, until the program ends.
  until program_ended; do
    ((SECONDS < deadline)) || fail "$name still runs $kWaitSeconds s after Alt+F4"
    if ((asked == 0 || SECONDS - asked >= 5)); then
      ((asked == 0)) || echo "NOTE: Alt+F4 again, $name still runs"
      window_active || true
      xdotool key --clearmodifiers alt+F4
      asked=$SECONDS
      ((asked > 0)) || asked=1
    fi
    sleep 0.2
  done
  wait "$program_pid" || status=$?
  ((status == 0)) || fail "$name ended with status $status after the close"
}
