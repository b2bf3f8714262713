#!/usr/bin/env bash
# Runs the Windows build (under Wine) and a native Linux build of Tarnwick
# against each other, over 127.0.0.1 only:
#  1. the Linux console-sim reads a whole rom disc, with lost datagrams, from
#     the Windows tarnwick-serve;
#  2. the Windows console-sim reads the same disc from the Linux tarnwick-serve;
#  3. a settings file saved by either build (LF line ends on Linux, CR LF on
#     Windows) reads the same in the other;
#  4. the Windows tarnwick-serve, in a folder named with letters outside any
#     one code page, serves a rom from another such folder that its
#     settings.ini names in UTF-8, as the window writes it, and one that an
#     older settings.ini names in the ANSI code page;
#  5. the Windows tarnwick-serve's web page answers a Linux client: the
#     printed link sets the cookie, the cookie opens the state's JSON, a
#     wrong token or none is refused.
# Every byte read is checked against the files the disc is made of.
#
# usage: run-interop-test.sh --windows-serve EXE --windows-sim EXE
#          --linux-build DIR --wine-run SCRIPT --prefix WINEPREFIX --work DIR
# (each also as --name=VALUE). Exit status: 0 passed, 1 failed, 2 bad usage,
# 77 skipped (a line starting with "SKIP:" says what is missing).
set -euo pipefail

# The rom of the settings rounds, named with spaces.
readonly kSmallRomName="my game.z64"
readonly kSmallRomSize=$(((100 << 10) + 7))
# Seconds allowed for each wait; only a fault or a stuck program reaches one.
readonly kStartSeconds=60
readonly kReadSeconds=180
readonly kEndSeconds=30

usage() {
  echo "run-interop-test.sh: $1" >&2
  echo "usage: run-interop-test.sh --windows-serve EXE --windows-sim EXE --linux-build DIR" \
    "--wine-run SCRIPT --prefix WINEPREFIX --work DIR" >&2
  exit 2
}

source "$(dirname "$0")/../support/script_options.sh"
source "$(dirname "$0")/interop_steps.sh"
read_options "windows_serve windows_sim linux_build wine_run prefix work" \
  "windows_serve windows_sim wine_run prefix work" "$@"

# What the test cannot run without is a skip, said in one line.
need_native_build "$linux_build" Linux
linux_serve="$native_serve"
linux_sim="$native_sim"
if ! command -v wine >/dev/null; then
  echo "SKIP: wine is not installed (apt-get install wine64 wine)"
  exit "$kSkip"
fi
need_files "$windows_serve" "$windows_sim" "$wine_run"
make_work

# A Windows program that ended with wine-run.sh's skip status: Wine is not
# usable here, which is a skip, not a fault.
skip_if_wine_skipped() {
  if ended "$1" && [[ "$(<"$logs/$1.rc")" == "$kSkip" ]] && grep -q '^SKIP:' "$logs/$1.err"; then
    grep -m1 '^SKIP:' "$logs/$1.err"
    exit "$kSkip"
  fi
}

