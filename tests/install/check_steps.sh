# The opening steps the install and package checks share: their options, a
# fault count and a fresh work folder. Sourced by the scripts, which give
# each option's variable its default first.

# read_check_options "NAME..." ARGUMENTS...: --NAME VALUE sets the variable
# NAME (its dashes as underscores); --program EXE adds EXE to the array
# programs and --emulator "COMMAND;ARG..." sets the array emulator. Any other
# argument fails the script with status 1.
read_check_options() {
  local names=" $1 " option
  shift
  while (($# > 0)); do
    option="${1#--}"
    if [[ "$1" != --* || "$names" != *" $option "* ]]; then
      echo "FAIL: unknown argument $1"
      exit 1
    fi
    case "$option" in
      program) programs+=("$2") ;;
      emulator) [[ -n "$2" ]] && IFS=';' read -r -a emulator <<<"$2" ;;
      *) printf -v "${option//-/_}" '%s' "$2" ;;
    esac
    shift 2
  done
}

# Counts a fault and says it in a FAIL line; the script ends with status 1
# when faults is above 0.
faults=0
fail() {
  echo "FAIL: $*"
  faults=$((faults + 1))
}

# Makes the folder work anew, empty.
fresh_work() {
  rm -rf -- "$work"
  mkdir -p -- "$work"
}

# run_or_fail LOG MESSAGE COMMAND...: runs COMMAND with its output in LOG;
# when it fails, says MESSAGE and the end of LOG and ends the script with 1.
run_or_fail() {
  local log="$1" message="$2"
  shift 2
  if ! "$@" >"$log" 2>&1; then
    fail "$message"
    tail -n 20 "$log"
    exit 1
  fi
}
