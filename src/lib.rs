//! Procedural macros for the `morvel` async runtime.
//!
//! Use them through the runtime, which re-exports them: `#[morvel::main]` and
//! `#[morvel::test]`. This crate is only the binding to the compiler: every
//! expansion happens in the C++ core that `build.rs` compiles in. The binding
//! hands the compiler's token streams to the core one level at a time (nested
//! groups are fetched only when the core looks inside them) and rebuilds the
//! stream the core returns, reusing every tree the core left unchanged.

extern crate proc_macro;

use proc_macro::{Delimiter, Group, Ident, Literal, Punct, Spacing, Span, TokenStream, TokenTree};
use std::os::raw::c_void;
use std::panic::{catch_unwind, AssertUnwindSafe};
use std::str::FromStr;

#[repr(C)]
struct Host {
    ctx: *mut c_void,
    fetch: extern "C" fn(*mut c_void, u32, *mut *const u8, *mut usize) -> i32,
}

#[repr(C)]
struct Output {
    data: *mut u8,
    size: usize,
    status: i32,
}

type AttributeEntry = unsafe extern "C" fn(*const u8, usize, *const u8, usize, *const Host) -> Output;
type FunctionEntry = unsafe extern "C" fn(*const u8, usize, *const Host) -> Output;

extern "C" {
    fn morvel_main(a: *const u8, an: usize, i: *const u8, i_n: usize, h: *const Host) -> Output;
    fn morvel_main_rt(a: *const u8, an: usize, i: *const u8, i_n: usize, h: *const Host) -> Output;
    fn morvel_test(a: *const u8, an: usize, i: *const u8, i_n: usize, h: *const Host) -> Output;
    fn morvel_test_rt(a: *const u8, an: usize, i: *const u8, i_n: usize, h: *const Host) -> Output;
    fn morvel_main_fail(a: *const u8, an: usize, i: *const u8, i_n: usize, h: *const Host) -> Output;
    fn morvel_test_fail(a: *const u8, an: usize, i: *const u8, i_n: usize, h: *const Host) -> Output;
    fn morvel_select_priv_declare_output_enum(i: *const u8, n: usize, h: *const Host) -> Output;
    fn morvel_select_priv_clean_pattern(i: *const u8, n: usize, h: *const Host) -> Output;
    fn morvel_free(data: *mut u8);
}

// Record tags, shared with src/tokens/codec.h.
const IN_GROUP: u8 = 0;
const IN_IDENT: u8 = 1;
const IN_RAW_IDENT: u8 = 2;
const IN_PUNCT_ALONE: u8 = 3;
const IN_PUNCT_JOINT: u8 = 4;
const IN_LITERAL: u8 = 5;

const OUT_REF: u8 = 0;
const OUT_OPEN: u8 = 1;
const OUT_CLOSE: u8 = 2;
const OUT_IDENT: u8 = 3;
const OUT_RAW_IDENT: u8 = 4;
const OUT_PUNCT_ALONE: u8 = 5;
const OUT_PUNCT_JOINT: u8 = 6;
const OUT_LITERAL: u8 = 7;

const STATUS_TOKENS: i32 = 0;
const STATUS_PANIC: i32 = 1;

/// The per-call tables: every tree handed to the core, and every span it may
/// name. Span 0 is the call site; the span of tree `n` is entry `n + 1`.
struct Bridge {
    trees: Vec<TokenTree>,
    spans: Vec<Span>,
    scratch: Vec<u8>,
}

impl Bridge {
    fn new() -> Bridge {
        Bridge { trees: Vec::new(), spans: vec![Span::call_site()], scratch: Vec::new() }
    }

    /// Encodes the top level of `stream`; groups go as handles.
    fn encode_level(&mut self, stream: TokenStream, out: &mut Vec<u8>) {
        let count_at = out.len();
        out.extend_from_slice(&[0; 4]);
        let mut count: u32 = 0;
        for tree in stream {
            count += 1;
            let origin = self.trees.len() as u32;
            self.spans.push(tree.span());
            match &tree {
                TokenTree::Group(g) => {
                    out.push(IN_GROUP);
                    put_u32(out, origin);
                    out.push(match g.delimiter() {
                        Delimiter::Parenthesis => 0,
                        Delimiter::Brace => 1,
                        Delimiter::Bracket => 2,
                        Delimiter::None => 3,
                    });
                }
                TokenTree::Ident(i) => {
                    let text = i.to_string();
                    match text.strip_prefix("r#") {
                        Some(name) => {
                            out.push(IN_RAW_IDENT);
                            put_u32(out, origin);
                            put_bytes(out, name.as_bytes());
                        }
                        None => {
                            out.push(IN_IDENT);
                            put_u32(out, origin);
                            put_bytes(out, text.as_bytes());
                        }
                    }
                }
                TokenTree::Punct(p) => {
                    out.push(if p.spacing() == Spacing::Joint { IN_PUNCT_JOINT } else { IN_PUNCT_ALONE });
                    put_u32(out, origin);
                    out.push(p.as_char() as u8);
                }
                TokenTree::Literal(l) => {
                    out.push(IN_LITERAL);
                    put_u32(out, origin);
                    put_bytes(out, l.to_string().as_bytes());
                }
            }
            self.trees.push(tree);
        }
        out[count_at..count_at + 4].copy_from_slice(&count.to_le_bytes());
    }

