#!/usr/bin/env bash
# Compiles every core source (src/**/*.cpp) on its own, as the build
# script's plan compiles the core for a target:
#   compile-core.sh SOURCE_DIR OBJECT_DIR system|stand-in PLAN_FILE
# PLAN_FILE is the plan that build.rs prints (tests/build/print-plan.sh). A
# source compiles as `compiler flags level user-flags last output SOURCE`, at the
# level src/hot-sources.txt or src/warm-sources.txt gives it (the light level
# when neither names it), into OBJECT_DIR/<path under src>.
# With `system` the compiler finds the headers it always does; with
# `stand-in` it sees no header of its own or of the system, only those in
# tests/stand-in-libc: the library surface the core may use (for targets
# whose headers are not installed here, and for this one, so that the
# surface holds everywhere). Lists every source that fails, with the
# compiler's messages.
set -euo pipefail
src=$1 objects=$2 headers=$3 plan=$4

field() {
  local line
  line=$(grep -m 1 "^$1:" "$plan") || {
    echo "compile-core.sh: no \`$1:\` in $plan" >&2
    exit 2
  }
  echo "${line#"$1":}"
}
read -r -a compiler <<<"$(field compiler)"
read -r family <<<"$(field family)"
read -r -a flags <<<"$(field flags)"
read -r hot <<<"$(field level-hot)"
read -r warm <<<"$(field level-warm)"
read -r light <<<"$(field level-light)"
read -r -a user_flags <<<"$(field user-flags)"
read -r -a last <<<"$(field last)"
read -r extension <<<"$(field object-extension)"
output=$(field output)

# clang-cl reads a source path such as /work/... as an option (/w): `--`
# ends its options.
end=()
[ "$family" = clang-cl ] && end=(--)
surface=()
if [ "$headers" = stand-in ]; then
  case $family in
    gnu | clang) surface=(-nostdinc -nostdinc++ -isystem "$src/tests/stand-in-libc") ;;
    clang-cl) surface=(/clang:-nostdinc "/clang:-isystem$src/tests/stand-in-libc") ;;
    *) echo "compile-core.sh: no stand-in headers for the family $family" >&2; exit 2 ;;
  esac
fi

listed() { sed -e 's/#.*//' -e 's/^[[:space:]]*//' -e 's/[[:space:]]*$//' "$src/src/$1"; }
hot_list=$(listed hot-sources.txt)
warm_list=$(listed warm-sources.txt)
echo "${compiler[*]} ($family): ${flags[*]} ${user_flags[*]} ${surface[*]}"
failed=0 count=0
while IFS= read -r source; do
  count=$((count + 1))
  rel=${source#src/}
  object=$objects/${rel%.cpp}.$extension
  mkdir -p "$(dirname "$object")"
  level=$light
  if grep -qxF "$rel" <<<"$hot_list"; then
    level=$hot
  elif grep -qxF "$rel" <<<"$warm_list"; then
    level=$warm
  fi
  read -r -a level_flags <<<"$level"
  read -r -a out <<<"${output//\{object\}/$object}"
  if ! "${compiler[@]}" "${flags[@]}" "${level_flags[@]}" "${user_flags[@]}" "${last[@]}" \
    "${surface[@]}" "${out[@]}" "${end[@]}" "$src/$source" >"$objects/log" 2>&1; then
    failed=$((failed + 1))
    echo "== $source does not compile:"
    cat "$objects/log"
  fi
done < <(cd "$src" && find src -name '*.cpp' | LC_ALL=C sort)
if [ "$failed" -ne 0 ]; then
  echo "compile-core.sh: $failed of $count sources do not compile" >&2
  exit 1
fi
echo "$count sources compile"
