#!/usr/bin/env bash
# Installs the Debian 12 packages that building and testing Tarnwick needs,
# only those that are missing. With --windows also the cross-compiler for
# Windows, Wine to run its tests, GoogleTest's sources to build for it, and
# an X server, a window manager and xdotool for the window's journey.
set -euo pipefail

packages=(cmake ninja-build g++ clang libclang-rt-14-dev libasan8 libubsan1 libtsan2 libgtest-dev libgmock-dev
  qemu-system-x86 busybox-static cpio
  qt6-base-dev qt6-qpa-plugins qt6-svg-dev libarchive-dev)
# Installed with what Debian recommends for them, as they were tried.
windows_packages=()
if [[ "${1:-}" == --windows ]]; then
  windows_packages=(g++-mingw-w64-x86-64 googletest wine64 wine xvfb openbox xdotool)
fi

# The packages of the arguments that are not installed yet.
missing_of() {
  local package
  for package in "$@"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
      echo "$package"
    fi
  done
}
mapfile -t missing < <(missing_of "${packages[@]}")
mapfile -t missing_windows < <(missing_of "${windows_packages[@]}")

if [ $((${#missing[@]} + ${#missing_windows[@]})) -gt 0 ]; then
  echo "Installing: ${missing[*]} ${missing_windows[*]}"
  sudo_cmd=()
  if [ "$(id -u)" -ne 0 ]; then
    sudo_cmd=(sudo)
  fi
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -q
  if [ ${#missing[@]} -gt 0 ]; then
    "${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
  fi
  if [ ${#missing_windows[@]} -gt 0 ]; then
    "${sudo_cmd[@]}" apt-get install -y -q "${missing_windows[@]}"
  fi
fi