# Ends every program this script started that still runs: the Wine ones are
# ordinary processes, so the prefix's wineserver (shared with other tests)
# is left alone.
cleanup() {
  local name pid waited
  local -a left=()
  for name in "${!pid_of[@]}"; do
    if ! ended "$name"; then
      left+=("${pid_of[$name]}")
    fi
  done
  ((${#left[@]} > 0)) || return 0
  for pid in "${left[@]}"; do
    kill_tree "$pid" TERM
  done
  for ((waited = 0; waited < 30; ++waited)); do
    local alive=false
    for pid in "${left[@]}"; do
      if kill -0 "$pid" 2>/dev/null; then
        alive=true
      fi
    done
    "$alive" || return 0
    sleep 0.1
  done
  for pid in "${left[@]}"; do
    kill_tree "$pid" KILL
  done
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM HUP

# ---- paths -------------------------------------------------------------------
# PATH as the Windows programs name it: through drive Z:, which a Wine
# prefix maps to /, else as winepath says.
windows_path() {
  if [[ "$(readlink -- "$prefix/dosdevices/z:" 2>/dev/null)" == / ]]; then
    local path="${1//\//\\}"
    printf 'Z:%s\n' "$path"
  else
    WINEPREFIX="$prefix" WINEDEBUG=-all winepath -w "$1"
  fi
}

server_gave_up() { skip_if_wine_skipped "$1"; }

# Starts a server on the port its settings give and waits until it serves.
serve_on() {
  local name="$1" dir="$2" port="$3"
  shift 3
  start "$name" "$dir" "$@"
  if wait_for_line "$name" "$(serving_line "$port")" "$kStartSeconds"; then
    return 0
  fi
  skip_if_wine_skipped "$name"
  not_serving "$name" "$port" " (the port its settings file gives)"
}

# Puts FILE into DIR under NAME: a hard link where the file system allows.
place() {
  ln -f -- "$1" "$2/$3" 2>/dev/null || cp -- "$1" "$2/$3"
}

# ---- the whole disc, both ways -------------------------------------------------
# The kernel's count of datagrams dropped on their way to the UDP socket on
# 127.0.0.1:PORT (its receive queue was full); nothing when there is none.
socket_drops() {
  local wanted
  local -a fields
  wanted="$(printf '0100007F:%04X' "$1")"
  while read -r -a fields; do
    if [[ "${fields[1]:-}" == "$wanted" ]]; then
      echo "${fields[${#fields[@]} - 1]}"
      return 0
    fi
  done </proc/net/udp
}

# The most drops seen so far at each server's socket, by server name.
declare -A drops_at=()
note_drops() {
  local server now
  for server in "$@"; do
    now="$(socket_drops "${port_of[$server]}")"
    if [[ "$now" =~ ^[0-9]+$ ]] && ((now > ${drops_at[$server]:-0})); then
      drops_at[$server]="$now"
    fi
  done
}

# check_read WHAT SERVER CLIENT: CLIENT (console-sim, ended or given up on)
# read the whole disc from SERVER and closed the connection: every byte
# verified, the loss seen and made good, and SERVER ended by itself with the
# counts console-sim sent.
check_read() {
  local what="$1" server="$2" client="$3" fault="" note="" requests resends drops
  read_client_counts "$client"
  if [[ -z "$fault" ]]; then
    check_server_closed "$server"
  fi
  if [[ -z "$fault" ]]; then
    local summary served=""
    summary="$(grep -m1 -E '^Served [0-9.]+ MiB in [0-9]+ requests and [0-9]+ resends over ' \
      "$logs/$server.txt" || true)"
    if [[ "$summary" =~ \ in\ ([0-9]+)\ requests\ and\ ([0-9]+)\ resends\  ]]; then
      served="${BASH_REMATCH[1]} ${BASH_REMATCH[2]}"
    fi
    if [[ -z "$summary" ]]; then
      fault="the server printed no summary line (\"Served ... in N requests and M resends ...\")"
    elif [[ "$served" != "$requests $resends" ]]; then
      # A server that falls behind (Wine on a busy machine) has the kernel
      # drop what comes while its queue is full: those it cannot count.
      local lost="${drops_at[$server]:-0}" counted_requests="${served% *}"
      local counted_resends="${served#* }"
      if ((lost == 0 || counted_requests < 1 || counted_requests > requests ||
        counted_resends > resends ||
        counted_requests + counted_resends + lost != requests + resends)); then
        fault="the server counted \"$summary\", console-sim sent $requests requests and"
        fault+=" $resends resends, and the kernel dropped $lost datagrams to the server"
      else
        note=" (the kernel dropped the other $lost on the way to the busy server)"
        requests="$counted_requests of $requests"
        resends="$counted_resends of $resends"
      fi
    fi
  fi
  if [[ -n "$fault" ]]; then
    fail_read "$what" "$client" "$server"
    return 1
  fi
  if [[ -z "$note" ]]; then
    note=", counted alike on both sides"
  fi
  echo "PASS: $what: all $kImageSize bytes verified with $drops datagrams dropped," \
    "$requests requests and $resends resends$note; the server ended by itself after the close"
}

failed=0

make_disc
head -c "$kSmallRomSize" /dev/urandom >"$data/$kSmallRomName"
put_rom_magic "$data/$kSmallRomName"

# 1. The Windows server, from a folder of its own with its n64emu.gcm.
windows_serve_dir="$work/windows-serve"
mkdir -p -- "$windows_serve_dir"
cp -- "$windows_serve" "$windows_serve_dir/tarnwick-serve.exe"
place "$data/n64emu.gcm" "$windows_serve_dir" n64emu.gcm
rom_for_windows="$(windows_path "$data/game.z64")"
serve_on_free_port windows-serve "$windows_serve_dir" \
  "$wine_run" --prefix "$prefix" "$windows_serve_dir/tarnwick-serve.exe" \
  --rom "$rom_for_windows" --set "PC Address=127.0.0.1" --set "GC Address=127.0.0.1" \
  --set "PC Port=@PORT@" --no-loader --once --delay 0 --no-echo
windows_serve_port="$port"

# 2. The Linux server, likewise.
linux_serve_dir="$work/linux-serve"
mkdir -p -- "$linux_serve_dir"
cp -- "$linux_serve" "$linux_serve_dir/tarnwick-serve"
place "$data/n64emu.gcm" "$linux_serve_dir" n64emu.gcm
serve_on_free_port linux-serve "$linux_serve_dir" \
  "$linux_serve_dir/tarnwick-serve" \
  --rom "$data/game.z64" --set "PC Address=127.0.0.1" --set "GC Address=127.0.0.1" \
  --set "PC Port=@PORT@" --no-loader --once --delay 0 --no-echo
linux_serve_port="$port"

# Both reads at once: each is bound by Wine's time per datagram, not by the
# processor. --retries is raised so that a busy machine's pauses do not end
# a read.
# The Linux console-sim asks for the whole disc in one request. A datagram
# does not say which request it answers: once the Wine server falls more than
# console-sim's 50 ms behind, a block asked for twice is answered twice, and
# the late answer, coming after the next request went out, would be taken
# for that request's block of the same number.
# The Windows console-sim asks in pieces of 1 MiB: under Wine its receive
# buffer is held to the system's limit, which the native server's bursts of a
# larger request would overflow, costing rounds of asking again.
image_for_windows="$(windows_path "$data/n64emu.gcm")"
start linux-sim "$data" "$linux_sim" --port "$windows_serve_port" --length "$kImageSize" \
  --verify "$data/n64emu.gcm" --rom "$data/game.z64" --drop-every "$kDropEvery" \
  --chunk 67107840 --timeout-ms 50 --retries 200 --close
start windows-sim "$data" "$wine_run" --prefix "$prefix" "$windows_sim" \
  --port "$linux_serve_port" --length "$kImageSize" \
  --verify "$image_for_windows" --rom "$rom_for_windows" --drop-every "$kDropEvery" \
  --chunk 1048576 --timeout-ms 50 --retries 200 --close
declare -A port_of=([windows-serve]="$windows_serve_port" [linux-serve]="$linux_serve_port")
reads_started="$SECONDS"
deadline=$((SECONDS + kReadSeconds))
while { ! ended linux-sim || ! ended windows-sim; } && ((SECONDS < deadline)); do
  note_drops windows-serve linux-serve
  sleep 0.2
done
note_drops windows-serve linux-serve
echo "The two reads took $((SECONDS - reads_started)) s."
skip_if_wine_skipped windows-sim
check_read "1. Linux console-sim from the Windows tarnwick-serve" windows-serve linux-sim ||
  failed=1
check_read "2. Windows console-sim from the Linux tarnwick-serve" linux-serve windows-sim ||
  failed=1

# ---- the settings file, both ways ----------------------------------------------
# Round 1: the Linux server saves its settings, given on the command line.
# Round 2: the Windows server serves from that file alone and saves it again.
# Round 3: the Linux server serves from the Windows file and saves it again.
# Each round serves a short read across the start of the rom window, so the
# file's addresses, port and rom name (with spaces) are seen to take effect.
settings="$work/settings"
linux_settings_dir="$settings/linux"
windows_settings_dir="$settings/windows"
mkdir -p -- "$linux_settings_dir" "$windows_settings_dir"
cp -- "$linux_serve" "$linux_settings_dir/tarnwick-serve"
cp -- "$windows_serve" "$windows_settings_dir/tarnwick-serve.exe"
for dir in "$linux_settings_dir" "$windows_settings_dir"; do
  place "$data/n64emu.gcm" "$dir" n64emu.gcm
  place "$data/$kSmallRomName" "$dir" "$kSmallRomName"
done
note="a  note, with spaces; commas and = signs"

# A short read of SERVER on PORT from DIR's files, then SERVER's own end.
short_session() {
  local what="$1" server="$2" dir="$3" port="$4" client="$2-sim" fault=""
  start "$client" "$dir" "$linux_sim" --port "$port" --offset $((kRomWindowStart - 32768)) \
    --length 65536 --verify n64emu.gcm --rom "$kSmallRomName" --timeout-ms 50 --close
  if ! wait_exit "$client" "$kStartSeconds"; then
    fault="console-sim did not finish within $kStartSeconds s"
  elif [[ "$exit_status" != 0 ]] || ! grep -qxF "verified OK" "$logs/$client.txt"; then
    fault="console-sim ended with status $exit_status and without \"verified OK\""
  elif ! wait_exit "$server" "$kEndSeconds"; then
    fault="the server still runs $kEndSeconds s after the connection was closed"
  elif [[ "$exit_status" != 0 ]]; then
    fault="the server ended with status $exit_status"
  fi
  if [[ -n "$fault" ]]; then
    echo "FAIL: $what: $fault"
    show "$client"
    show "$server"
    return 1
  fi
}

# The value line under "[ NAME ]" in settings FILE.
setting_in() {
  awk -v header="[ $2 ]" '{ sub(/\r$/, "") } taken { print; exit } $0 == header { taken = 1 }' "$1"
}

settings_rounds() {
  local linux_file="$settings/saved-by-linux.ini"
  local windows_file="$settings/saved-by-windows.ini"
  local again_file="$settings/saved-again-by-linux.ini"

  # A setting that the programs do not read (the command line refuses its
  # name) comes from the file and must come through every round; the file
  # names one they read too, as a file that holds none is never saved over.
  printf '[ Echo ]\n0\n\n[ Owner Note ]\n%s\n\n' "$note" >"$linux_file"
  serve_on_free_port settings-linux-1 "$linux_settings_dir" \
    "$linux_settings_dir/tarnwick-serve" --settings "$linux_file" --save --no-loader --once \
    --rom "$kSmallRomName" --delay 0 --cache 2 --frequency 5 --no-echo \
    --set "PC Address=127.0.0.1" --set "GC Address=127.0.0.1" --set "PC Port=@PORT@" \
    --set "Spti Drive=sr0" || return 1
  local settings_port="$port"
  short_session "3. settings round 1 (Linux saves)" settings-linux-1 "$linux_settings_dir" \
    "$settings_port" || return 1
  local name expected actual
  for name in "PC Port" "PC Address" "GC Address" "N64 Rom Name" "Owner Note" "Cache"; do
    case "$name" in
      "PC Port") expected="$settings_port" ;;
      "N64 Rom Name") expected="$kSmallRomName" ;;
      "Owner Note") expected="$note" ;;
      "Cache") expected=2 ;;
      *) expected=127.0.0.1 ;;
    esac
    actual="$(setting_in "$linux_file" "$name")"
    if [[ "$actual" != "$expected" ]]; then
      echo "FAIL: 3. the Linux server saved \"$name\" as \"$actual\", not \"$expected\":"
      cat -- "$linux_file"
      return 1
    fi
  done
  if grep -q $'\r' "$linux_file"; then
    echo "FAIL: 3. the file the Linux server saved has CR line ends:"
    od -c -- "$linux_file" | head -n 20
    return 1
  fi

  cp -- "$linux_file" "$windows_file"
  local windows_file_path
  windows_file_path="$(windows_path "$windows_file")"
  serve_on settings-windows-2 "$windows_settings_dir" "$settings_port" \
    "$wine_run" --prefix "$prefix" "$windows_settings_dir/tarnwick-serve.exe" \
    --settings "$windows_file_path" --save --no-loader --once || return 1
  short_session "3. settings round 2 (Windows reads the Linux file)" settings-windows-2 \
    "$windows_settings_dir" "$settings_port" || return 1
  # The Windows file is the Linux one with each LF written as CR LF.
  if ! cmp -s -- <(sed 's/$/\r/' "$linux_file") "$windows_file"; then
    echo "FAIL: 3. the file the Windows server saved is not the Linux file with CR LF line ends"
    echo "--- its line ends: $(tr -cd '\n' <"$windows_file" | wc -c) LF," \
      "$(tr -cd '\r' <"$windows_file" | wc -c) CR"
    diff -u -- "$linux_file" <(tr -d '\r' <"$windows_file") || true
    return 1
  fi

  cp -- "$windows_file" "$again_file"
  serve_on settings-linux-3 "$linux_settings_dir" "$settings_port" \
    "$linux_settings_dir/tarnwick-serve" --settings "$again_file" --save --no-loader --once ||
    return 1
  short_session "3. settings round 3 (Linux reads the Windows file)" settings-linux-3 \
    "$linux_settings_dir" "$settings_port" || return 1
  if ! cmp -s -- "$linux_file" "$again_file"; then
    echo "FAIL: 3. the Linux server, reading the Windows file, saved another file:"
    diff -u -- "$linux_file" "$again_file" || true
    od -c -- "$again_file" | head -n 20
    return 1
  fi
  echo "PASS: 3. settings.ini both ways: the Windows server served on port $settings_port," \
    "127.0.0.1 and \"$kSmallRomName\" from the Linux file and saved it with CR LF line ends," \
    "the Linux server read that back and saved the same bytes as at first"
}
settings_rounds || failed=1

