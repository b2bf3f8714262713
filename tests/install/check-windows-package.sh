#!/usr/bin/env bash
# Makes the Windows package of a build with cpack into a folder of its own and
# checks that it unpacks into one folder holding the programs (stripped), the
# README for Windows users (README.txt, CRLF line ends) and the licence, and
# nothing else; then checks that cmake --install lays out the same files. Exit 0 when all holds, 1 with a FAIL line per fault.
# usage: check-windows-package.sh --cmake CMAKE --cpack CPACK --objcopy OBJCOPY
#        --objdump OBJDUMP --build DIR --source DIR --name PACKAGE_NAME --work DIR
#        --program EXE [--program EXE ...]
set -uo pipefail

cmake="" cpack="" objcopy="" objdump="" build="" source="" name="" work=""
programs=()
source "$(dirname "$0")/check_steps.sh"
read_check_options "cmake cpack objcopy objdump build source name work program" "$@"

fresh_work
run_or_fail "$work/cpack.log" "cpack failed:" \
  "$cpack" -G ZIP --config "$build/CPackConfig.cmake" -B "$work/package"
zip="$work/package/$name.zip"
if [[ ! -f "$zip" ]]; then
  fail "no $name.zip; cpack made: $(ls "$work/package")"
  exit 1
fi

# What a user unpacks: one folder, the programs and the two texts in it.
expected=(LICENSE README.txt)
for program in "${programs[@]}"; do
  expected+=("$(basename -- "$program")")
done
mapfile -t want < <(printf '%s\n' "${expected[@]/#/$name/}" | sort)
mapfile -t have < <("$cmake" -E tar tf "$zip" | grep -v '/$' | sort)
[[ "${have[*]}" == "${want[*]}" ]] ||
  fail "the package holds [${have[*]}], not [${want[*]}]"

# Unpacked, each file is the build's or the repository's own.
mkdir -p -- "$work/unpacked"
(cd "$work/unpacked" && "$cmake" -E tar xf "$zip") || fail "the package does not unpack"
# The package's programs are stripped, which also stamps them anew: their
# code and resources are the build's, and no debugging information is left.
same_program() {
  local built="$1" packed="$2" section
  for section in .text .rsrc; do
    "$objcopy" -O binary -j "$section" -- "$built" "$work/built.bin" &&
      "$objcopy" -O binary -j "$section" -- "$packed" "$work/packed.bin" &&
      cmp -s -- "$work/built.bin" "$work/packed.bin" || return 1
  done
  ! "$objdump" -h -- "$packed" | grep -q '\.debug_'
}
# A text file whose every line ends in CRLF.
crlf_text() {
  [[ -s "$1" ]] && [[ "$(tail -c 2 -- "$1" | od -An -tx1 | tr -d ' \n')" == 0d0a ]] &&
    [[ "$(grep -c $'\r$' -- "$1")" == "$(wc -l <"$1")" ]]
}
check_folder() {
  local folder="$1" what="$2" program
  for program in "${programs[@]}"; do
    if [[ "$what" == installed ]]; then
      cmp -s -- "$program" "$folder/$(basename -- "$program")"
    else
      same_program "$program" "$folder/$(basename -- "$program")"
    fi || fail "$what: $(basename -- "$program") is not the build's"
  done
  cmp -s -- "$build/README.txt" "$folder/README.txt" || fail "$what: README.txt is not the build's"
  crlf_text "$folder/README.txt" || fail "$what: README.txt does not end every line in CRLF"
  cmp -s -- "$source/LICENSE" "$folder/LICENSE" || fail "$what: LICENSE is not the repository's"
}
check_folder "$work/unpacked/$name" "unpacked package"
# For the Windows user: nothing about building, no pictures or documents that
# the package does not hold.
if grep -nEi 'cmake|debian|apt-get|scripts/|\.png|\.md\b' -- "$build/README.txt" >"$work/readme-faults.txt"; then
  fail "README.txt speaks of what the package does not hold: $(tr -d '\r' <"$work/readme-faults.txt")"
fi

# cmake --install puts the same files flat into the prefix, and nothing else.
prefix="$work/prefix"
run_or_fail "$work/install.log" "cmake --install $build --prefix $prefix failed:" \
  "$cmake" --install "$build" --prefix "$prefix"
mapfile -t installed < <(cd "$prefix" && find . -type f | sed 's|^\./||' | sort)
mapfile -t want < <(printf '%s\n' "${expected[@]}" | sort)
[[ "${installed[*]}" == "${want[*]}" ]] ||
  fail "cmake --install puts [${installed[*]}], not [${want[*]}]"
check_folder "$prefix" "installed"

if ((faults > 0)); then
  exit 1
fi
echo "The package $name.zip holds ${want[*]}"
