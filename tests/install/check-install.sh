#!/usr/bin/env bash
# Installs a build into a fresh prefix and checks what a user and a desktop
# find there. Exit 0 when all is there, 1 with a FAIL line per fault, 77
# (skip) when all else holds but the manual pages were not built here
# (help2man missing). With --window OFF (a build without the window) only
# the server's files are looked for.
# usage: check-install.sh --cmake CMAKE --build DIR --source DIR --man-pages ON|OFF --work DIR
#                         [--window ON|OFF]
set -uo pipefail

cmake="" build="" source="" man_pages="" work="" window=ON
source "$(dirname "$0")/check_steps.sh"
read_check_options "cmake build source man-pages work window" "$@"

# A prefix with a space: the desktop entry must quote the program's path.
prefix="$work/prefix with space"
fresh_work
run_or_fail "$work/install.log" "cmake --install $build --prefix \"$prefix\" failed:" \
  "$cmake" --install "$build" --prefix "$prefix"

programs=(tarnwick-serve)
files=(bin/tarnwick-serve share/doc/tarnwick/LICENSE lib/systemd/system/tarnwick-serve.service)
if [[ "$window" == ON ]]; then
  programs+=(tarnwick)
  files+=(bin/tarnwick bin/libwnaspi32.so share/applications/tarnwick.desktop
    share/icons/hicolor/scalable/apps/tarnwick.svg
    share/icons/hicolor/{16x16,32x32,48x48,256x256}/apps/tarnwick.png)
else
  [[ -e "$prefix/bin/tarnwick" ]] && fail "bin/tarnwick is installed by a build without the window"
fi
for file in "${files[@]}"; do
  [[ -f "$prefix/$file" ]] || fail "$file is not installed"
done
cmp -s -- "$source/LICENSE" "$prefix/share/doc/tarnwick/LICENSE" ||
  fail "the installed LICENSE is not the repository's"

# The installed programs run from there and name their licence.
for program in "${programs[@]}"; do
  version="$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$prefix/bin/$program" --version)"
  [[ "$version" == "$program (Tarnwick) "*"License MIT"* ]] ||
    fail "the installed $program --version says: $version"
done

# The service unit starts the installed server, runs under a user and in
# folders that systemd makes for it, and does not restart over a fault that
# a restart cannot mend; systemd-analyze finds nothing to say about it.
unit="$prefix/lib/systemd/system/tarnwick-serve.service"
exec_start="$(grep '^ExecStart=' "$unit")"
[[ "$exec_start" == "ExecStart=\"$prefix/bin/tarnwick-serve\" "* ]] ||
  fail "the unit says $exec_start, not ExecStart=\"$prefix/bin/tarnwick-serve\" ..."
for line in DynamicUser=yes StateDirectory=tarnwick ConfigurationDirectory=tarnwick \
  "RestartPreventExitStatus=1 2"; do
  grep -qxF -- "$line" "$unit" || fail "the unit has no line $line"
done
if command -v systemd-analyze >/dev/null; then
  if ! systemd-analyze verify --man=no "$unit" >"$work/verify.log" 2>&1 || [[ -s "$work/verify.log" ]]; then
    fail "systemd-analyze verify on the installed unit says: $(head -n 5 "$work/verify.log")"
  fi
else
  echo "NOTE: systemd-analyze is not installed (systemd); the unit is not verified"
fi

if [[ "$window" == ON ]]; then
  # The menu starts the installed program by its full path, handing it the
  # rom a file manager opens with it, and finds the icon by its name in the
  # prefix's icon theme folder.
  entry="$prefix/share/applications/tarnwick.desktop"
  exec_line="$(grep '^Exec=' "$entry")"
  [[ "$exec_line" == "Exec=\"$prefix/bin/tarnwick\" %f" ]] ||
    fail "the desktop entry says $exec_line, not Exec=\"$prefix/bin/tarnwick\" %f"
  mime_line="$(grep '^MimeType=' "$entry")"
  [[ "$mime_line" == *"application/x-n64-rom;"* ]] ||
    fail "the desktop entry says $mime_line, without application/x-n64-rom"
  icon_line="$(grep '^Icon=' "$entry")"
  [[ "$icon_line" == "Icon=tarnwick" ]] || fail "the desktop entry says $icon_line, not Icon=tarnwick"
  if command -v desktop-file-validate >/dev/null; then
    desktop-file-validate "$entry" || fail "desktop-file-validate refuses the installed entry"
  else
    echo "NOTE: desktop-file-validate is not installed (desktop-file-utils); the entry is not validated"
  fi
fi

# Each manual page holds every option that its program's --help lists.
if [[ "$man_pages" == ON ]]; then
  for program in "${programs[@]}"; do
    page="$prefix/share/man/man1/$program.1"
    if [[ ! -f "$page" ]]; then
      fail "share/man/man1/$program.1 is not installed"
      continue
    fi
    if command -v groff >/dev/null; then
      text="$(groff -man -Tutf8 -ww -P-cbou "$page" 2>"$work/$program.groff")"
      [[ -s "$work/$program.groff" ]] && fail "groff warns about $program.1: $(head -n 3 "$work/$program.groff")"
    else
      # The page's own text, with its escaped dashes plain.
      text="$(sed 's/\\-/-/g' "$page")"
    fi
    grep -q "^\.TH \"*${program^^}\"* \"*1\"*" "$page" || fail "$program.1 has no .TH line for section 1"
    mapfile -t options < <(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM \
      "$prefix/bin/$program" --help | grep -oE '^  (-[a-z], )?--[a-z-]+(, --[a-z-]+)?' |
      grep -oE -- '--[a-z-]+')
    ((${#options[@]} > 1)) || fail "$program --help lists no options"
    for option in "${options[@]}"; do
      grep -qF -- "$option" <<<"$text" || fail "$program.1 does not hold $option"
    done
  done
else
  [[ -e "$prefix/share/man/man1/tarnwick-serve.1" ]] && fail "manual pages installed though none were built"
fi

if ((faults > 0)); then
  exit 1
fi
if [[ "$man_pages" != ON ]]; then
  echo "SKIP: the manual pages were not built (help2man is missing: scripts/install-deps.sh installs it)"
  exit 77
fi
echo "installed and checked: programs, manual pages, licence, desktop entry and icon in $prefix"
