#!/usr/bin/env bash
# Times whole-disc reads from a CD-ROM drive in the QEMU guest of the drive
# guest test: SptiDriveSource (and AspiDriveSource) in 64 KiB reads beside dd
# of /dev/sr0 with 64 KiB blocks and direct I/O, several runs each, and prints
# the rates and the ratio SptiDriveSource / dd (the target is at least 0.8).
# Both sides run under the same software emulator, so the ratio is what counts,
# not the absolute rates.
#
# Run it through the build:
#   cmake --build build/default --target drive_guest_bench
# or directly:
#   bench/guest/run-drive-guest-bench.sh --program build/default/tests/guest/drive_guest_check \
#       --aspi build/default/bin/libwnaspi32.so --cache build/default/guest \
#       --work build/default/bench/guest [--mib 256] [--runs 5]
#
# Needs what the test needs (qemu-system-x86, busybox-static, cpio, and the
# kernel package from apt); exits 77 with a SKIP: line when something is missing.
set -uo pipefail

here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=../../tests/guest/guest-lib.sh
. "$here/../../tests/guest/guest-lib.sh"

program="" aspi="" cache="" work="" mib=256 runs=5
while [ $# -gt 0 ]; do
  case "$1" in
    --program) program=$2 ;;
    --aspi) aspi=$2 ;;
    --cache) cache=$2 ;;
    --work) work=$2 ;;
    --mib) mib=$2 ;;
    --runs) runs=$2 ;;
    *)
      echo "unknown argument $1" >&2
      exit 2
      ;;
  esac
  shift 2
done
if [ -z "$program" ] || [ -z "$aspi" ] || [ -z "$cache" ] || [ -z "$work" ]; then
  echo "usage: $0 --program PATH --aspi PATH --cache DIR --work DIR [--mib N] [--runs N]" >&2
  exit 2
fi
guest_require_built "$program" "$aspi" || exit 1

guest_check_tools || exit
guest_fetch_kernel "$cache" || exit
mkdir -p "$work" || exit 1

# The disc stays between runs; only its size decides its content. Not a
# multiple of 64 KiB, so the last read is a short one.
disc_bytes=$((mib * 1024 * 1024 + 5 * 2048))
disc=$work/disc-$disc_bytes.iso
if [ ! -f "$disc" ]; then
  rm -f "$work"/disc-*.iso
  "$program" --make-image "$disc.part" "$disc_bytes" && mv "$disc.part" "$disc" || {
    echo "FAIL: cannot make the disc image"
    exit 1
  }
fi

guest_build_initramfs "$work/initramfs.cpio" "$program" "$aspi" || exit 1
log=$work/console.log
# Each run reads the disc three times; allow for a slow emulator.
seconds=$((120 + runs * mib))
guest_boot "$work/initramfs.cpio" "$disc" \
  "tarnwick.mode=bench tarnwick.bytes=$disc_bytes tarnwick.runs=$runs" "$log" "$seconds"
status=$?
sed 's/\x1b\[[0-9;?]*[a-zA-Z]//g; s/\x1bc//g' "$log" 2>/dev/null
if [ "$status" -eq "$GUEST_EXIT_PASS" ] && grep -q '^BENCH: ratio' "$log"; then
  exit 0
fi
echo "FAIL: the benchmark did not finish (QEMU exit code $status)"
exit 1
