#!/usr/bin/env bash
# Builds the crate with the oldest supported toolchain (Debian's rustc 1.63,
# /usr/bin) from a copy of its packaged files, then compiles and runs a probe
# program with that toolchain; then runs the workspace's tests with it (the
# doc examples, tests/*.rs, the stand-in runtime, the example). Skips (exit
# 77) when that toolchain is absent.
set -euo pipefail
root=$1
work=$2
rustc=/usr/bin/rustc
cargo=/usr/bin/cargo
if [ ! -x "$rustc" ] || [ ! -x "$cargo" ]; then
  echo "Debian's rustc/cargo are not installed: skipping"
  exit 77
fi
"$rustc" --version
rm -rf "$work"
"$root/tests/harness/copy-crate.sh" "$root" "$work/crate"
(cd "$work/crate" && RUSTC="$rustc" "$cargo" build --offline --quiet)
"$rustc" --edition 2021 --crate-name probe "$root/tests/msrv/probe.rs" \
  --extern morvel_macros="$work/crate/target/debug/libmorvel_macros.so" -o "$work/probe"
"$work/probe" | grep -q "ran with 4"
RUSTC="$rustc" RUSTDOC="$(dirname "$rustc")/rustdoc" "$cargo" test --workspace --offline --quiet \
  --manifest-path "$root/Cargo.toml" --target-dir "$work/target"
echo "built and ran with $("$rustc" --version)"
