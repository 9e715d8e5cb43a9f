//! Procedural macros for the `morvel` async runtime.
//!
//! Use them through the runtime, which re-exports them: `#[morvel::main]` and
//! `#[morvel::test]`. This crate is only the binding to the compiler: every
//! expansion happens in the C++ core that `build.rs` compiles in. The binding
//! hands the compiler's token streams to the core one level at a time (nested
//! groups are fetched only when the core looks inside them, and without the
//! texts of identifiers and literals when the core needs only their place)
//! and rebuilds the stream the core returns, reusing every tree the core left
//! unchanged.

extern crate proc_macro;

use proc_macro::{Delimiter, Group, Ident, Literal, Punct, Spacing, Span, TokenStream, TokenTree};
use std::fmt::Write;
use std::os::raw::c_void;
use std::panic::{catch_unwind, AssertUnwindSafe};
use std::str::FromStr;

#[repr(C)]
struct Host {
    ctx: *mut c_void,
    fetch: extern "C" fn(*mut c_void, u32, u32, *mut *const u8, *mut usize) -> i32,
}

#[repr(C)]
struct Output {
    data: *mut u8,
    size: usize,
    status: i32,
}

type AttributeEntry =
    unsafe extern "C" fn(*const u8, usize, *const u8, usize, *const Host) -> Output;
type FunctionEntry = unsafe extern "C" fn(*const u8, usize, *const Host) -> Output;

