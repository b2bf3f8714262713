# The cross-build of the scripts that run Tarnwick's tests under an emulator,
# against a native build of the same sources. Sourced by test-arm64.sh and
# test-windows.sh from the source folder.

jobs="$(nproc)"

# cross_build PRESET [NATIVE]: builds PRESET against the native build in
# NATIVE (default: build/default, built here when it lacks tarnwick-serve or
# console-sim).
cross_build() {
  local preset="$1" native
  native="$(realpath -m "${2:-build/default}")"
  if [[ ! -x "$native/bin/tarnwick-serve" || ! -x "$native/tools/console-sim/console-sim" ]]; then
    cmake --preset default
    cmake --build --preset default -j "$jobs" --target tarnwick-serve console-sim
    native="$(realpath build/default)"
  fi
  cmake --preset "$preset" -DTARNWICK_LINUX_BUILD="$native"
  cmake --build --preset "$preset" -j "$jobs"
}