    fn span(&self, id: u32) -> Span {
        match self.spans.get(id as usize) {
            Some(s) => *s,
            None => panic!("the macro core named an unknown span"),
        }
    }

    /// Rebuilds the stream the core returned, without recursion.
    fn decode(&self, data: &[u8]) -> TokenStream {
        let mut r = Reader { data, pos: 0 };
        let mut stack: Vec<(Delimiter, Span, Vec<TokenTree>)> =
            vec![(Delimiter::None, Span::call_site(), Vec::new())];
        while r.pos < data.len() {
            let tag = r.u8();
            let tree = match tag {
                OUT_REF => {
                    let origin = r.u32();
                    let span = r.u32();
                    let mut tree = match self.trees.get(origin as usize) {
                        Some(t) => t.clone(),
                        None => panic!("the macro core named an unknown token"),
                    };
                    if span != origin + 1 {
                        tree.set_span(self.span(span));
                    }
                    tree
                }
                OUT_OPEN => {
                    let delimiter = match r.u8() {
                        0 => Delimiter::Parenthesis,
                        1 => Delimiter::Brace,
                        2 => Delimiter::Bracket,
                        _ => Delimiter::None,
                    };
                    let span = self.span(r.u32());
                    stack.push((delimiter, span, Vec::new()));
                    continue;
                }
                OUT_CLOSE => {
                    let (delimiter, span, trees) = match stack.pop() {
                        Some(level) if !stack.is_empty() => level,
                        _ => panic!("the macro core returned unbalanced groups"),
                    };
                    let mut group = Group::new(delimiter, trees.into_iter().collect());
                    group.set_span(span);
                    TokenTree::Group(group)
                }
                OUT_IDENT | OUT_RAW_IDENT => {
                    let span = self.span(r.u32());
                    let text = r.text();
                    let ident = if tag == OUT_RAW_IDENT { Ident::new_raw(text, span) } else { Ident::new(text, span) };
                    TokenTree::Ident(ident)
                }
                OUT_PUNCT_ALONE | OUT_PUNCT_JOINT => {
                    let ch = r.u8() as char;
                    let span = self.span(r.u32());
                    let spacing = if tag == OUT_PUNCT_JOINT { Spacing::Joint } else { Spacing::Alone };
                    let mut punct = Punct::new(ch, spacing);
                    punct.set_span(span);
                    TokenTree::Punct(punct)
                }
                OUT_LITERAL => {
                    let span = self.span(r.u32());
                    let text = r.text();
                    let mut literal = match Literal::from_str(text) {
                        Ok(l) => l,
                        Err(_) => panic!("the macro core produced an invalid literal `{}`", text),
                    };
                    literal.set_span(span);
                    TokenTree::Literal(literal)
                }
                _ => panic!("the macro core returned a malformed token stream"),
            };
            stack.last_mut().expect("an open level").2.push(tree);
        }
        if stack.len() != 1 {
            panic!("the macro core returned unbalanced groups");
        }
        stack.pop().expect("the top level").2.into_iter().collect()
    }
}

struct Reader<'a> {
    data: &'a [u8],
    pos: usize,
}

impl<'a> Reader<'a> {
    fn take(&mut self, n: usize) -> &'a [u8] {
        if self.data.len() - self.pos < n {
            panic!("the macro core returned a truncated token stream");
        }
        let bytes = &self.data[self.pos..self.pos + n];
        self.pos += n;
        bytes
    }
    fn u8(&mut self) -> u8 {
        self.take(1)[0]
    }
    fn u32(&mut self) -> u32 {
        let b = self.take(4);
        u32::from_le_bytes([b[0], b[1], b[2], b[3]])
    }
    fn text(&mut self) -> &'a str {
        let n = self.u32() as usize;
        match std::str::from_utf8(self.take(n)) {
            Ok(s) => s,
            Err(_) => panic!("the macro core returned text that is not UTF-8"),
        }
    }
}

