#!/usr/bin/env bash
# The Windows programs' --help and --version under Wine on the null graphics
# driver: answered on the output they were given, without a window (a window
# or message box would wait there for ever), in a Windows user's words.
# run-windows-help.sh --wine-run SCRIPT --prefix DIR --window EXE --serve EXE
set -uo pipefail
while [[ $# -gt 0 ]]; do
  case "$1" in
    --wine-run) wine_run="$2"; shift 2 ;;
    --prefix) prefix="$2"; shift 2 ;;
    --window) window="$2"; shift 2 ;;
    --serve) serve="$2"; shift 2 ;;
    *) echo "unknown argument $1" >&2; exit 2 ;;
  esac
done
failed=0
fail() { echo "FAIL: $*" >&2; failed=1; }

# Runs PROGRAM ARGS with its output to a pipe; its text in $output.
answer() {
  output=$(timeout 60 bash "$wine_run" --prefix "$prefix" "$@" 2>/dev/null | tr -d '\r')
  local status=${PIPESTATUS[0]}
  # The skip of a machine without Wine.
  [[ $status -eq 77 ]] && exit 77
  [[ $status -eq 124 ]] && fail "$* did not end within 60 s (a window waits?)"
  [[ $status -ne 0 && $status -ne 124 ]] && fail "$* ended with $status"
}

answer "$window" --version
[[ "$(head -n1 <<<"$output")" == "tarnwick (Tarnwick) 1.0.0.0" ]] ||
  fail "tarnwick.exe --version printed: $output"

for program in "$window" "$serve"; do
  answer "$program" --help
  name=$(basename "$program")
  grep -q '^Usage: ' <<<"$output" || fail "$name --help printed no usage: $output"
  grep -q 'Ctrl-C' <<<"$output" || fail "$name --help does not say Ctrl-C stops it"
  grep -q '%APPDATA%\\Tarnwick' <<<"$output" || fail "$name --help does not name %APPDATA%\\Tarnwick"
  for foreign in SIGTERM SIGHUP sr0 -platform 'configuration folder'; do
    grep -q -- "$foreign" <<<"$output" && fail "$name --help speaks of \"$foreign\""
  done
done
exit $failed
