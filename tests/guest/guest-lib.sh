# Shared by the drive guest test and its benchmark (sourced, not run): finds
# the host tools, fetches and caches the guest kernel, builds the initramfs and
# boots the guest.
#
# Functions that cannot go on print the reason and return 77 (something is
# missing or cannot be had: the caller skips) or 1 (a real failure).

GUEST_HERE=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

# Leaf modules the guest needs; their dependencies come from each module's
# own depends= list.
GUEST_WANTED_MODULES=(sr_mod sg virtio_pci virtio_scsi)
# Driver folders unpacked in one pass; a dependency elsewhere is unpacked by name.
GUEST_MODULE_FOLDERS=(drivers/scsi drivers/cdrom drivers/virtio)

GUEST_BUSYBOX=""
GUEST_KERNEL=""
GUEST_MODULES=""

guest_skip() {
  echo "SKIP: $*"
  return 77
}

guest_fail() {
  echo "FAIL: $*"
  return 1
}

# True when `file` is an ELF file without a program interpreter.
guest_is_static() {
  local report
  report=$(LC_ALL=C ldd "$1" 2>&1)
  case "$report" in
    *"not a dynamic executable"* | *"statically linked"*) return 0 ;;
    *) return 1 ;;
  esac
}

# Checks the host tools; sets GUEST_BUSYBOX.
guest_check_tools() {
  local tool
  for tool in qemu-system-x86_64 cpio timeout flock sha256sum ldd dpkg-deb apt-get apt-cache tar od; do
    if ! command -v "$tool" >/dev/null 2>&1; then
      case "$tool" in
        qemu-system-x86_64) guest_skip "qemu-system-x86_64 not found (Debian package qemu-system-x86)" ;;
        cpio) guest_skip "cpio not found (Debian package cpio)" ;;
        *) guest_skip "$tool not found" ;;
      esac
      return 77
    fi
  done
  local candidate
  for candidate in /bin/busybox /usr/bin/busybox "$(command -v busybox 2>/dev/null)"; do
    if [ -n "$candidate" ] && [ -x "$candidate" ] && guest_is_static "$candidate"; then
      GUEST_BUSYBOX=$candidate
      return 0
    fi
  done
  guest_skip "no statically linked busybox found (Debian package busybox-static)"
}

# Prints the versioned kernel package that linux-image-amd64 depends on.
guest_kernel_package() {
  LC_ALL=C apt-cache depends linux-image-amd64 2>/dev/null |
    sed -n 's/^ *|\{0,1\}Depends: <\{0,1\}\(linux-image-[^ >]*\)>\{0,1\}$/\1/p' | head -n 1
}

# Decompresses the payload of bzImage `image` into `out`: an ELF vmlinux,
# which QEMU boots directly through its PVH entry note. The boot header gives
# where the payload starts and how long it is; its magic gives the format.
guest_unpack_bzimage() {
  local image=$1 out=$2
  local setup_sects payload_offset payload_length start magic
  setup_sects=$(od -An -t u1 -j $((0x1f1)) -N 1 "$image" | tr -d ' ')
  payload_offset=$(od -An -t u4 -j $((0x248)) -N 4 "$image" | tr -d ' ')
  payload_length=$(od -An -t u4 -j $((0x24c)) -N 4 "$image" | tr -d ' ')
  if [ "$(od -An -c -j $((0x202)) -N 4 "$image" | tr -d ' ')" != "HdrS" ] ||
    [ -z "$payload_length" ] || [ "$payload_length" -le 4 ]; then
    guest_fail "$image is not a bzImage with a payload"
    return 1
  fi
  [ "$setup_sects" -eq 0 ] && setup_sects=4
  start=$(((setup_sects + 1) * 512 + payload_offset))
  magic=$(od -An -t x1 -j "$start" -N 6 "$image" | tr -d ' ')
  # xz and zstd payloads end with the 4-byte uncompressed size, which those
  # tools would take for a broken stream.
  local tool
  case "$magic" in
    fd377a585a00) tool=(xz -dc --single-stream) ;;
    28b52ffd*) tool=(zstd -dcq) ;;
    1f8b*) tool=(gzip -dc) ;;
    *)
      guest_fail "$image: unknown payload format (magic $magic)"
      return 1
      ;;
  esac
  if ! command -v "${tool[0]}" >/dev/null 2>&1; then
    guest_skip "${tool[0]} not found, needed to unpack the guest kernel"
    return 77
  fi
  local body=$payload_length
  case "$magic" in fd377a585a00 | 28b52ffd*) body=$((payload_length - 4)) ;; esac
  tail -c +$((start + 1)) "$image" | head -c "$body" | "${tool[@]}" >"$out" 2>/dev/null
  if [ "$(od -An -c -N 4 "$out" 2>/dev/null | tr -d ' ')" != "177ELF" ]; then
    guest_fail "unpacking the payload of $image did not give an ELF kernel"
    return 1
  fi
  if [ "$body" -ne "$payload_length" ]; then
    local expected
    expected=$(od -An -t u4 -j $((start + body)) -N 4 "$image" | tr -d ' ')
    if [ "$(stat -c %s "$out")" != "$expected" ]; then
      guest_fail "the kernel unpacked from $image has $(stat -c %s "$out") bytes, not $expected"
      return 1
    fi
  fi
}

