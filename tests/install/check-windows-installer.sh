#!/usr/bin/env bash
# Makes the setup program of a build with cpack and tries it under Wine, in a
# copy of the build's prefix: installed silently with /S /D=, it puts the
# programs, README.txt (CRLF) and the licence in the folder, the Start-menu
# shortcuts and the uninstall entry in place and asks netsh for the firewall
# rules; the uninstaller, run silently as the entry says, takes all of it
# away again and leaves a file that the user put in the folder. netsh is a
# stand-in that records its command lines and fails, as on a system whose
# firewall cannot be changed: the install must not fail on it (Wine's own
# netsh accepts the rules and keeps none).
# Exit 0 when all holds, 1 with a FAIL line per fault, 77 when makensis or the
# build's Wine prefix is missing.
# usage: check-windows-installer.sh --cpack CPACK --build DIR --name SETUP_NAME
#        --readme FILE --wine-run WINE-RUN --make-prefix SCRIPT --base-prefix DIR
#        --netsh STAND-IN.exe --work DIR --program EXE [--program EXE ...]
set -uo pipefail

cpack="" build="" name="" readme="" wine_run="" make_prefix="" base_prefix="" netsh="" work=""
programs=()
source "$(dirname "$0")/check_steps.sh"
read_check_options "cpack build name readme wine-run make-prefix base-prefix netsh work program" "$@"

if ! command -v makensis >/dev/null; then
  echo "SKIP: makensis is not installed (apt-get install nsis)"
  exit 77
fi
fresh_work
run_or_fail "$work/cpack.log" "cpack -G NSIS failed:" \
  "$cpack" -G NSIS --config "$build/CPackConfig.cmake" -B "$work/package"
setup="$work/package/$name.exe"
staged="$work/package/_CPack_Packages/win64/NSIS/$name"
if [[ ! -f "$setup" ]]; then
  fail "no $name.exe; cpack made: $(ls "$work/package")"
  exit 1
fi

prefix="$work/prefix"
bash "$make_prefix" "$wine_run" "$base_prefix" "$prefix" || exit $?
cp -- "$netsh" "$prefix/drive_c/windows/system32/netsh.exe" || exit 1
calls="$prefix/drive_c/windows/system32/netsh-calls.txt"
export WINEDLLOVERRIDES="mscoree,mshtml=;netsh.exe=n"
wine() {
  "$wine_run" --prefix "$prefix" "$@" </dev/null
}

key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Tarnwick'
# Without a blank: Wine quotes an argument that holds one, and /D= takes the
# rest of the command line as it is, quotes and all.
folder='C:\Temp\Tarnwick-Test'
unix_folder="$prefix/drive_c/Temp/Tarnwick-Test"
menu="$prefix/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/Tarnwick"
shortcuts=("Tarnwick.lnk" "Tarnwick README.lnk")

# A text file whose every line ends in CRLF.
crlf_text() {
  [[ -s "$1" ]] && [[ "$(tail -c 2 -- "$1" | od -An -tx1 | tr -d ' \n')" == 0d0a ]] &&
    [[ "$(grep -c $'\r$' -- "$1")" == "$(wc -l <"$1")" ]]
}

run_or_fail "$work/setup.log" "$name.exe /S /D=$folder failed:" wine "$setup" /S "/D=$folder"

# The folder: the programs and the two texts as staged, and the uninstaller.
expected=(LICENSE README.txt Uninstall.exe)
for program in "${programs[@]}"; do
  expected+=("$(basename -- "$program")")
done
mapfile -t want < <(printf '%s\n' "${expected[@]}" | sort)
mapfile -t have < <(cd "$unix_folder" 2>/dev/null && find . -type f | sed 's|^\./||' | sort)
[[ "${have[*]}" == "${want[*]}" ]] || fail "the install folder holds [${have[*]}], not [${want[*]}]"
for file in "${expected[@]}"; do
  [[ "$file" == Uninstall.exe ]] && continue
  cmp -s -- "$staged/$file" "$unix_folder/$file" || fail "installed $file is not the package's"