# ---- folders named outside the code page ---------------------------------------
# The portable copy's folder and the rom's folder, with letters of Latin-1
# and of Japanese.
readonly kWideServeFolder="Spiele Ünïcode ゲーム"
readonly kWideRomFolder="Roms Ünï ゲーム"

# wide_round WHAT DIR ROMPATH ENCODING NAME: the Windows server in DIR serves from
# a settings.ini beside it naming ROMPATH, written in ENCODING with CR LF.
wide_round() {
  local what="$1" dir="$2" rom_path="$3" encoding="$4" name="wide-$5"
  pick_port
  local wide_port="$port"
  printf '[ PC Address ]\r\n127.0.0.1\r\n\r\n[ GC Address ]\r\n127.0.0.1\r\n\r\n' >"$dir/settings.ini"
  printf '[ PC Port ]\r\n%s\r\n\r\n[ N64 Rom Name ]\r\n%s\r\n\r\n' "$wide_port" "$rom_path" |
    iconv -f UTF-8 -t "$encoding" >>"$dir/settings.ini"
  serve_on "$name" "$dir" "$wide_port" \
    "$wine_run" --prefix "$prefix" "$dir/tarnwick-serve.exe" --no-loader --once || return 1
  short_session "$what" "$name" "$dir" "$wide_port" || return 1
  echo "PASS: $what"
}

