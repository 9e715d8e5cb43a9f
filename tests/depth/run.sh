#!/usr/bin/env bash
# Deep and big inputs through the real compiler. Each case is generated here
# (a 10,000-deep file is not worth committing) and compiled twice: against a
# stand-in runtime whose macros hand their input back unchanged (identity.rs),
# and against the real macros. Whatever the compiler survives with the
# identity macros, it must survive with ours, and our answer must be the one
# expected: no error, one error (too deep to parse, or a bad argument), or the
# output-enum macro's panic. Signatures nested as deep as generated code
# nests them are also expanded (-Zunpretty=expanded): no error, and the
# signature comes out as it went in.
#
# Usage: run.sh ROOT BUILD RUSTC [DEPTH...]
#   BUILD/deps holds what deps.build made (libmorvel_macros.so, both/).
#   DEPTH defaults to "1000 10000".
set -uo pipefail
root=$1 build=$2 rustc=$3
shift 3
depths=${*:-1000 10000}
deps=$build/deps
work=$build/tests/work/depth
rm -rf "$work"
mkdir -p "$work/identity/both"

# The identity macros and a stand-in runtime on top of them.
"$rustc" --crate-type proc-macro --crate-name morvel_macros --edition 2021 \
  -o "$work/identity/libmorvel_macros.so" "$root/tests/depth/identity.rs" || exit 1
"$rustc" --crate-type rlib --crate-name morvel --edition 2021 \
  --cfg 'feature="rt"' --cfg 'feature="rt-multi-thread"' \
  --extern morvel_macros="$work/identity/libmorvel_macros.so" -L dependency="$work/identity" \
  -o "$work/identity/both/libmorvel.rlib" "$root/tests/morvel/src/lib.rs" || exit 1

rep() {  # rep TEXT N: TEXT written N times
  local text=$1 n=$2 out=$1
  while [ ${#out} -lt $((${#text} * n)) ]; do out=$out$out; done
  printf '%s' "${out:0:$((${#text} * n))}"
}
letters() { head -c "$1" /dev/zero | tr '\0' a; }

ignore='macro_rules! ignore { ($($t:tt)*) => {}; }'
failures=0
report=()

# compile FILE DEPS_DIR [--test]: prints "STATUS ERRORS PANICS MILLISECONDS".
compile() {
  local file=$1 dir=$2 test=${3:-}
  local out=$work/$(basename "$file" .rs).$(basename "$dir").json
  local start end status errors panics
  start=$(date +%s%N)
  { (ulimit -c 0; "$rustc" "$file" --edition 2021 --error-format=json --crate-type bin --emit=metadata \
      --extern morvel="$dir/both/libmorvel.rlib" -L dependency="$dir" \
      $test -o "$work/$(basename "$file" .rs).rmeta" 2>"$out" >/dev/null); } 2>/dev/null
  status=$?
  end=$(date +%s%N)
  errors=$(grep '"level":"error"' "$out" | grep -vc '"message":"aborting due to')
  panics=$(grep -c '"message":"proc macro panicked"' "$out")
  echo "$status $errors $panics $(((end - start) / 1000000))"
}

# check NAME EXPECT [--test] < source
#   EXPECT: ok | one | panic:MESSAGE | same (as many errors as the identity run)
#           | deep (the identity run's errors and ours, "nesting is too deep")
check() {
  local name=$1 expect=$2 test=${3:-}
  local file=$work/$name.rs
  cat >"$file"
  read -r i_status i_errors _ i_time < <(compile "$file" "$work/identity" "$test")
  if [ "$i_status" -ne 0 ] && [ "$i_status" -ne 1 ]; then
    report+=("$(printf '%-32s skipped: the compiler itself fails (status %s) with identity macros' "$name" "$i_status")")
    return
  fi
  read -r status errors panics time < <(compile "$file" "$deps" "$test")
  local ok=1 why=""
  if [ "$status" -ne 0 ] && [ "$status" -ne 1 ]; then
    ok=0 why="the compiler crashed (status $status)"
  else
    case $expect in
      ok) [ "$errors" -eq 0 ] || { ok=0 why="$errors errors, expected none"; } ;;
      one) { [ "$errors" -eq 1 ] && [ "$panics" -eq 0 ]; } || { ok=0 why="$errors errors ($panics panics), expected one"; } ;;
      same) [ "$errors" -eq "$i_errors" ] || { ok=0 why="$errors errors, identity gave $i_errors"; } ;;
      deep)
        { [ "$errors" -eq $((i_errors + 1)) ] &&
          grep -qF '"message":"nesting is too deep for this macro"' "$work/$name.$(basename "$deps").json"; } ||
          { ok=0 why="$errors errors, expected identity's $i_errors and ours"; } ;;
      panic:*)
        local msg=${expect#panic:}
        { [ "$errors" -eq 1 ] && [ "$panics" -eq 1 ] &&
          grep -qF "\"message\":\"message: $msg\"" "$work/$name.$(basename "$deps").json"; } ||
          { ok=0 why="$errors errors ($panics panics), expected the panic \"$msg\""; } ;;
    esac
  fi
  local line
  line=$(printf '%-32s %-5s identity %6s ms, ours %6s ms, %s errors' "$name" \
    "$([ $ok -eq 1 ] && echo ok || echo FAIL)" "$i_time" "$time" "$errors")
  [ $ok -eq 1 ] || { line="$line: $why (see $work/$name.*.json)"; failures=$((failures + 1)); }
  report+=("$line")
}

