# The steps the scripts that run two builds against each other share: the
# other build's programs, the work folder, programs in the background under a
# name, a server on a free UDP port and the checks of a whole-disc read.
# Sourced by the scripts, which define usage MESSAGE, kStartSeconds,
# kReadSeconds and kEndSeconds, and may define anew after sourcing:
#  - server_gave_up NAME: server NAME ended or stalled before serving (by
#    default nothing; a skip of the program's runner exits with kSkip here);
#  - not_serving NAME PORT [NOTE]: says that server NAME did not serve on PORT.

readonly kSkip=77
readonly kRomWindowStart=$((0xA0FA00))
readonly kRomWindowEnd=$((kRomWindowStart + 0x2000000))
# The image runs a little past the rom window, to a length that is no
# multiple of the block size, so the disc ends in image bytes and a short block.
readonly kImageSize=$((kRomWindowEnd + (1 << 20) + 13))
# Shorter than the window, so the rest of the window reads as 0xFF.
readonly kRomSize=$(((20 << 20) + 4099))
# console-sim drops every this many datagrams it receives.
readonly kDropEvery=7

# need_native_build DIR WHAT: skips unless DIR is a native build of these
# sources with tarnwick-serve and console-sim built; WHAT names DIR's variable
# in the CMake option's message. Sets native_serve and native_sim.
need_native_build() {
  local dir="$1" what="$2" program
  if [[ -z "$dir" ]]; then
    echo "SKIP: no $what build to run against: configure this build with" \
      "-DTARNWICK_LINUX_BUILD=<native build folder of the same sources> and build" \
      "tarnwick-serve and console-sim there"
    exit "$kSkip"
  fi
  native_serve="$dir/bin/tarnwick-serve"
  native_sim="$dir/tools/console-sim/console-sim"
  for program in "$native_serve" "$native_sim"; do
    if [[ ! -x "$program" ]]; then
      echo "SKIP: $program is missing: build it with" \
        "'cmake --build $dir --target tarnwick-serve console-sim'" \
        "(TARNWICK_LINUX_BUILD=$dir)"
      exit "$kSkip"
    fi
  done
}

# need_files FILE...: fails unless every FILE of this build is there.
need_files() {
  local program
  for program in "$@"; do
    if [[ ! -f "$program" ]]; then
      echo "FAIL: $program is missing (build this build's tarnwick-serve and console-sim)"
      exit 1
    fi
  done
}

# Makes the work folder anew (work, made absolute), with logs and data in it.
make_work() {
  work="$(realpath -m -- "$work")"
  [[ "$work" != / ]] || usage "--work must not be /"
  logs="$work/logs"
  data="$work/data"
  rm -rf -- "$work"
  mkdir -p -- "$logs" "$data"
}

# A rom opens only with its magic: the big-endian one in the first four bytes.
put_rom_magic() {
  printf '\x80\x37\x12\x40' | dd of="$1" bs=4 count=1 conv=notrunc status=none
}

# The disc of the whole reads: data/n64emu.gcm, kImageSize random bytes, and
# the rom data/game.z64, kRomSize of them.
make_disc() {
  echo "Generating a $kImageSize-byte emulator image and a $kRomSize-byte rom..."
  head -c "$kImageSize" /dev/urandom >"$data/n64emu.gcm"
  head -c "$kRomSize" /dev/urandom >"$data/game.z64"
  put_rom_magic "$data/game.z64"
}

# ---- processes ---------------------------------------------------------------
# Each program runs in the background under a name: NAME.out and NAME.err hold
# its output, NAME.rc its exit status once it ended.
declare -A pid_of=()
declare -A command_of=()

start() {
  local name="$1" dir="$2"
  shift 2
  rm -f -- "$logs/$name.rc"
  command_of[$name]="(cd $(printf '%q' "$dir") && $(printf '%q ' "$@"))"
  (
    cd -- "$dir"
    status=0
    "$@" || status=$?
    echo "$status" >"$logs/$name.rc.new"
    mv -- "$logs/$name.rc.new" "$logs/$name.rc"
  ) >"$logs/$name.out" 2>"$logs/$name.err" &
  pid_of[$name]=$!
}

ended() {
  [[ -e "$logs/$1.rc" ]]
}

# NAME's standard output so far, with the Windows programs' CR LF made LF,
# in NAME.txt.
refresh() {
  tr -d '\r' <"$logs/$1.out" >"$logs/$1.txt"
}

# Waits up to SECONDS for NAME to end; its exit status is then in exit_status.
wait_exit() {
  local name="$1" deadline=$((SECONDS + $2))
  while ! ended "$name"; do
    if ((SECONDS >= deadline)); then
      return 1
    fi
    sleep 0.1
  done
  exit_status="$(<"$logs/$name.rc")"
  refresh "$name"
}

# Waits up to SECONDS for the line LINE in NAME's output; false when NAME
# ended, or the time passed, without it.
wait_for_line() {
  local name="$1" line="$2" deadline=$((SECONDS + $3))
  for (( ; ; )); do
    local over=false
    if ended "$name" || ((SECONDS >= deadline)); then
      over=true
    fi
    refresh "$name"
    if grep -qxF -- "$line" "$logs/$name.txt"; then
      return 0
    fi
    if "$over"; then
      return 1
    fi
    sleep 0.1
  done
}

