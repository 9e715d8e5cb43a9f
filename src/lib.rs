//! Procedural macros for the `morvel` async runtime.
//!
//! Use them through the runtime, which re-exports them: `#[morvel::main]` and
//! `#[morvel::test]`, each one of three macros here, chosen by the runtime's
//! features:
//!
//! | The runtime's features | `morvel::main` | `morvel::test` |
//! |---|---|---|
//! | `rt-multi-thread` | [`main`] | [`test`] |
//! | `rt` only | [`main_rt`]: no multi-thread flavor | [`test_rt`]: no multi-thread flavor |
//! | neither | [`main_fail`]: always an error | [`test_fail`]: always an error |
//!
//! Two hidden helpers serve the runtime's `select!` whatever its features.
//!
//! This crate is only the binding to the compiler: every
//! expansion happens in the C++ core that `build.rs` compiles in. The binding
//! hands the compiler's token streams to the core one level at a time (nested
//! groups are fetched only when the core looks inside them, and without the
//! texts of identifiers and literals when the core needs only their place)
//! and rebuilds the stream the core returns, reusing every tree the core left
//! unchanged.

use proc_macro::{Delimiter, Group, Ident, Literal, Punct, Spacing, Span, TokenStream, TokenTree};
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

/// One open level of the stream being rebuilt: its trees so far are the
/// ones from `start` on in the one array that `decode` fills.
struct Level {
    delimiter: Delimiter,
    span: Span,
    start: usize,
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
        for tree in stream {
            let o = (self.trees.len() as u32).to_le_bytes();
            match &tree {
                TokenTree::Group(g) => {
                    let delimiter = match g.delimiter() {
                        Delimiter::Parenthesis => 0,
                        Delimiter::Brace => 1,
                        Delimiter::Bracket => 2,
                        Delimiter::None => 3,
                    };
                    records.put(&[IN_GROUP, o[0], o[1], o[2], o[3], delimiter]);
                }
                TokenTree::Ident(_) if !spelled => {
                    records.put(&[IN_UNSPELLED_IDENT, o[0], o[1], o[2], o[3]]);
                }
                TokenTree::Literal(_) if !spelled => {
                    records.put(&[IN_UNSPELLED_LITERAL, o[0], o[1], o[2], o[3]]);
                }
                TokenTree::Ident(i) => {
                    // `format!` rather than `to_string`: 9 M fewer rustc
                    // instructions to compile this crate.
                    let text = format!("{}", i);
                    match text.as_bytes() {
                        [b'r', b'#', name @ ..] => records.text(IN_RAW_IDENT, o, name),
                        name => records.text(IN_IDENT, o, name),
                    }
                }
                TokenTree::Punct(p) => {
                    let tag = if p.spacing() == Spacing::Joint {
                        IN_PUNCT_JOINT
                    } else {
                        IN_PUNCT_ALONE
                    };
                    records.put(&[tag, o[0], o[1], o[2], o[3], p.as_char() as u8]);
                }
                TokenTree::Literal(l) => records.text(IN_LITERAL, o, format!("{}", l).as_bytes()),
            }
            self.trees.push(tree);
        }
        records.flush();
        let count = ((self.trees.len() - first) as u32).to_le_bytes();
        out[count_at..count_at + 4].copy_from_slice(&count);
    }

    /// Encodes the contents of the host's group `origin` into `scratch`.
    fn fetch(&mut self, origin: u32, spelled: bool) -> bool {
        let stream = match self.trees.get(origin as usize) {
            Some(TokenTree::Group(g)) => g.stream(),
            _ => return false,
        };
        let mut out = std::mem::take(&mut self.scratch);
        out.clear();
        let first = self.trees.len() as u32;
        self.encode_level(stream, &mut out, spelled);
        let count = self.trees.len() as u32 - first;
        // Pushes rather than `resize`, whose fill code is 9 M rustc
        // instructions more to compile.
        while self.contents.len() <= origin as usize {
            self.contents.push(None);
        }
        self.contents[origin as usize] = Some((first, count));
        self.scratch = out;
        true
    }

    /// The host tree whose span the span handle `id` stands for: handle 0 is
    /// the call site's span, handle k + 1 the span of the host's tree k.
    fn spanned(&self, id: u32) -> Option<&TokenTree> {
        match id {
            0 => None,
            _ => self.trees.get(id as usize - 1),
        }
    }

    fn span(&self, id: u32) -> Span {
        match self.spanned(id) {
            Some(t) => t.span(),
            None if id == 0 => Span::call_site(),
            None => panic!("the macro core named an unknown span"),
        }
    }

    fn tree(&self, origin: u32) -> TokenTree {
        match self.trees.get(origin as usize) {
            Some(t) => t.clone(),
            None => panic!("the macro core named an unknown token"),
        }
    }

    /// Rebuilds the stream the core returned, without recursion: the trees
    /// of every open level are in `trees`, each level's after its parent's.
    ///
    /// A group that the core rebuilt with exactly the children it was handed
    /// (the same trees with their own spans, in order) under the span of the
    /// original goes back as the compiler's own group, so its children do not
    /// cross back one by one. That is the common case of an attribute that
    /// moves a function's statements, untouched, into a new block.
    fn decode(&self, data: &[u8]) -> TokenStream {
        let mut r = Reader { data, pos: 0 };
        let mut trees: Vec<TokenTree> = Vec::new();
        let mut parents: Vec<Level> = Vec::new();
        let mut level = Level {
            delimiter: Delimiter::None,
            span: Span::call_site(),
            start: 0,
            echo: None,
        };
        while r.pos < data.len() {
            let tag = r.u8();
            match tag {
                OUT_REF => {
                    let origin = r.u32();
                    let span = r.u32();
                    if span == origin.wrapping_add(1) {
                        self.keep(&mut level, &mut trees, origin);
                    } else {
                        let mut tree = self.tree(origin);
                        tree.set_span(self.span(span));
                        self.push(&mut level, &mut trees, tree);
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
                    let open = Level {
                        delimiter,
                        span: self.span(span_id),
                        start: trees.len(),
                        echo: self.echo_of(span_id, delimiter),
                    };
                    parents.push(std::mem::replace(&mut level, open));
                }
                OUT_CLOSE => {
                    let closed = match parents.pop() {
                        Some(parent) => std::mem::replace(&mut level, parent),
                        None => panic!("the macro core returned unbalanced groups"),
                    };
                    match closed.echo {
                        Some(e) if e.matched == e.count => {
                            self.keep(&mut level, &mut trees, e.origin);
                        }
                        echo => {
                            if let Some(e) = echo {
                                // Only a leading part of the original's
                                // children; nothing else was kept.
                                self.spell(&e, &mut trees);
                            }
                            // `split_off`, so that both streams are built
                            // from the one kind of iterator: `drain` here
                            // costs 36 M rustc instructions more to compile.
                            let children = trees.split_off(closed.start);
                            let mut group =
                                Group::new(closed.delimiter, children.into_iter().collect());
                            group.set_span(closed.span);
                            self.push(&mut level, &mut trees, TokenTree::Group(group));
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
                    self.push(&mut level, &mut trees, TokenTree::Ident(ident));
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
                    match self.spanned(span_id) {
                        Some(TokenTree::Punct(p))
                            if p.as_char() == ch && p.spacing() == spacing =>
                        {
                            self.keep(&mut level, &mut trees, span_id - 1);
                        }
                        _ => {
                            let mut punct = Punct::new(ch, spacing);
                            punct.set_span(self.span(span_id));
                            self.push(&mut level, &mut trees, TokenTree::Punct(punct));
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
                    self.push(&mut level, &mut trees, TokenTree::Literal(literal));
                }
                _ => panic!("the macro core returned a malformed token stream"),
            }
        }
        if !parents.is_empty() {
            panic!("the macro core returned unbalanced groups");
        }
        trees.into_iter().collect()
    }

    /// Adds the host's tree `origin`, unchanged, to `level`: while the level
    /// repeats the original's children in order, only as one more matched.
    fn keep(&self, level: &mut Level, trees: &mut Vec<TokenTree>, origin: u32) {
        if let Some(e) = &mut level.echo {
            if origin == e.first + e.matched && e.matched < e.count {
                e.matched += 1;
                return;
            }
        }
        self.push(level, trees, self.tree(origin));
    }

    /// Adds a tree to `level`; a level that was an echo so far stops being
    /// one, and the children it matched are spelled out first.
    fn push(&self, level: &mut Level, trees: &mut Vec<TokenTree>, tree: TokenTree) {
        if let Some(e) = level.echo.take() {
            self.spell(&e, trees);
        }
        trees.push(tree);
    }

    /// Puts the children of an echo matched so far into `trees`.
    fn spell(&self, e: &Echo, trees: &mut Vec<TokenTree>) {
        for k in 0..e.matched {
            trees.push(self.tree(e.first + k));
        }
    }

    /// The start of an echo when a group opened with `span_id` and
    /// `delimiter` may repeat a host group the core looked into.
    fn echo_of(&self, span_id: u32, delimiter: Delimiter) -> Option<Echo> {
        let host = self.spanned(span_id)?;
        let origin = span_id - 1;
        match (host, self.contents.get(origin as usize)) {
            (TokenTree::Group(g), Some(&Some((first, count)))) if g.delimiter() == delimiter => {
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
/// few bytes), while a copy into an array costs a bounds check; so records
/// gather here and go to the buffer a few hundred bytes at a time.
struct Records<'a> {
    out: &'a mut Vec<u8>,
    buf: [u8; 512],
    len: usize,
}

impl Records<'_> {
    fn put(&mut self, bytes: &[u8]) {
        if self.buf.len() - self.len < bytes.len() {
            self.flush();
            if bytes.len() > self.buf.len() {
                self.out.extend_from_slice(bytes);
                return;
            }
        }
        self.buf[self.len..self.len + bytes.len()].copy_from_slice(bytes);
        self.len += bytes.len();
    }

    /// A record of a tag, an origin and a text with its length.
    fn text(&mut self, tag: u8, o: [u8; 4], text: &[u8]) {
        let n = (text.len() as u32).to_le_bytes();
        self.put(&[tag, o[0], o[1], o[2], o[3], n[0], n[1], n[2], n[3]]);
        self.put(text);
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
    // SAFETY: `ctx` is the `Bridge` of the expansion that is running; the
    // core calls back only while that expansion's entry call is active.
    let bridge = unsafe { &mut *(ctx as *mut Bridge) };
    let spelled = match mode {
        FETCH_SPELLED => true,
        FETCH_SHAPE => false,
        _ => return 1,
    };
    match catch_unwind(AssertUnwindSafe(|| bridge.fetch(origin, spelled))) {
        Ok(true) => {
            // SAFETY: both pointers are valid out-parameters supplied by the core.
            unsafe {
                *data = bridge.scratch.as_ptr();
                *size = bridge.scratch.len();
            }
            0
        }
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

/// Marks the `async fn` that starts the program: `#[morvel::main]`.
///
/// The runtime re-exports this macro as `morvel::main` when its
/// `rt-multi-thread` feature is on; with `rt` alone it re-exports
/// [`main_rt`] under that name, and with neither [`main_fail`].
///
/// # What it generates
///
/// The function keeps its attributes, visibility and signature but loses
/// `async`; its statements move into an `async` block, and the new body
/// builds a runtime with `morvel::runtime::Builder` and blocks on that block.
///
/// ```
/// #[morvel::main(worker_threads = 2)]
/// async fn main() {
///     println!("hello from the runtime");
/// }
/// ```
///
/// becomes
///
/// ```
/// fn main() {
///     let body = async {
///         if false {
///             return ::core::option::Option::<()>::None.unwrap();
///         }
///         {
///             println!("hello from the runtime");
///         }
///     };
///     #[allow(
///         clippy::expect_used,
///         clippy::diverging_sub_expression,
///         clippy::needless_return,
///         clippy::missing_panics_doc,
///         clippy::unwrap_in_result
///     )]
///     {
///         return morvel::runtime::Builder::new_multi_thread()
///             .worker_threads(2usize)
///             .enable_all()
///             .build()
///             .expect("Failed building the Runtime")
///             .block_on(body);
///     }
/// }
/// ```
///
/// The `return` that never runs gives the block the declared output (here
/// `()`) before the body is checked, so a `return` or a last expression of
/// another type is reported where it is written, as in an `async fn`; it is
/// left out where the output cannot be named in the body (`!`, or a type with
/// `impl` in it). A body that is one expression comes without its own braces
/// after it. The block, `async` included, carries the location of the
/// function's braces, so the compiler names the captured parameters in its
/// borrow errors. The builder's own tokens carry the location of the body's
/// last statement, so what the compiler finds wrong with the rest of the
/// generated code is reported there. `main` may return what `block_on`
/// returns, a `Result` for instance.
///
/// # Arguments
///
/// Comma-separated `key = literal` pairs, each key at most once, keys in any
/// case (`FLAVOR` is `flavor`):
///
/// | Argument | Values | Default |
/// |---|---|---|
/// | `flavor` | `"multi_thread"` or `"current_thread"` | `"multi_thread"` |
/// | `worker_threads` | an integer from 1 (multi-thread only) | the runtime's choice: no `.worker_threads` call |
/// | `start_paused` | `true` or `false` (current-thread only) | not set: no `.start_paused` call |
/// | `unhandled_panic` | `"ignore"` or `"shutdown_runtime"` (current-thread only) | not set: no `.unhandled_panic` call |
/// | `crate` | the runtime's path, as a string: `"::my_runtime"` | `morvel` |
///
/// The builder calls come in the order of the table, whatever the order of
/// the arguments; `unhandled_panic = "ignore"` becomes
/// `.unhandled_panic(morvel::runtime::UnhandledPanic::Ignore)`.
///
/// # Errors
///
/// Each use reports at most one error, the first one found, at the tokens it
/// is about; the function is then still generated, on a current-thread runtime
/// named `morvel` whatever the arguments said, so the rest of the crate keeps
/// type-checking. `#[morvel::main(flavor = "current_thread", worker_threads = 2)]`,
/// for one:
///
/// ```compile_fail
/// #[morvel::main(flavor = "current_thread", worker_threads = 2)]
/// async fn main() {}
/// ```
///
/// The messages, by what is written:
///
/// | Written | Error |
/// |---|---|
/// | a function without `async` | `` the `async` keyword is missing from the function declaration `` |
/// | a function named `main` with parameters | `` the main function cannot accept arguments `` |
/// | `flavor = 1` | `` Failed to parse value of `flavor` as string. `` |
/// | `flavor = "nope"` | `` No such runtime flavor `nope`. The runtime flavors are `current_thread` and `multi_thread`. `` |
/// | `flavor = "single_thread"` | `` The single threaded runtime flavor is called `current_thread`. `` |
/// | `flavor = "basic_scheduler"` | `` The `basic_scheduler` runtime flavor has been renamed to `current_thread`. `` |
/// | `flavor = "threaded_scheduler"` | `` The `threaded_scheduler` runtime flavor has been renamed to `multi_thread`. `` |
/// | `worker_threads = 0` | `` `worker_threads` may not be 0. `` |
/// | `worker_threads = "4"` | `` Failed to parse value of `worker_threads` as integer. `` |
/// | `worker_threads = 18446744073709551616` | `` Failed to parse value of `worker_threads` as integer: number too large to fit in target type `` |
/// | `worker_threads` on the current-thread flavor | `` The `worker_threads` option requires the `multi_thread` runtime flavor. Use `#[morvel::main(flavor = "multi_thread")]` `` |
/// | `start_paused = "true"` | `` Failed to parse value of `start_paused` as bool. `` |
/// | `start_paused` on the multi-thread flavor | `` The `start_paused` option requires the `current_thread` runtime flavor. Use `#[morvel::main(flavor = "current_thread")]` `` |
/// | `unhandled_panic = "Ignore"` | `` No such unhandled panic behavior `Ignore`. The unhandled panic behaviors are `ignore` and `shutdown_runtime`. `` |
/// | `unhandled_panic` on the multi-thread flavor | `` The `unhandled_panic` option requires the `current_thread` runtime flavor. Use `#[morvel::main(flavor = "current_thread")]` `` |
/// | `crate = "not a path!"` | `` Failed to parse value of `crate` as path: "not a path!" `` |
/// | `crate = 1` | `` Failed to parse value of `crate` as path. `` |
/// | a key given twice (`flavor`, say) | `` `flavor` set multiple times. `` |
/// | a value that is not a literal: `flavor = current_thread` | `` Must be a literal `` |
/// | `core_threads = 4` | `` Attribute `core_threads` is renamed to `worker_threads` `` |
/// | `foo = 1` | `` Unknown attribute foo is specified; expected one of: `flavor`, `worker_threads`, `start_paused`, `crate`, `unhandled_panic` `` |
/// | `foo` | `` Unknown attribute foo is specified; expected one of: `flavor`, `worker_threads`, `start_paused`, `crate`, `unhandled_panic`. `` |
/// | `multi_thread` or `threaded_scheduler` alone | `` Set the runtime flavor with #[morvel::main(flavor = "multi_thread")]. `` |
/// | `current_thread`, `basic_scheduler` or `single_threaded` alone | `` Set the runtime flavor with #[morvel::main(flavor = "current_thread")]. `` |
/// | `worker_threads` (or another key) alone | `` The `worker_threads` attribute requires an argument. `` |
/// | `flavor("current_thread")` | `` Unknown attribute inside the macro `` |
/// | `a::flavor = "current_thread"` or `a::b` | `` Must have specified ident `` |
///
/// Input that is not one function comes back unchanged, followed by the
/// parser's error; an argument list that does not parse gives the parser's
/// error.
// The second example above is what the first expands to: its `fn main` is
// the point.
#[allow(clippy::needless_doctest_main)]
#[proc_macro_attribute]
pub fn main(args: TokenStream, item: TokenStream) -> TokenStream {
    attribute(morvel_main, args, item)
}

/// [`main`] for a runtime built without the multi-thread scheduler: what
/// `morvel::main` is when the runtime's `rt` feature is on and
/// `rt-multi-thread` is off.
///
/// It generates the same code and takes the same arguments, with the same
/// defaults and errors, but refuses the multi-thread flavor, so
/// `flavor = "current_thread"` must be written:
///
/// ```
/// # // The runtime with `rt` only, as this macro serves it.
/// # mod morvel {
/// #     pub use ::morvel::runtime;
/// #     pub use morvel_macros::main_rt as main;
/// # }
/// #[morvel::main(flavor = "current_thread")]
/// async fn main() {
///     println!("hello from a single-threaded runtime");
/// }
/// ```
///
/// # Errors
///
/// Those of [`main`], and two of its own, at the whole attribute:
///
/// | Written | Error |
/// |---|---|
/// | no `flavor` | `` The default runtime flavor is `multi_thread`, but the `rt-multi-thread` feature is disabled. `` |
/// | `flavor = "multi_thread"` | `` The runtime flavor `multi_thread` requires the `rt-multi-thread` feature. `` |
///
/// ```compile_fail
/// # mod morvel {
/// #     pub use ::morvel::runtime;
/// #     pub use morvel_macros::main_rt as main;
/// # }
/// #[morvel::main] // error: the default flavor is the multi-thread one
/// async fn main() {}
/// ```
#[proc_macro_attribute]
pub fn main_rt(args: TokenStream, item: TokenStream) -> TokenStream {
    attribute(morvel_main_rt, args, item)
}

/// Marks an `async fn` as a test that runs on a runtime of its own:
/// `#[morvel::test]`.
///
/// The runtime re-exports this macro as `morvel::test` when its
/// `rt-multi-thread` feature is on; with `rt` alone it re-exports
/// [`test_rt`] under that name, and with neither [`test_fail`].
///
/// # What it generates
///
/// As [`main`] does, with three differences: the runtime is single-threaded
/// unless `flavor = "multi_thread"` is given; the function gets the built-in
/// test attribute, after its own attributes (so `#[should_panic]` and
/// `#[ignore]` work as usual); and the body is pinned and given its output
/// type, so a test may return a `Result`.
///
/// ```
/// #[morvel::test]
/// async fn adds() {
///     assert_eq!(2 + 2, 4);
/// }
/// ```
///
/// becomes
///
/// ```
/// #[::core::prelude::v1::test]
/// fn adds() {
///     let body = async {
///         if false {
///             return ::core::option::Option::<()>::None.unwrap();
///         }
///         {
///             assert_eq!(2 + 2, 4);
///         }
///     };
///     morvel::pin!(body);
///     let body: ::core::pin::Pin<&mut dyn ::core::future::Future<Output = ()>> = body;
///     #[allow(
///         clippy::expect_used,
///         clippy::diverging_sub_expression,
///         clippy::needless_return,
///         clippy::missing_panics_doc,
///         clippy::unwrap_in_result
///     )]
///     {
///         return morvel::runtime::Builder::new_current_thread()
///             .enable_all()
///             .build()
///             .expect("Failed building the Runtime")
///             .block_on(body);
///     }
/// }
/// ```
///
/// # Arguments
///
/// Those of [`main`], with the current-thread flavor as the default:
///
/// | Argument | Values | Default |
/// |---|---|---|
/// | `flavor` | `"current_thread"` or `"multi_thread"` | `"current_thread"` |
/// | `worker_threads` | an integer from 1 (multi-thread only) | the runtime's choice: no `.worker_threads` call |
/// | `start_paused` | `true` or `false` (current-thread only) | not set: no `.start_paused` call |
/// | `unhandled_panic` | `"ignore"` or `"shutdown_runtime"` (current-thread only) | not set: no `.unhandled_panic` call |
/// | `crate` | the runtime's path, as a string: `"::my_runtime"` | `morvel` |
///
/// # Errors
///
/// Those of [`main`], with `#[morvel::test(...)]` in the messages that name
/// the attribute (`Use #[morvel::test(flavor = "multi_thread")]`), and
/// without the check of `main`'s parameters. One more: a function that
/// already has a test attribute (`#[test]`, or a path such as
/// `#[core::prelude::v1::test]`) is refused at that attribute with
/// `` second test attribute is supplied, consider removing or changing the
/// order of your test attributes ``.
///
/// ```compile_fail
/// #[morvel::test]
/// #[test]
/// async fn twice() {}
/// # fn main() {}
/// ```
#[proc_macro_attribute]
pub fn test(args: TokenStream, item: TokenStream) -> TokenStream {
    attribute(morvel_test, args, item)
}

/// [`test`] for a runtime built without the multi-thread scheduler: what
/// `morvel::test` is when the runtime's `rt` feature is on and
/// `rt-multi-thread` is off.
///
/// It generates the same code and takes the same arguments, with the same
/// defaults (current-thread) and errors, but refuses the multi-thread flavor:
///
/// ```
/// # mod morvel {
/// #     pub use ::morvel::{pin, runtime};
/// #     pub use morvel_macros::test_rt as test;
/// # }
/// #[morvel::test]
/// async fn adds() {
///     assert_eq!(2 + 2, 4);
/// }
/// ```
///
/// # Errors
///
/// Those of [`test`], and one of its own, at the whole attribute:
/// `flavor = "multi_thread"` gives `` The runtime flavor `multi_thread`
/// requires the `rt-multi-thread` feature. ``
///
/// ```compile_fail
/// # mod morvel {
/// #     pub use ::morvel::{pin, runtime};
/// #     pub use morvel_macros::test_rt as test;
/// # }
/// #[morvel::test(flavor = "multi_thread")]
/// async fn on_workers() {}
/// # fn main() {}
/// ```
#[proc_macro_attribute]
pub fn test_rt(args: TokenStream, item: TokenStream) -> TokenStream {
    attribute(morvel_test_rt, args, item)
}

/// What `morvel::main` is when the runtime is built with neither its `rt`
/// nor its `rt-multi-thread` feature: every use is an error.
///
/// It generates `::core::compile_error!{"The #[morvel::main] macro requires rt
/// or rt-multi-thread."}` over the whole attribute, in place of the item,
/// whatever the item and the arguments are (they are not read).
///
/// ```compile_fail
/// # mod morvel {
/// #     pub use morvel_macros::main_fail as main;
/// # }
/// #[morvel::main] // error: The #[morvel::main] macro requires rt or rt-multi-thread.
/// async fn main() {}
/// ```
#[proc_macro_attribute]
pub fn main_fail(args: TokenStream, item: TokenStream) -> TokenStream {
    attribute(morvel_main_fail, args, item)
}

/// What `morvel::test` is when the runtime is built with neither its `rt`
/// nor its `rt-multi-thread` feature: every use is an error.
///
/// It generates `::core::compile_error!{"The #[morvel::test] macro requires rt
/// or rt-multi-thread."}` over the whole attribute, in place of the item,
/// whatever the item and the arguments are (they are not read).
///
/// ```compile_fail
/// # mod morvel {
/// #     pub use morvel_macros::test_fail as test;
/// # }
/// #[morvel::test] // error: The #[morvel::test] macro requires rt or rt-multi-thread.
/// async fn works() {}
/// # fn main() {}
/// ```
#[proc_macro_attribute]
pub fn test_fail(args: TokenStream, item: TokenStream) -> TokenStream {
    attribute(morvel_test_fail, args, item)
}

/// Implementation detail of `morvel::select!`, whatever the runtime's
/// features: declares the enum `Out` with a variant per branch, plus
/// `Disabled`, and the type `Mask`, the smallest unsigned integer with a bit
/// per branch (`u8` up to 8 branches, then `u16`, `u32`, `u64`).
///
/// The branches are counted as the token trees directly inside the first
/// group of the input (a nested group counts one); the rest of the input is
/// ignored. Both items are `pub(super)`, for a module of their own:
///
/// ```
/// mod branches {
///     morvel_macros::select_priv_declare_output_enum!((_ _ _));
/// }
/// // declares, in `branches`:
/// //   pub(super) enum Out<_0, _1, _2> { _0(_0), _1(_1), _2(_2), Disabled, }
/// //   pub(super) type Mask = u8;
/// let out: branches::Out<u8, (), &str> = branches::Out::_2("done");
/// let mask: branches::Mask = 0b100;
/// assert!(matches!(out, branches::Out::_2("done")));
/// assert_eq!(mask.count_ones(), 1);
/// ```
///
/// # Panics
///
/// The expansion panics (the compiler reports "proc macro panicked") with
/// "unexpected macro input" when the input does not start with a group, and
/// with "up to 64 branches supported" for more than 64 branches.
#[doc(hidden)]
#[proc_macro]
pub fn select_priv_declare_output_enum(input: TokenStream) -> TokenStream {
    function_like(morvel_select_priv_declare_output_enum, input)
}

/// Implementation detail of `morvel::select!`, whatever the runtime's
/// features: gives back the pattern it is given without the `ref` and `mut`
/// binding markers, at any depth except inside parentheses around one
/// pattern and inside macro invocations (`m!(ref x)`), or its input unchanged
/// when that is not one pattern (a top-level `A | B` is not).
///
/// ```
/// let value = Some(5);
/// match &value {
///     // the pattern becomes `Some(v)`: `v` binds by reference to the 5.
///     morvel_macros::select_priv_clean_pattern!(Some(ref mut v)) => assert_eq!(*v, 5),
///     None => unreachable!(),
/// }
/// ```
///
/// Every token keeps its location, so errors about the pattern point into
/// the user's `select!`. Its one error is for a pattern nested too deep for
/// it to parse: `` nesting is too deep for this macro ``, since the pattern's
/// `ref` and `mut` would otherwise stay.
#[doc(hidden)]
#[proc_macro]
pub fn select_priv_clean_pattern(input: TokenStream) -> TokenStream {
    function_like(morvel_select_priv_clean_pattern, input)
}
