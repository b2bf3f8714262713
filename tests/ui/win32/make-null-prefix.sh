#!/usr/bin/env bash
# Makes the Wine prefix of the window tests: Wine's null graphics driver, on
# which windows are made and driven by messages without any display. It is a
# copy of the build's prefix with the driver set in its registry file, made
# once; every run then starts its session here (the services and devices
# that Wine runs beside a program, kept for 30 s after the last one), as
# started by a test they would hold the test's output streams open and
# CTest would wait for them to end.
# usage: make-null-prefix.sh WINE-RUN BASE-PREFIX PREFIX
set -euo pipefail
wine_run="$1"
base="$2"
prefix="$3"
log="$prefix.log"

if ! grep -qs '"Graphics"="null"' "$prefix/user.reg"; then
  if [[ ! -f "$base/user.reg" ]]; then
    echo "SKIP: the Wine prefix $base has not been made (its test wine_prefix did not run)"
    exit 77
  fi
  rm -rf -- "$prefix" "$prefix.new"
  mkdir -- "$prefix.new"
  # Other tests make and remove their folders in the base prefix's temporary
  # folders while this runs: those are left out, and a file that goes away
  # while it is copied is not an error (tar's status 1).
  set +e
  tar -C "$base" --exclude='./drive_c/users/*/Temp/*' --exclude='./drive_c/windows/temp/*' \
    --ignore-failed-read --warning=no-file-removed --warning=no-file-changed -cf - . |
    tar -C "$prefix.new" -xf -
  copy_status=("${PIPESTATUS[@]}")
  set -e
  if ((copy_status[0] > 1 || copy_status[1] != 0)); then
    echo "FAIL: copying the Wine prefix $base to $prefix.new failed (tar: ${copy_status[*]})"
    exit 1
  fi
  # No session runs in the copy yet, so its registry file may be written.
  printf '\n[Software\\\\Wine\\\\Drivers] %s\n"Graphics"="null"\n' "$(date +%s)" \
    >>"$prefix.new/user.reg"
  mv -- "$prefix.new" "$prefix"
fi

status=0
"$wine_run" --prefix "$prefix" wineboot </dev/null >"$log" 2>&1 || status=$?
if ((status != 0)); then
  if grep -m1 '^SKIP:' "$log"; then
    exit 77
  fi
  echo "FAIL: wineboot in $prefix ended with status $status:"
  tail -n 20 "$log"
  exit 1
fi
