#!/usr/bin/env bash
# Checks how build.rs compiles the core, through a C++ compiler wrapper that
# logs every unit: each source is compiled exactly once, at its level (the
# sources named in src/hot-sources.txt at -O1; with g++ all others at -Og;
# with clang those in src/warm-sources.txt at -O1 too and the rest at -O0);
# with one job the build still works (its two units run one after the
# other); a failing gcc-ar gives way to plain ar; `-flto` in CXXFLAGS still
# gives an archive of machine code that the macro links; a unit that fails
# to compile fails the build with a message naming its sources; and a
# missing compiler fails it with one plain message.
# Usage: check.sh ROOT WORK CARGO RUSTC [CXX]   (CXX: c++ or a clang++)
set -euo pipefail
root=$1 work=$2 cargo=$3 rustc=$4 real_cxx=${5:-c++}
rm -rf "$work"
"$root/tests/harness/copy-crate.sh" "$root" "$work/crate"

# The wrapper writes "LEVEL SOURCE" for each source of the unit it is given
# to a file of its own in the directory $UNIT_LOG (units compile at once),
# and fails a unit that includes $FAIL_SOURCE.
{
  echo '#!/usr/bin/env bash'
  printf 'real=%q\n' "$real_cxx"
} > "$work/cxx"
cat >> "$work/cxx" <<'EOF'
# Its name says nothing, so build.rs asks it what it is.
[ "$1" = --version ] && exec "$real" --version
level= unit=
for a in "$@"; do
  case $a in
    -O0|-O1|-Og) level=$a ;;
    *.cpp) unit=$a ;;
  esac
done
sources=$(sed -n 's/^#include "\(.*\)"$/\1/p' "$unit")
for s in $sources; do echo "$level $s"; done > "$UNIT_LOG/$(basename "$unit").log"
for s in $sources; do
  if [ "$s" = "${FAIL_SOURCE:-}" ]; then
    echo "planted failure in $s" >&2
    exit 1
  fi
done
exec "$real" "$@"
EOF
chmod +x "$work/cxx"
# A gcc-ar beside the compiler that does not work: a g++ build tries it, and
# must archive with plain ar instead. With one job it is not executable; then
# it fails as one that cannot find its plugin does, and leaves a broken
# library behind, which the build must not keep.
cat > "$work/gcc-ar" <<'EOF'
#!/bin/sh
touch "$UNIT_LOG.gcc-ar"
printf 'broken' > "$2"
echo "gcc-ar: Cannot find plugin" >&2
exit 1
EOF

expected=$work/expected
case $("$real_cxx" --version) in
  *clang*) levels=(-O1 -O1 -O0) ;;
  *) levels=(-O1 -Og -Og) ;;
esac
# The lists as build.rs reads them: lines stripped, blank and `#` lines skipped.
listed() { sed 's/^[[:space:]]*//; s/[[:space:]]*$//; /^$/d; /^#/d' "$root/src/$1"; }
hot=$(listed hot-sources.txt)
warm=$(listed warm-sources.txt)
(cd "$root/src" && find . -name '*.cpp' | sed 's|^\./||') |
  while read -r s; do
    if printf '%s\n' "$hot" | grep -qxF "$s"; then
      echo "${levels[0]} $s"
    elif printf '%s\n' "$warm" | grep -qxF "$s"; then
      echo "${levels[1]} $s"
    else
      echo "${levels[2]} $s"
    fi
  done | LC_ALL=C sort > "$expected"

fail() { echo "FAILED: $*" >&2; exit 1; }

build() {  # JOBS TARGET [FAIL_SOURCE [NAME=VALUE...]]; the units' logs go to TARGET.units/
  local jobs=$1 target=$2
  rm -rf "$target.units"
  mkdir -p "$target.units"
  (cd "$work/crate" && env CXX="$work/cxx" UNIT_LOG="$target.units" FAIL_SOURCE="${3:-}" \
    RUSTC="$rustc" "${@:4}" "$cargo" build --offline --quiet -j "$jobs" --target-dir "$target")
}

check_levels() {  # UNITS_DIR WHAT
  cat "$1"/*.log | LC_ALL=C sort | diff -u "$expected" - ||
    fail "$2: the units' sources and levels differ from the level lists"
  # A unit holds sources of one level.
  for log in "$1"/*.log; do
    [ "$(cut -d' ' -f1 "$log" | sort -u | wc -l)" -eq 1 ] || fail "$2: $(basename "$log") mixes levels"
  done
}

build 1 "$work/one-job" 2> "$work/one-job.err" || { cat "$work/one-job.err"; fail "build with one job"; }
check_levels "$work/one-job.units" "one job"
[ "$(ls "$work/one-job.units" | wc -l)" -eq 2 ] || fail "one job: not one unit per level"

chmod +x "$work/gcc-ar"
build 8 "$work/jobs" 2> "$work/jobs.err" || { cat "$work/jobs.err"; fail "build with 8 jobs"; }
check_levels "$work/jobs.units" "8 jobs"
case ${levels[2]} in
  -Og) [ -e "$work/jobs.units.gcc-ar" ] || fail "g++'s build did not try gcc-ar" ;;
  *) [ ! -e "$work/jobs.units.gcc-ar" ] || fail "clang's build tried gcc-ar" ;;
esac

# Link-time optimization, as a distribution's CXXFLAGS may ask for it: rustc's
# linker links the archive, and does not read the compiler's IR (rust-lld
# skips GCC's and leaves the core's functions undefined in the macro; GNU ld
# fails on clang's). Each family with the linker that cannot read its IR.
case ${levels[2]} in
  -Og) linker=() ;;
  *) linker=(RUSTFLAGS=-Clinker-features=-lld) ;;
esac
build 8 "$work/lto" "" CXXFLAGS=-flto=auto "${linker[@]}" 2> "$work/lto.err" ||
  { cat "$work/lto.err"; fail "build with -flto"; }
undefined=$(nm -D --undefined-only "$work/lto/debug/libmorvel_macros.so" | grep -w 'morvel_[a-z_]*' || true)
[ -z "$undefined" ] || fail "-flto: the macro leaves the core's functions undefined: $undefined"

if build 8 "$work/broken" syntax/expr.cpp 2> "$work/broken.err"; then
  fail "a unit that does not compile did not fail the build"
fi
grep -q 'the C++ compiler failed on a unit of .*syntax/expr.cpp' "$work/broken.err" ||
  { cat "$work/broken.err"; fail "the failure does not name the unit's sources"; }

# A compiler that is not there: cargo shows the script's one message, not a
# panic, nor the lines the script prints for cargo.
(cd "$work/crate" && CXX=no-such-compiler RUSTC="$rustc" "$cargo" build --offline --quiet \
  --target-dir "$work/missing") 2> "$work/missing.err" && fail "a build without a compiler passed"
grep -q 'needs a C++20 compiler to build its core: CXX names `no-such-compiler`, which is not found' \
  "$work/missing.err" || { cat "$work/missing.err"; fail "no message that the compiler is missing"; }
if grep -q 'panicked\|--- stdout' "$work/missing.err"; then
  cat "$work/missing.err"
  fail "cargo shows more than the message"
fi
echo "ok"
