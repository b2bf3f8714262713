#!/usr/bin/env bash
# Installs the Debian 12 packages that building and testing Tarnwick needs,
# only those that are missing. With --windows also the cross-compiler for
# Windows, Wine to run its tests, and GoogleTest's sources to build for it.
set -euo pipefail

packages=(cmake ninja-build g++ clang libclang-rt-14-dev libasan8 libubsan1 libtsan2 libgtest-dev libgmock-dev
  qemu-system-x86 busybox-static cpio
  qt6-base-dev qt6-qpa-plugins qt6-svg-dev)
if [[ "${1:-}" == --windows ]]; then
  packages+=(g++-mingw-w64-x86-64-posix googletest wine64 wine)
fi

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$package")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  sudo_cmd=()
  if [ "$(id -u)" -ne 0 ]; then
    sudo_cmd=(sudo)
  fi
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -q
  "${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
