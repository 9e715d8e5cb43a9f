#!/usr/bin/env python3
"""Writes the crate that the expansion benchmark hands to rustc.

Every function is an `async fn` with the same number of top-level statements,
cycling through four kinds that real test bodies are made of: `let`s, `if`
blocks with macro calls, nested blocks with loops, and closures with `match`.
Each carries one attribute, `#[morvel::<attr>]`. `morvel` is a small module
at the top of the crate that re-exports the macros of the extern crate
`morvel_macros` and stubs the runtime items that the generated wrappers name:
rustc resolves names while it expands, and an unresolved name costs far more
in diagnostics than the macro itself. Which macro crate stands behind
`morvel_macros` is chosen on the rustc command line
(`--extern morvel_macros=...`), so the very same file is expanded against
every macro crate being compared.

Usage: gen.py [--fns N] [--stmts N] [--attr main|test] [--depth N] [--expanded] OUT
"""

import argparse
import sys


PRELUDE = """#![allow(unused)]

mod morvel {
    pub use ::morvel_macros::{main, test};
    // Pins a future in place under its own name, as the wrappers expect.
    macro_rules! pin {
        ($x:ident) => {
            let mut $x = $x;
            #[allow(unused_mut)]
            let mut $x = unsafe { ::core::pin::Pin::new_unchecked(&mut $x) };
        };
    }
    pub(crate) use pin;
    // Enough of the runtime's builder for the wrappers to type-check.
    pub mod runtime {
        pub struct Builder;
        pub struct Runtime;
        pub enum UnhandledPanic {
            Ignore,
            ShutdownRuntime,
        }
        impl Builder {
            pub fn new_multi_thread() -> Builder { Builder }
            pub fn new_current_thread() -> Builder { Builder }
            pub fn worker_threads(self, _: usize) -> Builder { self }
            pub fn start_paused(self, _: bool) -> Builder { self }
            pub fn unhandled_panic(self, _: UnhandledPanic) -> Builder { self }
            pub fn enable_all(self) -> Builder { self }
            pub fn build(self) -> ::std::io::Result<Runtime> { Ok(Runtime) }
        }
        impl Runtime {
            pub fn block_on<F: ::core::future::Future>(&self, _future: F) -> F::Output {
                unimplemented!()
            }
        }
    }
}

static INPUT: &str = "input";

async fn offset(i: usize, s: &str) -> usize {
    i + s.len()
}

fn sink(_: usize) {}

"""


def statement(i: int, k: int, depth: int) -> str:
    """The k-th statement of function i; `depth` extra block levels wrap the
    loop statement, for inputs that test nesting."""
    kind = k % 4
    v = f"v{k}"
    if kind == 0:
        return f"let {v} = INPUT.len() * {k} + offset({i}, \"s{k}\").await;"
    if kind == 1:
        return (
            f"if v{k - 1} > {k} {{ println!(\"{{}} at {{}}\", v{k - 1}, {k}); "
            f"assert!(v{k - 1} != {i}, \"bad value {{}}\", v{k - 1}); }}"
        )
    if kind == 2:
        inner = (
            f"let mut total = 0usize; for j in 0..{k} {{ let mut n = j; "
            f"while n > 0 {{ total += n; n -= 1; }} }} sink(total);"
        )
        for _ in range(depth):
            inner = f"{{ {inner} }}"
        return f"{{ {inner} }}"
    return (
        f"let {v} = |x: Option<u32>| match x {{ Some(n) if n > {k} => n * 2, "
        f"Some(n) => n + {i % 7}, None => 0 }};"
    )


BLOCK_ON = (
    "    #[allow(clippy::expect_used, clippy::diverging_sub_expression, clippy::needless_return,\n"
    "        clippy::missing_panics_doc, clippy::unwrap_in_result)]\n"
    "    {{\n        return morvel::runtime::Builder::new_{flavor}().enable_all().build()"
    ".expect(\"Failed building the Runtime\").block_on(body);\n    }}\n"
)


def function(i: int, stmts: int, attr: str, depth: int, expanded: bool) -> str:
    body = "\n    ".join(statement(i, k, depth) for k in range(stmts))
    if not expanded:
        return f"#[morvel::{attr}]\nasync fn f{i}() {{\n    {body}\n}}\n"
    # What `#[morvel::<attr>]` turns the function into, written out by hand.
    # Expanded with the identity macro it shows what rustc spends on the
    # wrapper's own tokens, apart from what the macro costs to run.
    out = f"#[morvel::{attr}]\n"
    if attr == "test":
        out += "#[::core::prelude::v1::test]\n"
    out += (
        f"fn f{i}() {{\n    let body = async {{\n"
        "    if false {\n        return ::core::option::Option::<()>::None.unwrap();\n    }\n"
        f"    {{\n    {body}\n    }}\n    }};\n"
    )
    if attr == "test":
        out += (
            "    morvel::pin!(body);\n"
            "    let body: ::core::pin::Pin<&mut dyn ::core::future::Future<Output = ()>> = body;\n"
        )
    out += BLOCK_ON.format(flavor="current_thread" if attr == "test" else "multi_thread")
    return out + "}\n"


def main() -> int:
    p = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    p.add_argument("--fns", type=int, default=2000)
    p.add_argument("--stmts", type=int, default=40)
    p.add_argument("--attr", choices=["main", "test"], default="main")
    p.add_argument("--depth", type=int, default=0)
    p.add_argument("--expanded", action="store_true",
                   help="write each function as the macro's output instead")
    p.add_argument("out")
    a = p.parse_args()
    with open(a.out, "w", encoding="utf-8") as f:
        f.write("// Generated by bench/gen.py; do not edit.\n")
        f.write(PRELUDE)
        for i in range(a.fns):
            f.write(function(i, a.stmts, a.attr, a.depth, a.expanded))
    return 0


if __name__ == "__main__":
    sys.exit(main())