# Reads a module's depends= list (comma separated) from its .modinfo strings.
guest_module_depends() {
  tr '\0' '\n' <"$1" | sed -n 's/^depends=//p' | head -n 1
}

# Finds module `name` under `tree`; prints its path.
guest_find_module() {
  local tree=$1 name=$2 dashed=${2//_/-}
  find "$tree" \( -name "$name.ko" -o -name "$name.ko.*" -o -name "$dashed.ko" -o -name "$dashed.ko.*" \) \
    -print -quit
}

# Unpacks kernel package `deb` into `out`: out/vmlinux, out/modules/*.ko and
# out/modules/order (module names, dependencies first).
guest_unpack_kernel_package() {
  local deb=$1 out=$2 work=$1.unpacked
  mkdir -p "$work" "$out/modules" || return 1
  local patterns=('./boot/vmlinuz-*' './lib/modules/*/modules.builtin')
  local folder
  for folder in "${GUEST_MODULE_FOLDERS[@]}"; do
    patterns+=("./lib/modules/*/kernel/$folder/*")
  done
  if ! dpkg-deb --fsys-tarfile "$deb" | tar -x -C "$work" --wildcards "${patterns[@]}"; then
    guest_fail "unpacking $deb failed"
    return 1
  fi
  local vmlinuz
  vmlinuz=$(find "$work/boot" -name 'vmlinuz-*' -print -quit)
  if [ -z "$vmlinuz" ]; then
    guest_fail "$deb holds no /boot/vmlinuz-*"
    return 1
  fi
  guest_unpack_bzimage "$vmlinuz" "$out/vmlinux" || return

  local builtin
  builtin=$(find "$work/lib/modules" -maxdepth 2 -name modules.builtin -print -quit)
  local -A state=()
  local order=()
  # Depth first: a module goes into the order after everything it depends on.
  guest_add_module() {
    local name=${1//-/_} path dep
    [ -n "${state[$name]:-}" ] && return 0
    state[$name]=busy
    path=$(guest_find_module "$work" "$name")
    if [ -z "$path" ]; then
      if [ -n "$builtin" ] && grep -Eq "/($name|${name//_/-})\.ko$" "$builtin"; then
        state[$name]=done
        return 0
      fi
      dpkg-deb --fsys-tarfile "$deb" |
        tar -x -C "$work" --wildcards "./lib/modules/*/$name.ko*" "./lib/modules/*/${name//_/-}.ko*" 2>/dev/null
      path=$(guest_find_module "$work" "$name")
      if [ -z "$path" ]; then
        guest_fail "module $name is neither in $deb nor built in"
        return 1
      fi
    fi
    local deps
    deps=$(guest_module_depends "$path")
    for dep in ${deps//,/ }; do
      guest_add_module "$dep" || return 1
    done
    case "$path" in
      *.ko) cp "$path" "$out/modules/$name.ko" ;;
      *.ko.xz) xz -dc "$path" >"$out/modules/$name.ko" ;;
      *.ko.zst) zstd -dcq "$path" >"$out/modules/$name.ko" ;;
      *.ko.gz) gzip -dc "$path" >"$out/modules/$name.ko" ;;
      *)
        guest_fail "module $path: unknown compression"
        return 1
        ;;
    esac || {
      guest_fail "decompressing $path failed"
      return 1
    }
    order+=("$name")
    state[$name]=done
  }
  local name
  for name in "${GUEST_WANTED_MODULES[@]}"; do
    guest_add_module "$name" || return 1
  done
  printf '%s\n' "${order[@]}" >"$out/modules/order"
  rm -rf "$work"
}