extern "C" {
    fn morvel_main(a: *const u8, an: usize, i: *const u8, n: usize, h: *const Host) -> Output;
    fn morvel_main_rt(a: *const u8, an: usize, i: *const u8, n: usize, h: *const Host) -> Output;
    fn morvel_test(a: *const u8, an: usize, i: *const u8, n: usize, h: *const Host) -> Output;
    fn morvel_test_rt(a: *const u8, an: usize, i: *const u8, n: usize, h: *const Host) -> Output;
    fn morvel_main_fail(a: *const u8, an: usize, i: *const u8, n: usize, h: *const Host) -> Output;
    fn morvel_test_fail(a: *const u8, an: usize, i: *const u8, n: usize, h: *const Host) -> Output;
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
const IN_UNSPELLED_IDENT: u8 = 6;
const IN_UNSPELLED_LITERAL: u8 = 7;

// Fetch modes, shared with src/frame.h.
const FETCH_SPELLED: u32 = 0;
const FETCH_SHAPE: u32 = 1;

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

/// The per-call table of every tree handed to the core. Span 0 is the call
/// site; the span of tree `n` is span `n + 1`. `contents[n]` records, for a
/// group `n` the core looked into, where its children start in `trees` and
/// how many there are.
struct Bridge {
    trees: Vec<TokenTree>,
    contents: Vec<Option<(u32, u32)>>,
    scratch: Vec<u8>,
}

/// A group the core spelled out whose records, so far, repeat a group it was
/// handed, child for child: the host's group `origin`, whose children are
/// `first..first + count`, `matched` of them seen.
struct Echo {
    origin: u32,
    first: u32,
    count: u32,
    matched: u32,
}

/// One open level of the stream being rebuilt.
struct Level {
    delimiter: Delimiter,
    span: Span,
    trees: Vec<TokenTree>,
    echo: Option<Echo>,
}

impl Bridge {
    fn new() -> Bridge {
        Bridge {
            trees: Vec::new(),
            contents: Vec::new(),
            scratch: Vec::new(),
        }
    }

    /// Encodes the top level of `stream`; groups go as handles, and
    /// identifiers and literals without their text unless `spelled`. This
    /// runs for every tree the core reads, in whatever profile the user
    /// builds proc macros with (unoptimized by default), so records are
    /// written through `Records` rather than one `Vec` call at a time.
    fn encode_level(&mut self, stream: TokenStream, out: &mut Vec<u8>, spelled: bool) {
        let count_at = out.len();
        out.extend_from_slice(&[0; 4]);
        let first = self.trees.len();
        let mut records = Records {
            out,
            buf: [0; 512],
            len: 0,
        };
        // One buffer for the texts of the level's identifiers and literals.
        let mut text = String::new();
        for tree in stream {
            let origin = (self.trees.len() as u32).to_le_bytes();
            match &tree {
                TokenTree::Group(g) => {
                    let delimiter = match g.delimiter() {
                        Delimiter::Parenthesis => 0,
                        Delimiter::Brace => 1,
                        Delimiter::Bracket => 2,
                        Delimiter::None => 3,
                    };
                    records.fixed(IN_GROUP, origin, delimiter);
                }
                TokenTree::Ident(_) if !spelled => records.bare(IN_UNSPELLED_IDENT, origin),
                TokenTree::Literal(_) if !spelled => records.bare(IN_UNSPELLED_LITERAL, origin),
                TokenTree::Ident(i) => {
                    text.clear();
                    let _ = write!(text, "{}", i);
                    match text.strip_prefix("r#") {
                        Some(name) => records.text(IN_RAW_IDENT, origin, name),
                        None => records.text(IN_IDENT, origin, &text),
                    }
                }
                TokenTree::Punct(p) => {
                    let tag = if p.spacing() == Spacing::Joint {
                        IN_PUNCT_JOINT
                    } else {
                        IN_PUNCT_ALONE
                    };
                    records.fixed(tag, origin, p.as_char() as u8);
                }
                TokenTree::Literal(l) => {
                    text.clear();
                    let _ = write!(text, "{}", l);
                    records.text(IN_LITERAL, origin, &text);
                }
            }
            self.trees.push(tree);
        }
        records.flush();
        let count = ((self.trees.len() - first) as u32).to_le_bytes();
        out[count_at..count_at + 4].copy_from_slice(&count);
    }

    fn span(&self, id: u32) -> Span {
        if id == 0 {
            return Span::call_site();
        }
        match self.trees.get(id as usize - 1) {
            Some(t) => t.span(),
            None => panic!("the macro core named an unknown span"),
        }
    }

    fn tree(&self, origin: u32) -> TokenTree {
        match self.trees.get(origin as usize) {
            Some(t) => t.clone(),
            None => panic!("the macro core named an unknown token"),
        }
    }

    /// Rebuilds the stream the core returned, without recursion.
    ///
    /// A group that the core rebuilt with exactly the children it was handed
    /// (the same trees with their own spans, in order) under the span of the
    /// original goes back as the compiler's own group, so its children do not
    /// cross back one by one. That is the common case of an attribute that
    /// moves a function's statements, untouched, into a new block.
    fn decode(&self, data: &[u8]) -> TokenStream {
        let mut r = Reader { data, pos: 0 };
        let mut stack: Vec<Level> = vec![Level {
            delimiter: Delimiter::None,
            span: Span::call_site(),
            trees: Vec::new(),
            echo: None,
        }];
        while r.pos < data.len() {
            let tag = r.u8();
            // Set when the record stands exactly for the host's tree `origin`;
            // then `tree` is built only if the level is not an echo.
            let mut same: Option<u32> = None;
            let mut tree: Option<TokenTree> = None;
            match tag {
                OUT_REF => {
                    let origin = r.u32();
                    let span = r.u32();
                    if span == origin.wrapping_add(1) {
                        same = Some(origin);
                    } else {
                        let mut t = self.tree(origin);
                        t.set_span(self.span(span));
                        tree = Some(t);
                    }
                }
                OUT_OPEN => {
                    let delimiter = match r.u8() {
                        0 => Delimiter::Parenthesis,
                        1 => Delimiter::Brace,
                        2 => Delimiter::Bracket,
                        _ => Delimiter::None,
                    };
                    let span_id = r.u32();
                    let echo = self.echo_of(span_id, delimiter);
                    stack.push(Level {
                        delimiter,
                        span: self.span(span_id),
                        trees: Vec::new(),
                        echo,
                    });
                    continue;
                }
                OUT_CLOSE => {
                    let level = match stack.pop() {
                        Some(level) if !stack.is_empty() => level,
                        _ => panic!("the macro core returned unbalanced groups"),
                    };
                    match level.echo {
                        Some(e) if e.matched == e.count => same = Some(e.origin),
                        echo => {
                            let mut trees = level.trees;
                            if let Some(e) = echo {
                                // Only a leading part of the original's
                                // children; nothing else was kept.
                                trees = (e.first..e.first + e.matched)
                                    .map(|o| self.tree(o))
                                    .collect();
                            }
                            let mut group =
                                Group::new(level.delimiter, trees.into_iter().collect());
                            group.set_span(level.span);
                            tree = Some(TokenTree::Group(group));
                        }
                    }
                }
                OUT_IDENT | OUT_RAW_IDENT => {
                    let span = self.span(r.u32());
                    let text = r.text();
                    let ident = if tag == OUT_RAW_IDENT {
                        Ident::new_raw(text, span)
                    } else {
                        Ident::new(text, span)
                    };
                    tree = Some(TokenTree::Ident(ident));
                }
                OUT_PUNCT_ALONE | OUT_PUNCT_JOINT => {
                    let ch = r.u8() as char;
                    let span_id = r.u32();
                    let spacing = if tag == OUT_PUNCT_JOINT {
                        Spacing::Joint
                    } else {
                        Spacing::Alone
                    };
                    // A new punct equal to the host's punct whose span it has
                    // (a `;` that ends a statement, remade) is that punct.
                    match span_id
                        .checked_sub(1)
                        .and_then(|o| self.trees.get(o as usize))
                    {
                        Some(TokenTree::Punct(p))
                            if p.as_char() == ch && p.spacing() == spacing =>
                        {
                            same = Some(span_id - 1);
                        }
                        _ => {
                            let mut punct = Punct::new(ch, spacing);
                            punct.set_span(self.span(span_id));
                            tree = Some(TokenTree::Punct(punct));
                        }
                    }
                }
                OUT_LITERAL => {
                    let span = self.span(r.u32());
                    let text = r.text();
                    let mut literal = match Literal::from_str(text) {
                        Ok(l) => l,
                        Err(_) => panic!("the macro core produced an invalid literal `{}`", text),
                    };
                    literal.set_span(span);
                    tree = Some(TokenTree::Literal(literal));
                }
                _ => panic!("the macro core returned a malformed token stream"),
            }
            let level = stack.last_mut().expect("an open level");
            if let Some(e) = &mut level.echo {
                if same.is_some() && same == Some(e.first + e.matched) && e.matched < e.count {
                    // Still the original, child for child: nothing to keep.
                    e.matched += 1;
                    continue;
                }
                // It differs: spell out the children matched so far.
                for k in 0..e.matched {
                    level.trees.push(self.tree(e.first + k));
                }
                level.echo = None;
            }
            let tree = match (tree, same) {
                (Some(t), _) => t,
                (None, Some(origin)) => self.tree(origin),
                (None, None) => unreachable!("every record yields a tree"),
            };
            level.trees.push(tree);
        }
        if stack.len() != 1 {
            panic!("the macro core returned unbalanced groups");
        }
        stack
            .pop()
            .expect("the top level")
            .trees
            .into_iter()
            .collect()
    }

    /// The start of an echo when a group opened with `span_id` and
    /// `delimiter` may repeat a host group the core looked into.
    fn echo_of(&self, span_id: u32, delimiter: Delimiter) -> Option<Echo> {
        let origin = span_id.checked_sub(1)?;
        match self.trees.get(origin as usize) {
            Some(TokenTree::Group(g)) if g.delimiter() == delimiter => {
                let (first, count) = (*self.contents.get(origin as usize)?)?;
                Some(Echo {
                    origin,
                    first,
                    count,
                    matched: 0,
                })
            }
            _ => None,
        }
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

/// Input records on their way into a buffer. Unoptimized, every `Vec` call
/// runs through layers of generic code (hundreds of instructions to append a
/// few bytes), while a write into an array costs a bounds check; so records
/// gather here and go to the buffer a few hundred bytes at a time.
struct Records<'a> {
    out: &'a mut Vec<u8>,
    buf: [u8; 512],
    len: usize,
}

impl Records<'_> {
    /// A record of a tag and an origin alone.
    fn bare(&mut self, tag: u8, origin: [u8; 4]) {
        if self.buf.len() - self.len < 5 {
            self.flush();
        }
        self.head(tag, origin);
    }

    /// A record of a tag, an origin and one byte.
    fn fixed(&mut self, tag: u8, origin: [u8; 4], last: u8) {
        if self.buf.len() - self.len < 6 {
            self.flush();
        }
        self.head(tag, origin);
        self.buf[self.len] = last;
        self.len += 1;
    }

    /// A record of a tag, an origin and a text with its length.
    fn text(&mut self, tag: u8, origin: [u8; 4], text: &str) {
        if self.buf.len() - self.len < 9 + text.len() {
            self.flush();
        }
        self.head(tag, origin);
        let size = (text.len() as u32).to_le_bytes();
        let (b, n) = (&mut self.buf, self.len);
        b[n] = size[0];
        b[n + 1] = size[1];
        b[n + 2] = size[2];
        b[n + 3] = size[3];
        self.len = n + 4;
        if text.len() <= self.buf.len() - self.len {
            self.buf[self.len..self.len + text.len()].copy_from_slice(text.as_bytes());
            self.len += text.len();
        } else {
            self.flush();
            self.out.extend_from_slice(text.as_bytes());
        }
    }

    /// The tag and origin that open every record; the caller made room.
    fn head(&mut self, tag: u8, origin: [u8; 4]) {
        let (b, n) = (&mut self.buf, self.len);
        b[n] = tag;
        b[n + 1] = origin[0];
        b[n + 2] = origin[1];
        b[n + 3] = origin[2];
        b[n + 4] = origin[3];
        self.len = n + 5;
    }

    fn flush(&mut self) {
        self.out.extend_from_slice(&self.buf[..self.len]);
        self.len = 0;
    }
}

/// Called by the core when it looks inside a group it was handed.
extern "C" fn fetch(
    ctx: *mut c_void,
    origin: u32,
    mode: u32,
    data: *mut *const u8,
    size: *mut usize,
) -> i32 {
    let result = catch_unwind(AssertUnwindSafe(|| {
        // SAFETY: `ctx` is the `Bridge` of the expansion that is running; the
        // core calls back only while that expansion's entry call is active.
        let bridge = unsafe { &mut *(ctx as *mut Bridge) };
        let spelled = match mode {
            FETCH_SPELLED => true,
            FETCH_SHAPE => false,
            _ => return false,
        };
        let stream = match bridge.trees.get(origin as usize) {
            Some(TokenTree::Group(g)) => g.stream(),
            _ => return false,
        };
        let mut out = std::mem::take(&mut bridge.scratch);
        out.clear();
        let first = bridge.trees.len() as u32;
        bridge.encode_level(stream, &mut out, spelled);
        let count = bridge.trees.len() as u32 - first;
        if bridge.contents.len() <= origin as usize {
            bridge.contents.resize(bridge.trees.len(), None);
        }
        bridge.contents[origin as usize] = Some((first, count));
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
    bridge.encode_level(args, &mut a, true);
    bridge.encode_level(item, &mut i, true);
    let host = Host {
        ctx: &mut bridge as *mut Bridge as *mut c_void,
        fetch,
    };
    // SAFETY: the buffers and the host outlive the call; the core copies what
    // it keeps and calls `fetch` only during the call.
    let output = unsafe { entry(a.as_ptr(), a.len(), i.as_ptr(), i.len(), &host) };
    finish(&bridge, output)
}

fn function_like(entry: FunctionEntry, input: TokenStream) -> TokenStream {
    let mut bridge = Bridge::new();
    let mut bytes = Vec::new();
    bridge.encode_level(input, &mut bytes, true);
    let host = Host {
        ctx: &mut bridge as *mut Bridge as *mut c_void,
        fetch,
    };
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
