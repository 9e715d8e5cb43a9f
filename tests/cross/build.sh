#!/usr/bin/env bash
# Builds the core and the command-line expander into one static program with
# another compiler (a cross compiler), for the cross-platform checks:
#   build.sh SOURCE_DIR OUT CXX [CORE_FLAG...]
# The core is compiled as one unit with CORE_FLAGS (the flags build.rs gives
# a GNU-style driver), the expander on its own with the C++ library it
# needs; OUT is linked -static, so that qemu or wine runs it with nothing
# of the target's installed. Skips the build when the sources, the compiler
# and the flags are the same as for the OUT already there.
set -euo pipefail
src=$1 out=$2 cxx=$3
shift 3
core_flags=("$@")

if ! command -v "$cxx" >/dev/null; then
  echo "build.sh: the compiler $cxx is not installed (see .ci/run for the Debian packages)" >&2
  exit 1
fi

dir=$(dirname "$out")
mkdir -p "$dir"
sources=$(cd "$src" && find src tools/expand tests/support -name '*.cpp' -o -name '*.h' | LC_ALL=C sort)
stamp=$({
  "$cxx" --version | head -n 1
  echo "${core_flags[*]}"
  for f in $sources; do
    echo "$f"
    cat "$src/$f"
  done
} | sha256sum | cut -d' ' -f1)
if [ -f "$out" ] && [ "$(cat "$out.stamp" 2>/dev/null)" = "$stamp" ]; then
  echo "up to date: $out"
  exit 0
fi
rm -f "$out" "$out.stamp"

unit=$dir/core_unit.cpp
: >"$unit"
for f in $sources; do
  case $f in src/*.cpp) echo "#include \"$src/$f\"" >>"$unit" ;; esac
done
set -x
"$cxx" "${core_flags[@]}" -I "$src/src" -c "$unit" -o "$dir/core.o"
"$cxx" -std=c++20 -O1 -I "$src/src" -I "$src/tests" -c "$src/tools/expand/expand.cpp" \
  -o "$dir/expand.o"
"$cxx" -static "$dir/expand.o" "$dir/core.o" -o "$out"
{ set +x; } 2>/dev/null
echo "$stamp" >"$out.stamp"
