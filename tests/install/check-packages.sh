#!/usr/bin/env bash
# Makes the Debian packages of a build with CPack and checks them from the
# .deb files: their fields and Depends, the files each holds, lintian's
# verdict, and the programs and unit unpacked into a folder of their own
# (never installed into this machine). Exit 0 when all holds, 1 with a FAIL
# line per fault, 77 (skip) when dpkg-deb, dpkg-shlibdeps or lintian is
# missing, or when all else holds but the manual pages were not built here
# (help2man missing).
# usage: check-packages.sh --cpack CPACK --build DIR --source DIR --work DIR --version VERSION
#                          --arch ARCH --window ON|OFF --man-pages ON|OFF [--cross ON|OFF]
#                          [--emulator "COMMAND;ARG..."]
set -uo pipefail

cpack="" build="" source="" work="" version="" arch="" window=ON man_pages=OFF cross=OFF
emulator=()
source "$(dirname "$0")/check_steps.sh"
read_check_options "cpack build source work version arch window man-pages cross emulator" "$@"

for tool in dpkg-deb:dpkg dpkg-shlibdeps:dpkg-dev lintian:lintian; do
  if ! command -v "${tool%%:*}" >/dev/null; then
    echo "SKIP: ${tool%%:*} is missing (Debian's ${tool#*:}: scripts/install-deps.sh --tests installs it)"
    exit 77
  fi
done

fresh_work
run_or_fail "$work/cpack.log" "cpack made no packages:" \
  env DEB_HOST_ARCH="$arch" "$cpack" --config "$build/CPackConfig.cmake" -B "$work/packages"

deb_version="$version-1"
packages=(tarnwick-serve)
[[ "$window" == ON ]] && packages+=(tarnwick)
declare -A deb
for package in "${packages[@]}"; do
  deb[$package]="$work/packages/${package}_${deb_version}_${arch}.deb"
  if [[ ! -f "${deb[$package]}" ]]; then
    fail "no ${package}_${deb_version}_${arch}.deb; cpack made: $(ls "$work/packages")"
    exit 1
  fi
done
if [[ "$window" != ON && -n "$(ls "$work/packages"/tarnwick_*.deb 2>/dev/null)" ]]; then
  fail "a build without the window made the tarnwick package"
fi

# The fields: name, version, architecture, who made it, where it goes, what it is.
field() { dpkg-deb -f "${deb[$1]}" "$2"; }
for package in "${packages[@]}"; do
  [[ "$(field "$package" Package)" == "$package" ]] || fail "$package: Package is $(field "$package" Package)"
  [[ "$(field "$package" Version)" == "$deb_version" ]] ||
    fail "$package: Version is $(field "$package" Version), not $deb_version"
  [[ "$(field "$package" Architecture)" == "$arch" ]] ||
    fail "$package: Architecture is $(field "$package" Architecture), not $arch"
  [[ "$(field "$package" Maintainer)" == *" <"*@*">" ]] ||
    fail "$package: Maintainer is \"$(field "$package" Maintainer)\", not name <address>"
  for name in Section Priority Description; do
    [[ -n "$(field "$package" "$name")" ]] || fail "$package has no $name"
  done
  dpkg-deb -c "${deb[$package]}" | awk '{ print $6 }' | sed 's|^\./|/|' >"$work/$package.files"
done

# The server's Depends come from its libraries, and none is Qt's; the
# window's name Qt and the server package of the same version, whose ASPI
# library it loads.
serve_depends="$(field tarnwick-serve Depends)"
echo "tarnwick-serve Depends: $serve_depends"
[[ "$serve_depends" == *"libc6 ("* && "$serve_depends" == *"libarchive13"* ]] ||
  fail "tarnwick-serve Depends lacks libc6 or libarchive13: $serve_depends"
[[ "${serve_depends,,}" == *qt* ]] && fail "tarnwick-serve depends on Qt: $serve_depends"
if [[ "$window" == ON ]]; then
  window_depends="$(field tarnwick Depends)"
  echo "tarnwick Depends: $window_depends"
  [[ "$window_depends" == *"tarnwick-serve (= $deb_version)"* ]] ||
    fail "tarnwick does not depend on tarnwick-serve (= $deb_version): $window_depends"
  [[ "$window_depends" == *libqt6widgets6* ]] || fail "tarnwick Depends lacks libqt6widgets6: $window_depends"
fi

# The files each package holds, and none held by both.
declare -A wanted
wanted[tarnwick-serve]="/usr/bin/tarnwick-serve /usr/bin/libwnaspi32.so
  /usr/lib/systemd/system/tarnwick-serve.service /usr/share/doc/tarnwick-serve/copyright
  /usr/share/doc/tarnwick-serve/changelog.Debian.gz"
wanted[tarnwick]="/usr/bin/tarnwick /usr/share/applications/tarnwick.desktop
  /usr/share/icons/hicolor/scalable/apps/tarnwick.svg
  /usr/share/icons/hicolor/16x16/apps/tarnwick.png /usr/share/icons/hicolor/32x32/apps/tarnwick.png
  /usr/share/icons/hicolor/48x48/apps/tarnwick.png /usr/share/icons/hicolor/256x256/apps/tarnwick.png
  /usr/share/doc/tarnwick/copyright /usr/share/doc/tarnwick/changelog.Debian.gz"
