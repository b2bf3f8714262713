# Reads the long options of a test script into variables of the same names:
# --linux-build DIR (or --linux-build=DIR) sets linux_build. Sourced by the
# scripts, which define usage MESSAGE (it exits with status 2).
#
# read_options "NAME..." "REQUIRED..." ARGUMENTS...: NAME... are the options'
# variables, REQUIRED... those that must not be empty.
read_options() {
  local names=" $1 " required="$2" name value variable
  shift 2
  for variable in $names; do
    printf -v "$variable" '%s' ""
  done
  while (($# > 0)); do
    name="$1"
    shift
    if [[ "$name" == --*=* ]]; then
      value="${name#*=}"
      name="${name%%=*}"
    elif (($# > 0)) && [[ "$1" != --* ]]; then
      value="$1"
      shift
    else
      # An empty value (CMake leaves out an empty argument) is taken as empty.
      value=""
    fi
    variable="${name#--}"
    variable="${variable//-/_}"
    if [[ "$name" != --* || "$names" != *" $variable "* ]]; then
      usage "unknown option $name"
    fi
    printf -v "$variable" '%s' "$value"
  done
  for variable in $required; do
    [[ -n "${!variable}" ]] || usage "--${variable//_/-} is needed"
  done
}
