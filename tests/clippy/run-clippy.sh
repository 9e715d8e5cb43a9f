#!/usr/bin/env bash
# Lints tests/clippy (a user crate that uses every entry-attribute setting)
# with clippy's pedantic group, warnings denied: a lint caused by the code the
# attributes generate fails the test. Then runs the crate and its tests.
#
# usage: run-clippy.sh CARGO TARGET_DIR
set -euo pipefail
cargo=$1
target=$2
here=$(cd "$(dirname "$0")" && pwd)
export PATH="$(dirname "$cargo"):$PATH"
"$cargo" clippy --version
"$cargo" clippy --offline --quiet --manifest-path "$here/Cargo.toml" --target-dir "$target" \
  --all-targets -- -D warnings -W clippy::pedantic
"$cargo" run --offline --quiet --manifest-path "$here/Cargo.toml" --target-dir "$target"
"$cargo" test --offline --quiet --manifest-path "$here/Cargo.toml" --target-dir "$target"
