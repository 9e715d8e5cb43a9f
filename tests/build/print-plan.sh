#!/usr/bin/env bash
# Prints the plan that build.rs makes for a target, without building: the
# compiler, its family, the flags (a unit compiles as `compiler flags level
# user-flags last UNIT output`), the archiver, the library and the link lines.
# build.rs is compiled once into WORK as a plain program and run with
# MORVEL_BUILD_PLAN=print in an environment of only PATH, the target's
# variables and the given assignments (CXX=..., HOST=..., ...).
# Usage: print-plan.sh RUSTC WORK TARGET [NAME=VALUE...]
#   e.g. print-plan.sh rustc /tmp/plan x86_64-pc-windows-msvc CXX=cl.exe
set -euo pipefail
rustc=$1 work=$2 target=$3
shift 3
root=$(cd "$(dirname "$0")/../.." && pwd)
mkdir -p "$work"
if [ ! -x "$work/plan" ] || [ "$root/build.rs" -nt "$work/plan" ]; then
  "$rustc" --edition 2021 --crate-type bin -o "$work/plan.new" "$root/build.rs"
  mv -f "$work/plan.new" "$work/plan"
fi
exec env -i PATH="$PATH" TARGET="$target" HOST="$target" CARGO_MANIFEST_DIR="$root" \
  OUT_DIR="$work/out" MORVEL_BUILD_PLAN=print "$@" "$work/plan"
