#!/usr/bin/env bash
# Installs the Debian 12 packages that Tarnwick needs, only those that are
# missing (with sudo when not run as root).
#
#   install-deps.sh                    building and running: what scripts/run.sh needs
#   install-deps.sh --tests            and the test suite's tools (scripts/test.sh, fuzz.sh)
#   install-deps.sh --windows          and the Windows cross-build with Wine for its tests;
#                                      fetches Debian's cpp-httplib source into
#                                      /usr/local/src/cpp-httplib (a deb-src entry is
#                                      added when apt has none)
#   install-deps.sh --tests --windows  all of it, as scripts/test-windows.sh and CI ask
#   install-deps.sh --headless         without Qt: tarnwick-serve alone, for a board or
#                                      a server (build with -DTARNWICK_WINDOW=OFF)
#   install-deps.sh --arm64            and the arm64 cross-build with qemu-user for its
#                                      tests (scripts/test-arm64.sh); adds the arm64
#                                      architecture to dpkg for its libraries
#
# apt-get waits up to 10 minutes for a lock that another apt holds (a fresh
# desktop often runs its own updates at first boot).
set -euo pipefail

# Building and running: the compiler and build tools, libarchive for
# archived roms, help2man for the manual pages, cpp-httplib and nlohmann-json
# (found through pkg-config) for tarnwick-serve's web page; Qt 6 for the
# window, left out with --headless.
build_packages=(
  cmake ninja-build g++ pkg-config
  libarchive-dev
  help2man
  libcpp-httplib-dev nlohmann-json3-dev
)
window_packages=(qt6-base-dev qt6-qpa-plugins qt6-svg-dev)
# The test suite: GoogleTest; clang and the sanitizer libraries for the
# sanitizer builds and the fuzz targets; the QEMU guest of the drive test and
# the tools that build it; groff and desktop-file-validate for the install test;
# dpkg-shlibdeps (dpkg-dev) and lintian for the Debian packages' test;
# systemd-analyze for the service unit's check; an X server, a window manager
# and xdotool for the window's journey; Chromium, its WebDriver and Selenium
# for the web page's journey.
test_packages=(
  libgtest-dev libgmock-dev
  clang libclang-rt-14-dev libasan8 libubsan1 libtsan2
  qemu-system-x86 busybox-static cpio xz-utils
  groff-base desktop-file-utils
  dpkg-dev lintian
  systemd
  xvfb openbox xdotool
  chromium chromium-driver python3-selenium
)
# The Windows build: the cross-compiler, GoogleTest's sources to build for
# it, Wine to run its tests, NSIS for the setup program, and an X server, a
# window manager and xdotool for the window's journey; xwd, xprop and netpbm
# for the picture of the window (scripts/screenshot-windows.sh). Installed
# with what Debian recommends for them, as they were tried. Debian builds no
# cpp-httplib for Windows: its source package is fetched (apt-get source, which
# unpacks it with dpkg-source from dpkg-dev) and the build compiles it, after
# splitting it with the source's own python3 script.
windows_source_packages=(dpkg-dev python3)
windows_packages=(
  g++-mingw-w64-x86-64 googletest
  wine64 wine
  nsis
  xvfb openbox xdotool
  x11-apps x11-utils netpbm
)
# The arm64 build: the cross-compiler, GoogleTest's sources to build for it,
# qemu-user to run its programs (no binfmt handlers: the build calls it), and
# the arm64 libraries beside the native ones (multiarch), which bring the
# arm64 C and C++ runtimes that qemu-user runs the programs with.
arm64_packages=(
  crossbuild-essential-arm64 googletest qemu-user
  libarchive-dev:arm64 libcpp-httplib-dev:arm64
)

with_tests=false
with_windows=false
with_arm64=false
with_window=true
for argument in "$@"; do
  case "$argument" in
    --tests) with_tests=true ;;
    --windows) with_windows=true ;;
    --headless) with_window=false ;;
    --arm64) with_arm64=true ;;
    -h | --help)
      sed -n '2,20s/^# \{0,1\}//p' "$0"
      exit 0
      ;;
    *)
      echo "install-deps.sh: unknown option \"$argument\"" >&2
      echo "Try 'install-deps.sh --help' for more information." >&2
      exit 2
      ;;
  esac
done

# Installed without what Debian recommends; the Windows group with it.
plain=("${build_packages[@]}")
if "$with_window"; then
  plain+=("${window_packages[@]}")
fi
if "$with_tests"; then
  plain+=("${test_packages[@]}")