wide_rounds() {
  local serve_dir="$work/$kWideServeFolder" rom_dir="$work/$kWideRomFolder"
  mkdir -p -- "$serve_dir" "$rom_dir"
  cp -- "$windows_serve" "$serve_dir/tarnwick-serve.exe"
  place "$data/n64emu.gcm" "$serve_dir" n64emu.gcm
  place "$data/$kSmallRomName" "$rom_dir" "$kSmallRomName"
  # The short session's console-sim verifies against the rom beside the server.
  place "$data/$kSmallRomName" "$serve_dir" "$kSmallRomName"
  local what="4. a rom in \"$kWideRomFolder\" named in a UTF-8 settings.ini, served from"
  what+=" \"$kWideServeFolder\""
  wide_round "$what" "$serve_dir" "$(windows_path "$rom_dir/$kSmallRomName")" UTF-8 utf8 ||
    return 1
  # An older build wrote the path in the ANSI code page of the prefix.
  local code_page
  code_page="$(WINEPREFIX="$prefix" WINEDEBUG=-all wine reg query \
    'HKLM\System\CurrentControlSet\Control\Nls\CodePage' /v ACP 2>/dev/null |
    tr -d '\r' | awk '$1 == "ACP" { print $3 }')"
  if [[ "$code_page" =~ ^(874|125[0-8])$ ]] && iconv -f UTF-8 -t "CP$code_page" <<<"Ünï" >/dev/null 2>&1; then
    local ansi_dir="$work/Roms Ünï"
    mkdir -p -- "$ansi_dir"
    place "$data/$kSmallRomName" "$ansi_dir" "$kSmallRomName"
    wide_round "4. a rom in \"Roms Ünï\" named in a settings.ini of an older build (CP$code_page)" \
      "$serve_dir" "$(windows_path "$ansi_dir/$kSmallRomName")" "CP$code_page" ansi || return 1
  else
    echo "NOTE: 4. the prefix's ANSI code page \"$code_page\" has no Ü; the older settings.ini is not tried"
  fi
}
wide_rounds || failed=1