for d in $depths; do
  brackets="$(rep '[' "$d")$(rep ']' "$d")"
  parens_one="$(rep '(' "$d")1$(rep ')' "$d")"
  check "body_macro_$d" ok <<EOF
$ignore
#[morvel::main] async fn run() { ignore!($brackets); }
fn main() { run() }
EOF
  check "test_body_macro_$d" ok --test <<EOF
$ignore
#[morvel::test] async fn t() { ignore!($brackets); }
EOF
  check "body_blocks_$d" ok <<EOF
#[morvel::main] async fn run() { $(rep '{' "$d")$(rep '}' "$d") }
fn main() { run() }
EOF
  check "body_expression_$d" ok <<EOF
#[morvel::main] async fn run() { let _x = $parens_one; }
fn main() { run() }
EOF
  check "args_parentheses_$d" one <<EOF
#[morvel::main(worker_threads = $parens_one)] async fn run() {}
fn main() { run() }
EOF
  check "args_brackets_$d" one <<EOF
#[morvel::main(worker_threads = $(rep '[' "$d")1$(rep ']' "$d"))] async fn run() {}
fn main() { run() }
EOF
  check "args_group_$d" one <<EOF
#[morvel::test(name$(rep '(' "$d")$(rep ')' "$d"))] async fn t() {}
fn main() {}
EOF
  # Parentheses are not entered: the pattern comes back as it went in, or,
  # deeper than the stack budget, as one error.
  check "pattern_$d" "$([ "$d" -le 2000 ] && echo same || echo deep)" <<EOF
fn main() { let morvel::select_priv_clean_pattern!($(rep '(' "$d")ref _x$(rep ')' "$d")) = 0u8; }
EOF
  check "output_enum_deep_$d" ok <<EOF
mod branches { morvel::select_priv_declare_output_enum!(($brackets)); }
fn main() {}
EOF
  check "output_enum_wide_$d" "panic:up to 64 branches supported" <<EOF
mod branches { morvel::select_priv_declare_output_enum!(($(rep '_ ' "$d"))); }
fn main() {}
EOF
done

# In a signature the compiler takes seconds on 1,000 levels already (half a
# minute on 10,000 parenthesised types).
check "signature_type_1000" ok <<EOF
#[morvel::main] async fn run(_x: $(rep '(' 1000)u8$(rep ')' 1000)) {}
fn main() {}
EOF
check "signature_reference_1000" ok <<EOF
#[morvel::main] async fn run(_x: $(rep '&' 1000)u8) {}
fn main() {}
EOF
check "size_statements_100000" ok <<EOF
#[morvel::main] async fn run() { $(rep 'let _ = 1; ' 100000) }
fn main() { run() }
EOF
check "size_body_literal_10MB" ok <<EOF
#[morvel::main] async fn run() { let _s = "$(letters 10000000)"; }
fn main() { run() }
EOF
check "size_doc_comment_10MB" ok --test <<EOF
/// $(letters 10000000)
#[morvel::test] async fn t() {}
EOF
check "size_argument_literal_10MB" one <<EOF
#[morvel::main(flavor = "$(letters 10000000)")] async fn run() {}
fn main() { run() }
EOF

