#!/usr/bin/env bash
# Makes the Wine prefix of the window tests: Wine's null graphics driver, on
# which windows are made and driven by messages without any display. A
# prefix made before is kept as it is.
# usage: make-null-prefix.sh WINE-RUN PREFIX
set -euo pipefail
wine_run="$1"
prefix="$2"
if grep -qs '"Graphics"="null"' "$prefix/user.reg"; then
  exit 0
fi
"$wine_run" --prefix "$prefix" wineboot --init
"$wine_run" --prefix "$prefix" reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f >/dev/null