fn put_u32(out: &mut Vec<u8>, v: u32) {
    out.extend_from_slice(&v.to_le_bytes());
}

fn put_bytes(out: &mut Vec<u8>, bytes: &[u8]) {
    put_u32(out, bytes.len() as u32);
    out.extend_from_slice(bytes);
}

/// Called by the core when it looks inside a group it was handed.
extern "C" fn fetch(ctx: *mut c_void, origin: u32, data: *mut *const u8, size: *mut usize) -> i32 {
    let result = catch_unwind(AssertUnwindSafe(|| {
        // SAFETY: `ctx` is the `Bridge` of the expansion that is running; the
        // core calls back only while that expansion's entry call is active.
        let bridge = unsafe { &mut *(ctx as *mut Bridge) };
        let stream = match bridge.trees.get(origin as usize) {
            Some(TokenTree::Group(g)) => g.stream(),
            _ => return false,
        };
        let mut out = std::mem::take(&mut bridge.scratch);
        out.clear();
        bridge.encode_level(stream, &mut out);
        bridge.scratch = out;
        // SAFETY: both pointers are valid out-parameters supplied by the core.
        unsafe {
            *data = bridge.scratch.as_ptr();
            *size = bridge.scratch.len();
        }
        true
    }));
    match result {
        Ok(true) => 0,
        _ => 1,
    }
}

/// Turns the core's answer into the expansion, or raises its panic here so
/// that the compiler reports it as the failure of this invocation.
fn finish(bridge: &Bridge, output: Output) -> TokenStream {
    if output.data.is_null() {
        panic!("the macro core ran out of memory");
    }
    // SAFETY: the core returned a buffer of `size` bytes that we own until
    // `morvel_free`.
    let bytes = unsafe { std::slice::from_raw_parts(output.data, output.size) }.to_vec();
    // SAFETY: the buffer came from the core and is released exactly once.
    unsafe { morvel_free(output.data) };
    match output.status {
        STATUS_TOKENS => bridge.decode(&bytes),
        STATUS_PANIC => panic!("{}", String::from_utf8_lossy(&bytes)),
        _ => panic!("the macro core ran out of memory"),
    }
}

fn attribute(entry: AttributeEntry, args: TokenStream, item: TokenStream) -> TokenStream {
    let mut bridge = Bridge::new();
    let mut a = Vec::new();
    let mut i = Vec::new();
    bridge.encode_level(args, &mut a);
    bridge.encode_level(item, &mut i);
    let host = Host { ctx: &mut bridge as *mut Bridge as *mut c_void, fetch };
    // SAFETY: the buffers and the host outlive the call; the core copies what
    // it keeps and calls `fetch` only during the call.
    let output = unsafe { entry(a.as_ptr(), a.len(), i.as_ptr(), i.len(), &host) };
    finish(&bridge, output)
}

fn function_like(entry: FunctionEntry, input: TokenStream) -> TokenStream {
    let mut bridge = Bridge::new();
    let mut bytes = Vec::new();
    bridge.encode_level(input, &mut bytes);
    let host = Host { ctx: &mut bridge as *mut Bridge as *mut c_void, fetch };
    // SAFETY: as in `attribute`.
    let output = unsafe { entry(bytes.as_ptr(), bytes.len(), &host) };
    finish(&bridge, output)
}

/// Marks the `async fn` that starts the program.
///
/// The function becomes an ordinary synchronous function with the same
/// attributes, visibility and signature. Its body runs inside a runtime built
/// with `morvel::runtime::Builder`, which blocks until the body completes.
///
/// # Arguments
///
/// - `flavor = "multi_thread"` (the default) or `flavor = "current_thread"`.
/// - `worker_threads = N`: the number of worker threads (multi-thread only).
/// - `start_paused = true`: start with the clock paused (current-thread only).
/// - `unhandled_panic = "ignore"` or `"shutdown_runtime"`: what a panicking
///   task does to the runtime (current-thread only).
/// - `crate = "path"`: the path of the runtime when it is imported under
///   another name.
///
/// # Example
///
/// ```ignore
/// #[morvel::main(worker_threads = 2)]
/// async fn main() {
///     println!("hello from the runtime");
/// }
/// ```
#[proc_macro_attribute]
pub fn main(args: TokenStream, item: TokenStream) -> TokenStream {
    attribute(morvel_main, args, item)
}

