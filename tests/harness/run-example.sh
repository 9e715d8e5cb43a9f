#!/usr/bin/env bash
# Builds and runs an example with cargo; it must exit 0 and print LINE.
# Usage: run-example.sh CARGO RUSTC MANIFEST TARGET_DIR LINE
set -euo pipefail
cargo=$1 rustc=$2 manifest=$3 target=$4 line=$5
status=0
out=$(RUSTC=$rustc "$cargo" run --offline --quiet --manifest-path "$manifest" --target-dir "$target") || status=$?
printf '%s\n' "$out"
if [ $status -ne 0 ]; then
  echo "FAILED: the example exited with status $status" >&2
  exit 1
fi
if ! printf '%s\n' "$out" | grep -qxF -- "$line"; then
  echo "FAILED: the example did not print: $line" >&2
  exit 1
fi
echo "ok"
