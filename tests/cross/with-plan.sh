#!/usr/bin/env bash
# Writes the plan that build.rs makes for a target, then runs a check that
# reads it, so that the checks always compile the core as build.rs does:
#   with-plan.sh RUSTC WORK TARGET [NAME=VALUE...] -- COMMAND...
# The plan goes to WORK/TARGET.plan (tests/build/print-plan.sh, which keeps
# the compiled build script in WORK; NAME=VALUE are the variables it sees,
# CXX=... and the like). COMMAND... runs with the plan's path as its last
# argument.
set -euo pipefail
rustc=$1 work=$2 target=$3
shift 3
vars=()
while [ $# -gt 0 ] && [ "$1" != -- ]; do
  vars+=("$1")
  shift
done
[ $# -gt 0 ] || { echo "with-plan.sh: no -- COMMAND" >&2; exit 2; }
shift
mkdir -p "$work"
plan=$work/$target.plan
"$(dirname "$0")/../build/print-plan.sh" "$rustc" "$work" "$target" "${vars[@]}" >"$plan.tmp"
mv "$plan.tmp" "$plan"
exec "$@" "$plan"