/// `#[morvel::main]` for a runtime built without the multi-thread scheduler.
///
/// Takes the same arguments as `main`, but the multi-thread flavor is not
/// available, so `flavor = "current_thread"` must be written.
///
/// # Example
///
/// ```ignore
/// #[morvel::main(flavor = "current_thread")]
/// async fn main() {
///     println!("hello from a single-threaded runtime");
/// }
/// ```
#[proc_macro_attribute]
pub fn main_rt(args: TokenStream, item: TokenStream) -> TokenStream {
    attribute(morvel_main_rt, args, item)
}

/// Marks an `async fn` as a test that runs on its own runtime.
///
/// The function becomes a `#[test]` function whose body runs inside a runtime
/// built with `morvel::runtime::Builder`. The runtime is single-threaded
/// unless `flavor = "multi_thread"` is given.
///
/// # Arguments
///
/// - `flavor = "current_thread"` (the default) or `flavor = "multi_thread"`.
/// - `worker_threads = N`: the number of worker threads (multi-thread only).
/// - `start_paused = true`: start with the clock paused (current-thread only).
/// - `unhandled_panic = "ignore"` or `"shutdown_runtime"` (current-thread
///   only).
/// - `crate = "path"`: the path of the runtime when it is imported under
///   another name.
///
/// # Example
///
/// ```ignore
/// #[morvel::test]
/// async fn adds() {
///     assert_eq!(2 + 2, 4);
/// }
/// ```
#[proc_macro_attribute]
pub fn test(args: TokenStream, item: TokenStream) -> TokenStream {
    attribute(morvel_test, args, item)
}

/// `#[morvel::test]` for a runtime built without the multi-thread scheduler.
///
/// Takes the same arguments as `test`; `flavor = "multi_thread"` is refused.
///
/// # Example
///
/// ```ignore
/// #[morvel::test]
/// async fn adds() {
///     assert_eq!(2 + 2, 4);
/// }
/// ```
#[proc_macro_attribute]
pub fn test_rt(args: TokenStream, item: TokenStream) -> TokenStream {
    attribute(morvel_test_rt, args, item)
}

/// Stands in for `#[morvel::main]` when the runtime was built without a
/// scheduler: every use reports that the `rt` or `rt-multi-thread` feature is
/// needed.
///
/// # Example
///
/// ```ignore
/// // With morvel's `rt` and `rt-multi-thread` features both off:
/// #[morvel::main] // error: The #[morvel::main] macro requires rt or rt-multi-thread.
/// async fn main() {}
/// ```
#[proc_macro_attribute]
pub fn main_fail(args: TokenStream, item: TokenStream) -> TokenStream {
    attribute(morvel_main_fail, args, item)
}

/// Stands in for `#[morvel::test]` when the runtime was built without a
/// scheduler: every use reports that the `rt` or `rt-multi-thread` feature is
/// needed.
///
/// # Example
///
/// ```ignore
/// // With morvel's `rt` and `rt-multi-thread` features both off:
/// #[morvel::test] // error: The #[morvel::test] macro requires rt or rt-multi-thread.
/// async fn works() {}
/// ```
#[proc_macro_attribute]
pub fn test_fail(args: TokenStream, item: TokenStream) -> TokenStream {
    attribute(morvel_test_fail, args, item)
}

/// Implementation detail of `morvel::select!`: declares `enum Out` with one
/// variant per branch (plus `Disabled`) and `type Mask`, the smallest
/// unsigned integer with a bit per branch, for as many branches as its first
/// group holds token trees (at most 64).
///
/// # Example
///
/// ```ignore
/// mod branches {
///     select_priv_declare_output_enum!((_ _ _));
/// }
/// // declares: pub(super) enum Out<_0, _1, _2> { _0(_0), _1(_1), _2(_2), Disabled, }
/// //           pub(super) type Mask = u8;
/// ```
#[doc(hidden)]
#[proc_macro]
pub fn select_priv_declare_output_enum(input: TokenStream) -> TokenStream {
    function_like(morvel_select_priv_declare_output_enum, input)
}

/// Implementation detail of `morvel::select!`: returns the pattern it is given
/// without `ref` and `mut` binding markers, or its input unchanged when that
/// is not one pattern.
///
/// # Example
///
/// ```ignore
/// select_priv_clean_pattern!(Some(ref mut v)) // expands to: Some(v)
/// ```
#[doc(hidden)]
#[proc_macro]
pub fn select_priv_clean_pattern(input: TokenStream) -> TokenStream {
    function_like(morvel_select_priv_clean_pattern, input)
}