# Prints the folder of the newest kernel in cache folder `cache`, if any.
guest_newest_cached_kernel() {
  local complete
  complete=$(ls -1dt "$1"/linux-image-*/complete 2>/dev/null | head -n 1)
  [ -n "$complete" ] && dirname "$complete"
}

# Makes sure the kernel of the versioned package that linux-image-amd64
# depends on is unpacked under `cache`; sets GUEST_KERNEL and GUEST_MODULES.
# Downloads only when the cache lacks that package; concurrent runs wait for
# each other on a lock, and a finished kernel appears by one rename. When the
# package cannot be resolved or downloaded, a kernel cached before will do.
guest_fetch_kernel() {
  local cache=$1/kernel
  mkdir -p "$cache" || {
    guest_fail "cannot create $cache"
    return 1
  }
  local package dir
  package=$(guest_kernel_package)
  if [ -z "$package" ]; then
    dir=$(guest_newest_cached_kernel "$cache")
    if [ -z "$dir" ]; then
      guest_skip "cannot resolve the package that linux-image-amd64 depends on (apt-get update may help)"
      return 77
    fi
    echo "No package lists: using the cached $(basename "$dir")"
  else
    dir=$cache/$package
  fi
  GUEST_KERNEL=$dir/vmlinux
  GUEST_MODULES=$dir/modules
  [ -f "$dir/complete" ] && return 0

  local lock_fd
  exec {lock_fd}>"$cache/.lock"
  if ! flock -w 900 "$lock_fd"; then
    exec {lock_fd}>&-
    guest_fail "timed out waiting for the lock on $cache"
    return 1
  fi
  local status=0
  if [ ! -f "$dir/complete" ]; then
    echo "Fetching guest kernel $package"
    local temp
    temp=$(mktemp -d "$cache/.fetch.XXXXXX")
    # apt-get download warns when its sandbox user cannot write the folder;
    # the download itself works without root.
    if ! (cd "$temp" && apt-get download -q "$package") >"$temp/download.log" 2>&1; then
      sed 's/^/  /' "$temp/download.log"
      status=77
    else
      local deb
      deb=$(find "$temp" -maxdepth 1 -name '*.deb' -print -quit)
      guest_unpack_kernel_package "$deb" "$temp/out"
      status=$?
      if [ "$status" -eq 0 ]; then
        touch "$temp/out/complete"
        rm -rf "$dir"
        mv "$temp/out" "$dir" || status=1
      fi
    fi
    rm -rf "$temp"
  fi
  exec {lock_fd}>&-
  if [ "$status" -eq 77 ]; then
    local older
    older=$(guest_newest_cached_kernel "$cache")
    if [ -z "$older" ]; then
      guest_skip "cannot download $package"
      return 77
    fi
    echo "Cannot download $package: using the cached $(basename "$older")"
    GUEST_KERNEL=$older/vmlinux
    GUEST_MODULES=$older/modules
    status=0
  fi
  return "$status"
}

