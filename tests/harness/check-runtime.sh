#!/usr/bin/env bash
# The core must link no C++ runtime: the proc-macro library may need no
# shared library that a proc macro written in Rust alone (identity.rs, built
# here by the same rustc) does not need, and neither the library nor the
# core's archives may refer to the C++ ABI or library (exceptions, RTTI,
# operator new/delete, std::, guard variables, atexit), and the archives hold
# no load-time constructors and no thread-local data. An archive shows a
# reference first: the linker may still have resolved it from elsewhere.
# Usage: check-runtime.sh NM READELF RUSTC WORK IDENTITY_RS LIBRARY CARGO_TARGET [ARCHIVE...]
#   the archives checked are those given and the newest libmorvel_core.a that
#   build.rs made under CARGO_TARGET (the one linked into LIBRARY).
set -euo pipefail
nm=$1 readelf=$2 rustc=$3 work=$4 identity_rs=$5 lib=$6 target=$7
shift 7
built=$(ls -t "$target"/*/build/morvel-macros-*/out/libmorvel_core.a 2>/dev/null | head -n 1 || true)
if [ -z "$built" ]; then
  echo "FAILED: no libmorvel_core.a under $target" >&2
  exit 1
fi
set -- "$built" "$@"

mkdir -p "$work"
identity=$work/libidentity.so
"$rustc" --crate-type proc-macro --crate-name identity --edition 2021 -o "$identity" "$identity_rs"

needed() { "$readelf" -d "$1" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' | sort -u; }
undefined() { "$nm" -D --undefined-only "$1" | awk '{print $NF}' | sed 's/@.*//' | sort -u; }
cxx_runtime='^(__cxa_|__gxx_personality_|_Znw|_Zna|_Zdl|_Zda|_ZSt|_ZNSt|_ZTI|_ZTV|_ZTS|__dso_handle$|atexit$)'

failed=0
extra=$(comm -23 <(needed "$lib") <(needed "$identity"))
if [ -n "$extra" ]; then
  echo "FAILED: $lib needs what a plain Rust proc macro does not:" $extra >&2
  failed=1
fi
# The Rust standard library itself refers to a few __cxa_ names of the C
# library (__cxa_finalize, __cxa_thread_atexit_impl): whatever the identity
# macro refers to is allowed.
symbols=$(comm -23 <(undefined "$lib") <(undefined "$identity") | grep -E "$cxx_runtime" || true)
if [ -n "$symbols" ]; then
  echo "FAILED: $lib refers to the C++ runtime:" $symbols >&2
  failed=1
fi
for archive in "$@"; do
  symbols=$("$nm" --undefined-only "$archive" | awk 'NF {print $NF}' | grep -E "$cxx_runtime" |
            sort -u || true)
  if [ -n "$symbols" ]; then
    echo "FAILED: $archive refers to the C++ runtime:" $symbols >&2
    failed=1
  fi
  # Global objects made or destroyed at load time, and thread-local state.
  sections=$("$readelf" -SW "$archive" | grep -oE '\.(init_array|fini_array|ctors|dtors|tbss|tdata)' |
             sort -u || true)
  if [ -n "$sections" ]; then
    echo "FAILED: $archive has load-time constructors or thread-local data:" $sections >&2
    failed=1
  fi
done
[ "$failed" -eq 0 ] || exit 1
echo "ok: $lib needs only" $(needed "$lib") "and nothing of the C++ runtime; archives: $*"
