#!/bin/busybox sh
# The test guest's init: loads the CD-ROM drivers, runs the checks or the
# benchmark that the kernel command line asks for, prints a verdict line and
# hands the verdict to QEMU through the debug exit port.
#
# Kernel command line (read from /proc/cmdline: dotted names do not reach
# init's environment):
#   tarnwick.mode=check|probe|bench  what to run
#   tarnwick.bytes=N                 the disc's size in bytes
#   tarnwick.sha256=HEX              the disc image's sha256 on the host
#   tarnwick.runs=N                  benchmark runs

# The firmware's last console line has no line end.
echo
/bin/busybox mkdir -p /usr/bin /usr/sbin /sbin
/bin/busybox --install -s
export PATH=/bin:/sbin:/usr/bin:/usr/sbin

mount -t proc proc /proc
mount -t sysfs sysfs /sys
mount -t devtmpfs devtmpfs /dev
mount -t tmpfs -o size=80% tmpfs /tmp

passed=0
failed=0
pass() {
  echo "PASS: $*"
  passed=$((passed + 1))
}
fail() {
  echo "FAIL: $*"
  failed=$((failed + 1))
}

# Writes the verdict to the isa-debug-exit port; QEMU exits with
# (value << 1) | 1. Powering off instead would give no verdict at all.
finish() {
  if [ "$failed" -eq 0 ] && [ "$passed" -gt 0 ]; then
    echo "VERDICT: PASS ($passed checks)"
    value='\020'
  else
    echo "VERDICT: FAIL ($failed of $((passed + failed)) checks failed)"
    value='\021'
  fi
  sync
  printf "$value" | dd of=/dev/port bs=1 seek=244 count=1 2>/dev/null
  echo "the debug exit port did not end the guest"
  poweroff -f
}

param() {
  for word in $(cat /proc/cmdline); do
    case "$word" in
      "tarnwick.$1="*) echo "${word#*=}" ;;
    esac
  done
}
mode=$(param mode)
bytes=$(param bytes)
sha256=$(param sha256)
runs=$(param runs)

for module in $(cat /modules/order); do
  if ! insmod "/modules/$module.ko"; then
    fail "insmod $module"
    finish
  fi
done

# The SCSI scan runs on its own; wait for the drive's nodes.
tries=0
while [ ! -b /dev/sr0 ] || [ ! -c /dev/sg0 ]; do
  tries=$((tries + 1))
  if [ "$tries" -gt 200 ]; then
    ls -l /dev/sr* /dev/sg* 2>&1
    dmesg | tail -n 20
    fail "no /dev/sr0 and /dev/sg0 after 20 s"
    finish
  fi
  sleep 0.1
done
hctl=$(ls /sys/class/scsi_generic/sg0/device/scsi_device/)
block=$(ls /sys/class/scsi_generic/sg0/device/block/)
echo "drive: sg0 is $hctl, block device $block"
if [ "$block" = sr0 ]; then
  pass "sg0 and sr0 are the same drive"
else
  fail "sg0 is not sr0 but '$block'"
fi

program=/opt/tarnwick/drive_guest_check

case "$mode" in
  probe | check)
    # The reference copy: the kernel's block layer through busybox dd,
    # nothing of the code under test.
    if dd if=/dev/sr0 of=/tmp/reference.bin bs=64k 2>/dev/null &&
      [ "$(stat -c %s /tmp/reference.bin)" = "$bytes" ] &&
      [ "$(sha256sum /tmp/reference.bin | cut -d ' ' -f 1)" = "$sha256" ]; then
      pass "dd of /dev/sr0 matches the image ($bytes bytes, sha256 $sha256)"
    else
      fail "dd of /dev/sr0 does not match the image: $(stat -c %s /tmp/reference.bin) bytes, sha256 $(sha256sum /tmp/reference.bin)"
      finish
    fi
    if [ "$mode" = check ]; then
      mkdir -p /tmp/root /tmp/user
      chmod 0777 /tmp/user
      "$program" --check --reference /tmp/reference.bin --dump /tmp/root
      status=$?
      if [ "$status" -eq 0 ]; then
        pass "drive_guest_check as root"
      else
        fail "drive_guest_check as root (exit $status)"
      fi
      # Reading needs no more than read permission on the device nodes.
      chmod 0444 /dev/sr0 /dev/sg0
      "$program" --check --reference /tmp/reference.bin --dump /tmp/user --user 65534
      status=$?
      if [ "$status" -eq 0 ]; then
        pass "drive_guest_check as an unprivileged user, devices read-only"
      else
        fail "drive_guest_check as an unprivileged user, devices read-only (exit $status)"
      fi
      # Whole-disc reads by the sources, checked by busybox alone.
      for dump in /tmp/root/*.bin /tmp/user/*.bin; do
        if [ ! -f "$dump" ]; then
          fail "no whole-disc dump $dump"
        elif [ "$(sha256sum "$dump" | cut -d ' ' -f 1)" = "$sha256" ]; then
          pass "sha256 of $dump is the image's"
        else
          fail "sha256 of $dump is not the image's: $(sha256sum "$dump")"
        fi
      done
    fi
    ;;
  bench)
    if "$program" --bench --bytes "$bytes" --runs "${runs:-5}"; then
      pass "benchmark"
    else
      fail "benchmark"
    fi
    ;;
  *)
    fail "unknown mode '$mode'"
    ;;
esac
finish
