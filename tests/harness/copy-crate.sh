#!/usr/bin/env bash
# Copies the crate as it is published into DEST: the files Cargo.toml's
# `include` names, and a Cargo.toml without what only this repository uses
# (the workspace, the dev-dependency on the stand-in runtime, the test targets
# under tests/), as `cargo package` leaves them out; the copy is a workspace
# of its own, wherever it lies (build/ is inside the repository's workspace).
# Usage: copy-crate.sh ROOT DEST
set -euo pipefail
root=$1 dest=$2
mkdir -p "$dest"
cp -r "$root/build.rs" "$root/README.md" "$root/src" "$dest/"
# Comments and blank lines go with the section that follows them.
awk '
  /^\[/ {
    skip = ($0 == "[workspace]" || $0 == "[dev-dependencies]" || $0 == "[[test]]")
    if (!skip) printf "%s%s\n", held, $0
    held = ""
    next
  }
  /^#/ || /^$/ { held = held $0 "\n"; next }
  !skip { printf "%s%s\n", held, $0 }
  { held = "" }
  END { if (!skip) printf "%s", held }
' "$root/Cargo.toml" >"$dest/Cargo.toml"
printf '\n[workspace]\n' >>"$dest/Cargo.toml"
