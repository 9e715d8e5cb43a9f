#!/usr/bin/env bash
# Builds the core and the command-line expander into one static program with
# a cross compiler, for the cross-platform checks:
#   build.sh SOURCE_DIR OUT PLAN_FILE
# PLAN_FILE is the plan that build.rs prints for the target (its compiler, a
# GNU-style one, and its flags): the core is compiled as the plan compiles
# it (compile-core.sh), the expander with the C++ library it uses, and OUT
# is linked -static, so that qemu or wine runs it with nothing of the target
# installed. Skips the build when the sources and the plan are the same as
# for the OUT already there.
set -euo pipefail
src=$1 out=$2 plan=$3
here=$(dirname "$0")
dir=$(dirname "$out")
mkdir -p "$dir"

read -r -a compiler <<<"$(grep -m 1 '^compiler:' "$plan" | sed 's/^compiler://')"
stamp=$({
  cat "$plan"
  "${compiler[@]}" --version | head -n 1
  cd "$src" && find src tools/expand tests/support -type f | LC_ALL=C sort | xargs cat
} | sha256sum | cut -d' ' -f1)
if [ -f "$out" ] && [ "$(cat "$out.stamp" 2>/dev/null)" = "$stamp" ]; then
  echo "up to date: $out"
  exit 0
fi
rm -rf "$out" "$out.stamp" "$dir/core"

"$here/compile-core.sh" "$src" "$dir/core" system "$plan"
set -x
"${compiler[@]}" -std=c++20 -O1 -I "$src/src" -I "$src/tests" -c "$src/tools/expand/expand.cpp" \
  -o "$dir/expand.o"
"${compiler[@]}" -static "$dir/expand.o" $(find "$dir/core" -name '*.o' | LC_ALL=C sort) -o "$out"
{ set +x; } 2>/dev/null
echo "$stamp" >"$out.stamp"
