#!/usr/bin/env bash
# Builds what every fixture links against, into BUILD/deps:
#   libmorvel_macros.so          the proc-macro crate, built by cargo
#   {both,rt,none}/libmorvel.rlib the stand-in runtime, one per feature set
# Usage: build-deps.sh ROOT BUILD CARGO RUSTC
set -euo pipefail
root=$1 build=$2 cargo=$3 rustc=$4

# cargo and the fixtures must use the same compiler: a proc macro loads only
# into the toolchain that built it.
RUSTC=$rustc "$cargo" build --offline --manifest-path "$root/Cargo.toml" --target-dir "$build/cargo"

deps=$build/deps
mkdir -p "$deps/both" "$deps/rt" "$deps/none"
cp -f "$build/cargo/debug/libmorvel_macros.so" "$deps/libmorvel_macros.so.new"
mv -f "$deps/libmorvel_macros.so.new" "$deps/libmorvel_macros.so"

standin() {
  local variant=$1; shift
  "$rustc" --crate-type rlib --crate-name morvel --edition 2021 -D warnings \
    -C metadata="standin-$variant" "$@" \
    --extern morvel_macros="$deps/libmorvel_macros.so" -L dependency="$deps" \
    -o "$deps/$variant/libmorvel.rlib" "$root/tests/morvel/src/lib.rs"
}

standin both --cfg 'feature="rt"' --cfg 'feature="rt-multi-thread"' &
both=$!
standin rt --cfg 'feature="rt"' &
rt=$!
standin none &
none=$!
status=0
wait $both || status=1
wait $rt || status=1
wait $none || status=1
if [ $status -ne 0 ]; then
  echo "building the stand-in runtime failed" >&2
  exit 1
fi
echo "deps ready in $deps"