done
cmp -s -- "$readme" "$unix_folder/README.txt" || fail "installed README.txt is not the build's"
crlf_text "$unix_folder/README.txt" || fail "installed README.txt does not end every line in CRLF"

for shortcut in "${shortcuts[@]}"; do
  [[ -f "$menu/$shortcut" ]] || fail "no Start-menu shortcut $shortcut"
done
grep -aqF "$folder\\tarnwick.exe" "$menu/Tarnwick.lnk" 2>/dev/null ||
  fail "the Start-menu shortcut Tarnwick.lnk does not lead to $folder\\tarnwick.exe"

# The uninstall entry, value by value.
wine reg query "$key" >"$work/key.txt" 2>&1 || fail "no uninstall entry $key: $(cat "$work/key.txt")"
tr -d '\r' <"$work/key.txt" >"$work/key.lf"
value_of() {
  sed -n "s/^ *$1 *REG_[A-Z_]* *//p" "$work/key.lf"
}
version="${name#Tarnwick-}"
version="${version%-setup}"
while IFS='|' read -r value want_value; do
  [[ "$(value_of "$value")" == "$want_value" ]] ||
    fail "uninstall entry: $value is \"$(value_of "$value")\", not \"$want_value\""
done <<EOF
DisplayName|Tarnwick
DisplayVersion|$version
Publisher|Tarnwick
UninstallString|"$folder\\Uninstall.exe"
DisplayIcon|$folder\\tarnwick.exe,0
InstallLocation|$folder
EOF
size="$(value_of EstimatedSize)"
if [[ ! "$size" =~ ^0x[0-9a-f]+$ ]] || ((size == 0)); then
  fail "uninstall entry: EstimatedSize is \"$size\", not a size in KiB"
fi

# The firewall: an old rule removed, then one inbound UDP 5173 rule per server.
tr -d '\r' <"$calls" >"$work/install-calls.txt" 2>/dev/null
rule='advfirewall firewall add rule name="Tarnwick" dir=in action=allow protocol=UDP localport=5173'
grep -qF 'advfirewall firewall delete rule name="Tarnwick"' "$work/install-calls.txt" ||
  fail "the setup program does not remove an old firewall rule; netsh was asked: $(cat "$work/install-calls.txt")"
for server in tarnwick.exe tarnwick-serve.exe; do
  grep -qF "$rule program=\"$folder\\$server\"" "$work/install-calls.txt" ||
    fail "no firewall rule for $server; netsh was asked: $(cat "$work/install-calls.txt")"
done

# Uninstalled as the entry says, with a file of the user's in the folder. The
# uninstaller runs from a copy of itself and returns at once: waited for.
printf 'image' >"$unix_folder/n64emu.gcm"
rm -f -- "$calls"
if ! wine "$folder\\Uninstall.exe" /S >"$work/uninstall.log" 2>&1; then
  fail "Uninstall.exe /S failed:"
  tail -n 20 "$work/uninstall.log"
fi
for _ in $(seq 1 120); do
  [[ -e "$unix_folder/Uninstall.exe" ]] || break
  sleep 0.5
done
sleep 1
mapfile -t left < <(cd "$unix_folder" 2>/dev/null && find . -type f | sed 's|^\./||' | sort)
[[ "${left[*]}" == n64emu.gcm ]] || fail "after the uninstall the folder holds [${left[*]}], not [n64emu.gcm]"
for shortcut in "${shortcuts[@]}"; do
  [[ ! -e "$menu/$shortcut" ]] || fail "the uninstall leaves the Start-menu shortcut $shortcut"
done
[[ ! -e "$menu" ]] || fail "the uninstall leaves the Start-menu folder Tarnwick"
if wine reg query "$key" >"$work/key-after.txt" 2>&1; then
  fail "the uninstall leaves the entry $key"
fi
grep -qF 'advfirewall firewall delete rule name="Tarnwick"' "$calls" 2>/dev/null ||
  fail "the uninstaller does not remove the firewall rule; netsh was asked: $(cat "$calls" 2>/dev/null)"

if ((faults > 0)); then
  exit 1
fi
echo "$name.exe installs ${want[*]} into $folder with its shortcuts, entry and firewall rules, and uninstalls them"
