#!/usr/bin/env bash
# Runs a Windows program under Wine: wine-run.sh [--prefix DIR] PROGRAM ARGS...
# The prefix (created on first use) is DIR, else WINEPREFIX, else Wine's own.
# Quiet, without the optional Mono and Gecko add-ons, and with a wnaspi32.dll
# beside the program taking precedence over Wine's own, as on Windows (Wine
# prefers its built-in copies of system libraries otherwise).
set -euo pipefail
if [[ "${1:-}" == --prefix ]]; then
  export WINEPREFIX="$2"
  shift 2
fi
export WINEDEBUG="${WINEDEBUG:--all}"
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=;wnaspi32=n,b}"
if ! command -v wine >/dev/null; then
  echo "SKIP: wine is not installed (apt-get install wine64 wine)" >&2
  exit 77
fi
# Wine's server ends 3 s after its last program, and a program that starts as
# it ends loses its connection ("wine client error"). Tests start one after
# another with gaps: the server is kept for 30 s after the last one instead
# (when it already runs, this does nothing; a prefix not made yet is left to
# Wine to make).
if command -v wineserver >/dev/null && [[ -d "${WINEPREFIX:-$HOME/.wine}/drive_c" ]]; then
  wineserver -p30 2>/dev/null || true
fi
exec wine "$@"
