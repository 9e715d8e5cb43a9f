#!/usr/bin/env bash
# The proc-macro library must export exactly two dynamic symbols: the
# compiler's macro table and the crate metadata. Anything else means the C++
# core leaks symbols into every compiler process that loads us.
# Usage: check-symbols.sh NM LIBRARY
set -euo pipefail
nm=$1 lib=$2
symbols=$("$nm" -D --defined-only "$lib" | awk '{print $NF}' | sort)
echo "$symbols"
count=$(printf '%s\n' "$symbols" | grep -c . || true)
decls=$(printf '%s\n' "$symbols" | grep -cE '^__rustc_proc_macro_decls_[0-9a-f]{16}__$' || true)
meta=$(printf '%s\n' "$symbols" | grep -cE '^rust_metadata_' || true)
if [ "$count" -ne 2 ] || [ "$decls" -ne 1 ] || [ "$meta" -ne 1 ]; then
  echo "FAILED: expected exactly __rustc_proc_macro_decls_<16 hex>__ and rust_metadata_*," \
       "found $count symbols" >&2
  exit 1
fi
echo "ok: exactly the macro table and the metadata"