fi
if "$with_arm64"; then
  plain+=("${arm64_packages[@]}")
fi
if "$with_windows"; then
  plain+=("${windows_source_packages[@]}")
fi
recommended=()
if "$with_windows"; then
  recommended+=("${windows_packages[@]}")
fi

apt_get=(apt-get -o DPkg::Lock::Timeout=600)
if [ "$(id -u)" -ne 0 ]; then
  apt_get=(sudo "${apt_get[@]}")
fi
export DEBIAN_FRONTEND=noninteractive

# The arm64 libraries come from dpkg's arm64 architecture, added once.
updated=false
if "$with_arm64" && ! dpkg --print-foreign-architectures | grep -qx arm64; then
  echo "Adding the arm64 architecture to dpkg"
  if [ "$(id -u)" -ne 0 ]; then
    sudo dpkg --add-architecture arm64
  else
    dpkg --add-architecture arm64
  fi
  "${apt_get[@]}" update -q
  updated=true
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
mapfile -t missing < <(missing_of "${plain[@]}")
mapfile -t missing_recommended < <(missing_of "${recommended[@]}")

if [ $((${#missing[@]} + ${#missing_recommended[@]})) -gt 0 ]; then
  echo "Installing: ${missing[*]} ${missing_recommended[*]}"
  if ! "$updated"; then
    "${apt_get[@]}" update -q
  fi
  if [ ${#missing[@]} -gt 0 ]; then
    "${apt_get[@]}" install -y -q --no-install-recommends "${missing[@]}"
  fi
  if [ ${#missing_recommended[@]} -gt 0 ]; then
    "${apt_get[@]}" install -y -q "${missing_recommended[@]}"
  fi
fi

# The Windows build's cpp-httplib: Debian's source of the version installed
# here, unpacked with Debian's patches applied, in a system folder that every
# build on this machine shares, as an installed package's would be; fetched
# again when the installed version changes.
if "$with_windows"; then
  as_root=()
  if [ "$(id -u)" -ne 0 ]; then
    as_root=(sudo)
  fi
  httplib_source=/usr/local/src/cpp-httplib
  httplib_version="$(dpkg-query -W -f='${source:Version}' "libcpp-httplib-dev:$(dpkg --print-architecture)")"
  unpacked_version=""
  if [ -f "$httplib_source/debian/changelog" ]; then
    unpacked_version="$(dpkg-parsechangelog -l "$httplib_source/debian/changelog" -S Version)"
  fi
  if [ "$unpacked_version" != "$httplib_version" ]; then
    # apt needs a deb-src entry for the source; a fresh Debian 12 has none.
    # Where apt knows no such source, the entry is added (once) and apt's
    # lists are read again.
    deb_src=/etc/apt/sources.list.d/tarnwick-deb-src.sources
    if ! apt-cache showsrc cpp-httplib 2>/dev/null | grep -qx "Version: $httplib_version"; then
      if [ ! -f "$deb_src" ]; then
        echo "Adding Debian 12's source packages to apt ($deb_src)"
        printf '%s\n' \
          "# Source packages, for the Windows build of cpp-httplib (Tarnwick's install-deps.sh)." \
          "Types: deb-src" \
          "URIs: http://deb.debian.org/debian" \
          "Suites: bookworm bookworm-updates" \
          "Components: main" \
          "Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg" \
          "" \
          "Types: deb-src" \
          "URIs: http://deb.debian.org/debian-security" \
          "Suites: bookworm-security" \
          "Components: main" \
          "Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg" |
          "${as_root[@]}" tee "$deb_src" >/dev/null
      fi
      "${apt_get[@]}" update -q
    fi
    echo "Fetching Debian's cpp-httplib $httplib_version source into $httplib_source"
    fetch_dir="$(mktemp -d)"
    # Writable by apt's own download user, which fetches as root would not.
    if [ "$(id -u)" -eq 0 ] && id _apt >/dev/null 2>&1; then
      chown _apt "$fetch_dir"
    fi
    (cd "$fetch_dir" && apt-get source -q --only-source "cpp-httplib=$httplib_version")
    "${as_root[@]}" rm -rf "$httplib_source"
    "${as_root[@]}" mkdir -p "$(dirname "$httplib_source")"
    "${as_root[@]}" cp -R "$fetch_dir"/cpp-httplib-*/ "$httplib_source"
    "${as_root[@]}" chmod -R u=rwX,go=rX "$httplib_source"
    rm -rf "$fetch_dir"
  fi
fi