# Prints NAME's command and the end of its output, for a failure report.
show() {
  local name="$1"
  refresh "$name"
  echo "--- $name: ${command_of[$name]}"
  if ended "$name"; then
    echo "--- $name exit status: $(<"$logs/$name.rc")"
  else
    echo "--- $name is still running"
  fi
  echo "--- $name standard output (last 40 lines):"
  tail -n 40 -- "$logs/$name.txt"
  echo "--- $name standard error (last 20 lines):"
  tr -d '\r' <"$logs/$name.err" | tail -n 20
}

# Sends SIGNAL to PID and everything it started, children first.
kill_tree() {
  local pid="$1" signal="$2" child
  for child in $(pgrep -P "$pid" || true); do
    kill_tree "$child" "$signal"
  done
  kill "-$signal" "$pid" 2>/dev/null || true
}

# ---- ports -------------------------------------------------------------------
# A UDP port no socket holds now, below the system's range of automatic ports
# (so no socket is given it by chance meanwhile), never one picked before.
declare -A port_in_use=()
pick_port() {
  local table local_address low high first count
  for table in /proc/net/udp /proc/net/udp6; do
    [[ -r "$table" ]] || continue
    while read -r _ local_address _; do
      if [[ "$local_address" =~ :([0-9A-Fa-f]{4})$ ]]; then
        port_in_use[$((16#${BASH_REMATCH[1]}))]=1
      fi
    done <"$table"
  done
  read -r low high </proc/sys/net/ipv4/ip_local_port_range
  if ((low > 21000)); then
    first=20000 count=$((low - 20000))
  else
    first=$((high + 1)) count=$((65535 - high))
  fi
  for _ in $(seq 200); do
    port=$((first + (RANDOM * 32768 + RANDOM) % count))
    if [[ -z "${port_in_use[$port]:-}" ]]; then
      port_in_use[$port]=1
      return 0
    fi
  done
  echo "FAIL: found no free UDP port" >&2
  exit 1
}

serving_line() {
  echo "Serving on 127.0.0.1:$1, answering the console at 127.0.0.1"
}

server_gave_up() { :; }

# Reports that server NAME did not come to serve on PORT.
not_serving() {
  local name="$1" port="$2" note="${3:-}" how
  if ended "$name"; then
    how="ended with status $(<"$logs/$name.rc") without printing"
  else
    how="did not print within $kStartSeconds s"
  fi
  echo "FAIL: $name $how \"$(serving_line "$port")\"$note"
  show "$name"
  return 1
}

# serve_on_free_port NAME DIR PROGRAM ARGS...: starts a server whose
# arguments say "@PORT@" for the port, on a free port (another one if that
# port was taken meanwhile), and waits until it serves; its port in `port`.
serve_on_free_port() {
  local name="$1" dir="$2" argument
  shift 2
  for _ in 1 2 3; do
    pick_port
    local -a arguments=()
    for argument in "$@"; do
      arguments+=("${argument//@PORT@/$port}")
    done
    start "$name" "$dir" "${arguments[@]}"
    if wait_for_line "$name" "$(serving_line "$port")" "$kStartSeconds"; then
      return 0
    fi
    server_gave_up "$name"
    if ! ended "$name" ||
      ! grep -qF "another loader is not currently running" "$logs/$name.txt" "$logs/$name.err"; then
      break
    fi
    echo "NOTE: $name found port $port taken meanwhile; trying another"
  done
  not_serving "$name" "$port"
}

# ---- the whole disc ------------------------------------------------------------
# read_client_counts CLIENT: console-sim CLIENT (ended or given up on) read
# the whole disc, verified every byte, lost datagrams and asked for them
# again. Sets the caller's requests, resends and drops from its counts, or
# fault to what went wrong.
read_client_counts() {
  local client="$1"
  if ! wait_exit "$client" 0; then
    fault="console-sim did not finish within $kReadSeconds s"
  elif [[ "$exit_status" != 0 ]] || ! grep -qxF "verified OK" "$logs/$client.txt"; then
    fault="console-sim ended with status $exit_status and without \"verified OK\""
  fi
  requests="" resends="" drops=""
  if [[ -z "$fault" ]]; then
    local counts
    counts="$(grep -m1 -E '^requests [0-9]+, resends [0-9]+, drops [0-9]+$' \
      "$logs/$client.txt" || true)"
    if [[ "$counts" =~ ^requests\ ([0-9]+),\ resends\ ([0-9]+),\ drops\ ([0-9]+)$ ]]; then
      requests="${BASH_REMATCH[1]}" resends="${BASH_REMATCH[2]}" drops="${BASH_REMATCH[3]}"
    fi
    if [[ -z "$requests" ]]; then
      fault="console-sim printed no \"requests N, resends M, drops D\" line"
    elif ((drops == 0 || resends == 0)); then
      fault="nothing was lost and asked again (drops $drops, resends $resends)"
    fi
  fi
}

# check_server_closed SERVER: SERVER ended by itself with status 0 once the
# connection was closed; else sets the caller's fault.
check_server_closed() {
  local server="$1"
  if ! wait_exit "$server" "$kEndSeconds"; then
    fault="the server still runs $kEndSeconds s after the connection was closed"
  elif [[ "$exit_status" != 0 ]]; then
    fault="the server ended with status $exit_status"
  elif ! grep -qxF "Connection closed by client" "$logs/$server.txt"; then
    fault="the server did not print \"Connection closed by client\""
  fi
}

# fail_read WHAT CLIENT SERVER: the report of a read that failed with fault.
fail_read() {
  echo "FAIL: $1: $fault"
  show "$2"
  show "$3"
}