# Copies `file` and every shared library that ldd lists for it (the dynamic
# loader too) into `root`, the libraries at the paths that ldd gives.
guest_copy_libraries() {
  local root=$1 file=$2 line path
  while IFS= read -r line; do
    case "$line" in
      *"not found"*)
        guest_fail "$file needs a library that is not found: $line"
        return 1
        ;;
      *"=> /"*) path=${line#*=> } ;;
      *"/"*) path=${line#"${line%%/*}"} ;;
      *) continue ;;
    esac
    path=${path%% (*}
    if [ ! -e "$root$path" ]; then
      mkdir -p "$root$(dirname "$path")" && cp -L "$path" "$root$path" || {
        guest_fail "cannot copy $path into the initramfs"
        return 1
      }
    fi
  done < <(LC_ALL=C ldd "$file" 2>/dev/null | grep -v 'not a dynamic executable')
}

# Builds the initramfs `out` with busybox, the guest init, the kernel's
# modules in their order and, in /opt/tarnwick, the given files with the
# libraries they need.
guest_build_initramfs() {
  local out=$1
  shift
  local stage=$out.stage
  rm -rf "$stage"
  mkdir -p "$stage"/{bin,dev,proc,sys,tmp,etc,modules,opt/tarnwick} || return 1
  cp "$GUEST_BUSYBOX" "$stage/bin/busybox" &&
    cp "$GUEST_HERE/guest-init.sh" "$stage/init" &&
    chmod 755 "$stage/init" &&
    cp "$GUEST_MODULES"/*.ko "$GUEST_MODULES/order" "$stage/modules/" || {
    guest_fail "cannot assemble the initramfs in $stage"
    return 1
  }
  echo 'root:x:0:0:root:/:/bin/sh' >"$stage/etc/passwd"
  echo 'root:x:0:' >"$stage/etc/group"
  local file
  for file in "$@"; do
    cp -L "$file" "$stage/opt/tarnwick/" || {
      guest_fail "cannot copy $file into the initramfs"
      return 1
    }
    guest_copy_libraries "$stage" "$file" || return 1
  done
  (cd "$stage" && find . -print0 | LC_ALL=C sort -z | cpio --null -o -H newc -R 0:0 --quiet) >"$out" || {
    guest_fail "cpio could not write $out"
    return 1
  }
  rm -rf "$stage"
}

# Boots the guest on `initramfs` with `disc` in a virtio-scsi CD-ROM drive and
# `params` on the kernel command line; the serial console goes to `log`.
# Returns QEMU's exit code: the guest's verdict through isa-debug-exit, 124
# when `seconds` ran out.
guest_boot() {
  local initramfs=$1 disc=$2 params=$3 log=$4 seconds=$5 memory=${6:-256}
  rm -f "$log"
  timeout --kill-after=10 "$seconds" qemu-system-x86_64 \
    -machine pc,accel=tcg -cpu max -smp 1 -m "$memory" \
    -nodefaults -nographic -no-reboot -nic none \
    -chardev file,id=console,path="$log" -serial chardev:console -monitor none \
    -kernel "$GUEST_KERNEL" -initrd "$initramfs" \
    -append "console=ttyS0 panic=-1 loglevel=4 $params" \
    -device virtio-scsi-pci,id=scsi0 \
    -drive file="$disc",if=none,id=disc,format=raw,media=cdrom,readonly=on \
    -device scsi-cd,drive=disc,bus=scsi0.0,channel=0,scsi-id=0,lun=0 \
    -device isa-debug-exit,iobase=0xf4,iosize=0x04 \
    </dev/null
}

# QEMU's exit code for each verdict the guest writes to the debug exit port:
# (value << 1) | 1.
GUEST_EXIT_PASS=33 # 0x10
GUEST_EXIT_FAIL=35 # 0x11

# Fails (exit status 1, with a FAIL: line) unless every file given exists.
guest_require_built() {
  local file
  for file in "$@"; do
    if [ ! -f "$file" ]; then
      echo "FAIL: $file does not exist (build it first)"
      return 1
    fi
  done
}