for package in "${packages[@]}"; do
  files="${wanted[$package]}"
  [[ "$man_pages" == ON ]] && files+=" /usr/share/man/man1/$package.1.gz"
  for file in $files; do
    grep -qxF -- "$file" "$work/$package.files" || fail "$package does not hold $file"
  done
  grep -v '^/usr/' "$work/$package.files" | grep -q . &&
    fail "$package holds files outside /usr: $(grep -v '^/usr/' "$work/$package.files" | head -n 3)"
done
if [[ "$window" == ON ]]; then
  shared="$(comm -12 <(grep -v '/$' "$work/tarnwick-serve.files" | sort) \
    <(grep -v '/$' "$work/tarnwick.files" | sort))"
  [[ -z "$shared" ]] || fail "both packages hold $shared"
fi

# Lintian finds no error; its warnings are shown.
lintian_packages=()
for package in "${packages[@]}"; do lintian_packages+=("${deb[$package]}"); done
if ! lintian --fail-on error "${lintian_packages[@]}" >"$work/lintian.log" 2>&1; then
  fail "lintian finds errors: $(grep -E '^E: ' "$work/lintian.log" | head -n 10)"
fi
grep -E '^[EW]: ' "$work/lintian.log"

# Unpacked into a root of its own, the programs run and say the packages' version.
root="$work/root"
for package in "${packages[@]}"; do
  dpkg -x "${deb[$package]}" "$root" || fail "dpkg -x ${deb[$package]} failed"
done
for package in "${packages[@]}"; do
  said="$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "${emulator[@]}" \
    "$root/usr/bin/$package" --version 2>&1 | head -n 1)"
  [[ "$said" == "$package (Tarnwick) $version" ]] ||
    fail "the unpacked $package --version says \"$said\", not \"$package (Tarnwick) $version\""
done

# The copyright file is Debian's machine-readable format with the
# repository's licence, word for word.
copyright="$root/usr/share/doc/tarnwick-serve/copyright"
head -n 1 "$copyright" | grep -qxF 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
  fail "the copyright file has no Format line: $(head -n 1 "$copyright")"
grep -qxF 'License: Expat' "$copyright" || fail "the copyright file has no License: Expat line"
diff <(sed -n '/^License: Expat/,$p' "$copyright" | tail -n +2 | sed 's/^ //; s/^\.$//') \
  <(sed -n '/^Permission is hereby granted/,$p' "$source/LICENSE") >"$work/copyright.diff" ||
  fail "the copyright file's licence is not the repository's: $(head -n 5 "$work/copyright.diff")"
[[ "$(zcat "$root/usr/share/doc/tarnwick-serve/changelog.Debian.gz" | head -n 1)" == \
  "tarnwick ($deb_version) "* ]] || fail "the changelog's first entry is not $deb_version"

# The unit starts the packaged server where the package puts it.
unit="$root/usr/lib/systemd/system/tarnwick-serve.service"
exec_start="$(grep '^ExecStart=' "$unit")"
[[ "$exec_start" == 'ExecStart="/usr/bin/tarnwick-serve" '* ]] ||
  fail "the packaged unit says $exec_start, not ExecStart=\"/usr/bin/tarnwick-serve\" ..."
# systemd-analyze checks it with the path of the unpacked program in its
# place (the packaged one is not on this machine).
if command -v systemd-analyze >/dev/null; then
  mkdir -p "$work/verify"
  sed "s|^ExecStart=\"/usr/bin/tarnwick-serve\"|ExecStart=\"$root/usr/bin/tarnwick-serve\"|" "$unit" \
    >"$work/verify/tarnwick-serve.service"
  if ! systemd-analyze verify --man=no "$work/verify/tarnwick-serve.service" \
    >"$work/verify.log" 2>&1 || [[ -s "$work/verify.log" ]]; then
    fail "systemd-analyze verify on the packaged unit says: $(head -n 5 "$work/verify.log")"
  fi
else
  echo "NOTE: systemd-analyze is not installed (systemd); the unit is not verified"
fi

if [[ "$window" == ON ]]; then
  entry="$root/usr/share/applications/tarnwick.desktop"
  exec_line="$(grep '^Exec=' "$entry")"
  [[ "$exec_line" == "Exec=/usr/bin/tarnwick %f" ]] ||
    fail "the packaged desktop entry says $exec_line, not Exec=/usr/bin/tarnwick %f"
  if command -v desktop-file-validate >/dev/null; then
    desktop-file-validate "$entry" || fail "desktop-file-validate refuses the packaged entry"
  fi
fi

# The manual pages, compressed, are the programs' own.
if [[ "$man_pages" == ON ]]; then
  for package in "${packages[@]}"; do
    page="$root/usr/share/man/man1/$package.1.gz"
    [[ -f "$page" ]] || continue
    zcat "$page" | grep -q "^\.TH \"*${package^^}\"* \"*1\"*" || fail "$package.1.gz has no .TH line for section 1"
  done
fi

if ((faults > 0)); then
  exit 1
fi
echo "packages checked: $(cd "$work/packages" && ls -s --block-size=1K ./*.deb | tr '\n' ' ')"
if [[ "$man_pages" != ON && "$cross" != ON ]]; then
  echo "SKIP: the manual pages were not built (help2man is missing: scripts/install-deps.sh installs it)"
  exit 77
fi
[[ "$man_pages" != ON ]] && echo "NOTE: a cross-build makes no manual pages; the packages hold none"
exit 0