# expanded NAME < source: expands the crate with our macros; it must expand
# without an error, and the function's signature (from `fn` to its body's
# `{`) must be the input's without `async`, compared as tokens: with all
# whitespace removed, as the printer lays tokens out its own way.
expanded() {
  local name=$1 file=$work/$1.rs
  cat >"$file"
  local start end status errors ok=1 why=""
  start=$(date +%s%N)
  { (ulimit -c 0; RUSTC_BOOTSTRAP=1 "$rustc" "$file" --edition 2021 --crate-type lib \
      -Zunpretty=expanded --error-format=json --extern morvel="$deps/both/libmorvel.rlib" \
      -L dependency="$deps" >"$work/$name.expanded" 2>"$work/$name.json"); } 2>/dev/null
  status=$?
  end=$(date +%s%N)
  errors=$(grep '"level":"error"' "$work/$name.json" | grep -vc '"message":"aborting due to')
  local want got
  want=$(tr -d ' \t\n' <"$file" | grep -o 'asyncfn[^{]*' | head -n 1)
  got=$(tr -d ' \t\n' <"$work/$name.expanded" | grep -o 'fn[^{]*' | head -n 1)
  if [ "$status" -ne 0 ] || [ "$errors" -ne 0 ]; then
    ok=0 why="status $status, $errors errors"
  elif [ "async$got" != "$want" ]; then
    ok=0 why="the signature changed"
  fi
  local line
  line=$(printf '%-32s %-5s expanded in %6s ms' "$name" "$([ $ok -eq 1 ] && echo ok || echo FAIL)" \
    "$(((end - start) / 1000000))")
  [ $ok -eq 1 ] || { line="$line: $why (see $work/$name.*)"; failures=$((failures + 1)); }
  report+=("$line")
}

# Nesting in signatures as generated code writes it (type-level lists and
# numbers): every level parses, however it is spelled.
for d in 100 500 2000; do
  expanded "sig_generic_args_$d" <<EOF
#[morvel::main] async fn f() -> $(rep 'Option<' "$d")u8$(rep '>' "$d") {}
EOF
  expanded "sig_where_bound_$d" <<EOF
#[morvel::main] async fn f<T>() where T: $(rep 'Into<' "$d")u8$(rep '>' "$d") {}
EOF
  expanded "sig_references_$d" <<EOF
#[morvel::main] async fn f(_x: $(rep '&' "$d")u8) {}
EOF
  expanded "sig_tuple_pattern_$d" <<EOF
#[morvel::main] async fn f($(rep '(' "$d")_x$(rep ',)' "$d"): u8) {}
EOF
  expanded "sig_fn_pointers_$d" <<EOF
#[morvel::main] async fn f(_x: $(rep 'fn() -> ' "$d")u8) {}
EOF
done

# Far deeper than the stack budget lets the core parse: our one error where
# the compiler survives the input at all (it may report errors of its own
# about such types); a chain that the core reads by a loop still parses.
d=3500
check "sig_generic_args_$d" deep <<EOF
#[morvel::main] async fn f() -> $(rep 'Option<' "$d")u8$(rep '>' "$d") { None }
fn main() {}
EOF
check "sig_where_bound_$d" deep <<EOF
#[morvel::main] async fn f<T>() where T: $(rep 'Into<' "$d")u8$(rep '>' "$d") {}
fn main() {}
EOF
check "sig_tuple_pattern_$d" deep <<EOF
#[morvel::main] async fn f($(rep '(' "$d")_x$(rep ',)' "$d"): u8) {}
fn main() {}
EOF
check "sig_references_$d" same <<EOF
#[morvel::main] async fn f(_x: $(rep '&' "$d")u8) {}
fn main() {}
EOF
check "sig_fn_pointers_$d" same <<EOF
#[morvel::main] async fn f(_x: $(rep 'fn() -> ' "$d")u8) {}
fn main() {}
EOF
check "pattern_$d" deep <<EOF
fn main() { let morvel::select_priv_clean_pattern!($(rep '(' "$d")ref _x$(rep ')' "$d")) = 0u8; }
EOF

printf '%s\n' "${report[@]}"
if [ "$failures" -ne 0 ]; then
  echo "$failures depth/size case(s) failed"
  exit 1
fi
echo "all depth/size cases pass"