# ---- the web page ----------------------------------------------------------------
# web_round: the Windows server with --web on 127.0.0.1 and no rom, asked over
# HTTP by the Linux side's Python; it keeps running for the page while it
# does not serve.
web_round() {
  local dir="$work/web-serve" name=web-windows
  mkdir -p -- "$dir/roms"
  cp -- "$windows_serve" "$dir/tarnwick-serve.exe"
  printf '[ PC Address ]\r\n127.0.0.1\r\n\r\n[ GC Address ]\r\n127.0.0.1\r\n\r\n' >"$dir/settings.ini"
  pick_port
  local web_port="$port"
  pick_port
  start "$name" "$dir" "$wine_run" --prefix "$prefix" "$dir/tarnwick-serve.exe" \
    --web "127.0.0.1:$web_port" --rom-folder "$(windows_path "$dir/roms")" \
    --set "PC Port=$port" --no-loader
  local pattern="^Web page: http://127\.0\.0\.1:$web_port/\?token=[0-9a-f]{32}\$" link=""
  local deadline=$((SECONDS + kStartSeconds))
  for (( ; ; )); do
    sleep 0.2
    local over=false
    if ended "$name" || ((SECONDS >= deadline)); then
      over=true
    fi
    refresh "$name"
    link="$(grep -m1 -E -- "$pattern" "$logs/$name.txt" || true)"
    if [[ -n "$link" ]] || "$over"; then
      break
    fi
  done
  if [[ -z "$link" ]]; then
    skip_if_wine_skipped "$name"
    echo "FAIL: 5. the Windows server printed no line matching \"$pattern\""
    show "$name"
    return 1
  fi
  local token="${link##*=}"
  if [[ "$(tr -d '\r\n' <"$dir/web-token")" != "$token" ]]; then
    echo "FAIL: 5. the link's token is not the one in $dir/web-token"
    return 1
  fi
  if ! python3 - "$web_port" "$token" <<'PYTHON'; then
import http.client, json, sys
port, token = int(sys.argv[1]), sys.argv[2]
def ask(path, cookie=None):
    connection = http.client.HTTPConnection("127.0.0.1", port, timeout=30)
    connection.request("GET", path, headers={"Cookie": cookie} if cookie else {})
    answer = connection.getresponse()
    body = answer.read()
    connection.close()
    return answer, body
faults = []
answer, _ = ask("/?token=" + token)
cookie = answer.getheader("Set-Cookie") or ""
if answer.status != 303 or not cookie.startswith("tarnwick_token=" + token + ";"):
    faults.append("the link gave %d with cookie \"%s\", not 303 and the token's" % (answer.status, cookie))
answer, body = ask("/api/state", "tarnwick_token=" + token)
state = json.loads(body) if answer.status == 200 else {}
if answer.getheader("Content-Type") != "application/json" or "serving" not in state:
    faults.append("/api/state with the cookie gave %d: %r" % (answer.status, body[:200]))
for path, cookie in (("/?token=" + "f" * 32, None), ("/api/state", None),
                     ("/api/state", "tarnwick_token=" + "0" * 32)):
    answer, _ = ask(path, cookie)
    if answer.status != 401:
        faults.append("%s with cookie %s gave %d, not 401" % (path, cookie, answer.status))
for fault in faults:
    print("FAIL: 5. " + fault)
sys.exit(1 if faults else 0)
PYTHON
    show "$name"
    return 1
  fi
  # The program, not the shell that records its end.
  local child
  for child in $(pgrep -P "${pid_of[$name]}" || true); do
    kill_tree "$child" TERM
  done
  if ! wait_exit "$name" "$kEndSeconds"; then
    echo "FAIL: 5. the Windows server with the web page did not end within $kEndSeconds s of SIGTERM"
    return 1
  fi
  echo "PASS: 5. the Windows server's web page on 127.0.0.1:$web_port: the link gave 303 and the" \
    "cookie, the cookie the state's JSON, a wrong token or none 401"
}
web_round || failed=1

if ((failed != 0)); then
  echo "FAIL: see above; the files and every program's output are in $work"
  exit 1
fi
# The discs are large; the logs stay.
rm -f -- "$data/n64emu.gcm" "$windows_serve_dir/n64emu.gcm" "$linux_serve_dir/n64emu.gcm" \
  "$linux_settings_dir/n64emu.gcm" "$windows_settings_dir/n64emu.gcm" \
  "$work/$kWideServeFolder/n64emu.gcm"
echo "PASS: the Windows and Linux builds interoperate (${SECONDS} s)"
