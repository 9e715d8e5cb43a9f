#!/usr/bin/env bash
# Runs an expander over the table of cases and keeps what it prints:
#   run.sh TABLE OUT REFERENCE COMMAND...
# COMMAND runs the expander (with qemu or wine in front for another target);
# it gets `--cases TABLE` and must meet every case's expectations. Its output
# goes to OUT; when REFERENCE is not empty, OUT must equal it byte for byte
# (the native build's output).
set -euo pipefail
table=$1 out=$2 reference=$3
shift 3

if ! command -v "$1" >/dev/null; then
  echo "run.sh: $1 is not installed (see .ci/run for the Debian packages)" >&2
  exit 1
fi
mkdir -p "$(dirname "$out")"
rm -f "$out"
status=0
"$@" --cases "$table" >"$out.tmp" || status=$?
mv "$out.tmp" "$out"
if [ "$status" -ne 0 ]; then
  echo "run.sh: the expander failed (status $status): $*" >&2
  exit 1
fi
echo "$(grep -c '^== ' "$out") cases expanded: $out"
if [ -n "$reference" ]; then
  if ! cmp -s "$reference" "$out"; then
    echo "run.sh: the output differs from $reference:" >&2
    diff "$reference" "$out" | head -n 40 >&2 || true
    exit 1
  fi
  echo "identical to $reference"
fi
