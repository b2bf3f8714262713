#!/usr/bin/env bash
# Boots a QEMU guest with a generated disc in a virtio-scsi CD-ROM drive and
# runs drive_guest_check in it against the guest kernel's sr and sg drivers.
#
#   run-drive-guest-test.sh --program PATH --aspi PATH --cache DIR --work DIR
#
# --program is drive_guest_check, --aspi libwnaspi32.so (both go into one
# folder in the guest), --cache holds the downloaded kernel between runs and
# --work a folder for its files. Exits 0 when the guest passed every check, 1 when
# it did not, 77 (with a SKIP: line) when the guest cannot be had here.
set -uo pipefail

here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=guest-lib.sh
. "$here/guest-lib.sh"

program="" aspi="" cache="" work=""
while [ $# -gt 0 ]; do
  case "$1" in
    --program) program=$2 ;;
    --aspi) aspi=$2 ;;
    --cache) cache=$2 ;;
    --work) work=$2 ;;
    *)
      echo "unknown argument $1" >&2
      exit 2
      ;;
  esac
  shift 2
done
if [ -z "$program" ] || [ -z "$aspi" ] || [ -z "$cache" ] || [ -z "$work" ]; then
  echo "usage: $0 --program PATH --aspi PATH --cache DIR --work DIR" >&2
  exit 2
fi
guest_require_built "$program" "$aspi" || exit 1

guest_check_tools || exit
guest_fetch_kernel "$cache" || exit

# Each run works in a folder of its own, so that runs of one build can overlap;
# the last console log stays in --work.
mkdir -p "$work" || exit 1
run=$(mktemp -d "$work/run.XXXXXX") || exit 1
trap 'rm -rf "$run"' EXIT

# A few MiB: a whole number of sectors, not of 64 KiB commands, so the last
# command is a short one.
disc_bytes=$((3 * 1024 * 1024 + 10 * 2048))
disc=$run/disc.iso
"$program" --make-image "$disc" "$disc_bytes" || {
  echo "FAIL: cannot make the disc image"
  exit 1
}
disc_sha256=$(sha256sum "$disc" | cut -d ' ' -f 1)

# The ASPI library goes in the program's own folder, where the program looks first.
guest_build_initramfs "$run/initramfs.cpio" "$program" "$aspi" || exit 1

log=$run/console.log
start=$SECONDS
guest_boot "$run/initramfs.cpio" "$disc" \
  "tarnwick.mode=check tarnwick.bytes=$disc_bytes tarnwick.sha256=$disc_sha256" "$log" 300
status=$?
elapsed=$((SECONDS - start))

# The console, without the firmware's terminal control sequences.
sed 's/\x1b\[[0-9;?]*[a-zA-Z]//g; s/\x1bc//g' "$log" 2>/dev/null
echo "guest ran ${elapsed} s, QEMU exit code $status"
cp "$log" "$work/console.log" 2>/dev/null

verdict_passed=0
grep -q '^VERDICT: PASS' "$log" 2>/dev/null && verdict_passed=1
if [ "$status" -eq "$GUEST_EXIT_PASS" ] && [ "$verdict_passed" -eq 1 ]; then
  echo "drive guest test passed"
  exit 0
fi
case "$status" in
  "$GUEST_EXIT_FAIL")
    echo "FAIL: the guest reported failed checks:"
    grep '^FAIL' "$log" | head -n 40 | sed 's/^/  /'
    ;;
  "$GUEST_EXIT_PASS") echo "FAIL: exit code says pass but the console has no VERDICT: PASS line" ;;
  124 | 137) echo "FAIL: the guest did not finish within 300 s" ;;
  *) echo "FAIL: the guest ended without a verdict (QEMU exit code $status)" ;;
esac
exit 1
