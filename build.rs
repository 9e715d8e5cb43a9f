//! Compiles the C++ core with a C++ compiler of the build's target and links
//! it in.
//!
//! First a plan is made from the environment alone: the compiler, chosen as
//! Rust users choose one for any C/C++ build (`CXX_<target>`,
//! `CXX_<target_with_underscores>`, `HOST_CXX` or `TARGET_CXX`, `CXX`, then
//! the platform's default), its family (from its name, or from what it
//! answers to `--version`), the flags in that family's syntax, the archiver,
//! the library's name and the link lines. Then the plan is run. With
//! `MORVEL_BUILD_PLAN=print` the script prints the plan and stops
//! (tests/build/print-plan.sh runs it so for any target); a unit compiles as
//! `compiler flags level user-flags last UNIT output`.
//!
//! The core is built at the same levels whatever the cargo profile: it runs
//! inside every build of every crate that uses the macros. The sources
//! listed in `src/hot-sources.txt`, the code that goes over every token of
//! the body that the compiler hands over, are built at the "hot" level; the
//! rest (the parsers of signatures, attributes, types, patterns and
//! expressions, the generators and the select helpers) sees a few dozen
//! tokens in an expansion and is built at the "light" level (see `STYLES`),
//! except those in `src/warm-sources.txt` (the lexer, which reads every byte
//! of the templates, and the token array's members): they are hot where the
//! light level does not optimize. The sources are compiled as a few units in
//! parallel, up to the jobs cargo allows.
//! The core needs nothing but the C library (src/tokens/alloc.h): no C++
//! runtime library is linked, on any platform.
//!
//! Nothing of this crate can compile before this script is compiled, and
//! each generic library function it uses is compiled again for it: where a
//! library call is written out by hand below, it says what it saves.

use std::env;
use std::fmt::Display;
use std::fs;
use std::path::{is_separator, Path};
use std::process::{Child, Command, Stdio};

/// Text that lives until the script exits, as every list it makes (`list`)
/// and every program it starts: the script runs once, and nothing it makes
/// is dropped. A value with a destructor costs the compile a cleanup at
/// every call while it lives: leaking them took this script's compile from
/// 805 M to 659 M instructions (18%).
type Text = &'static str;

fn keep(text: String) -> Text {
    Box::leak(Box::new(text))
}

fn list<T>() -> &'static mut Vec<T> {
    Box::leak(Box::new(Vec::new()))
}

/// The parts one after the other: every message and compound word is made
/// so (`format!` brings the formatting machinery for each argument type).
fn cat(parts: &[&str]) -> Text {
    let mut text = String::new();
    for part in parts {
        text.push_str(part);
    }
    keep(text)
}

/// The words separated by spaces.
fn words(args: &[Text]) -> Text {
    joined(args, " ")
}

/// The parts with `separator` between them.
fn joined(parts: &[Text], separator: Text) -> Text {
    let text = list();
    for part in parts {
        if !text.is_empty() {
            text.push(separator);
        }
        text.push(*part);
    }
    cat(text)
}

/// The parts of `text` between the `separator`s.
fn split(text: Text, separator: &str) -> &'static [Text] {
    let parts = list();
    let mut rest = text;
    while let Some(at) = find(rest, separator) {
        parts.push(&rest[..at]);
        rest = &rest[at + separator.len()..];
    }
    parts.push(rest);
    parts
}

// Whitespace is ASCII whitespace here: the library's `trim` and
// `split_ascii_whitespace` bring searchers and iterators that cost this
// script's compile 28 M instructions (4.5%).

/// Appends the words of `text`, split at whitespace.
fn push_words(args: &mut Vec<Text>, text: Text) {
    let bytes = text.as_bytes();
    let mut at = 0;
    while at < bytes.len() {
        let start = at;
        while at < bytes.len() && !bytes[at].is_ascii_whitespace() {
            at += 1;
        }
        if at > start {
            args.push(&text[start..at]);
        }
        at += 1;
    }
}

/// `text` without the whitespace around it.
fn trim(text: Text) -> Text {
    let bytes = text.as_bytes();
    let (mut start, mut end) = (0, bytes.len());
    while start < end && bytes[start].is_ascii_whitespace() {
        start += 1;
    }
    while end > start && bytes[end - 1].is_ascii_whitespace() {
        end -= 1;
    }
    &text[start..end]
}

/// How a compiler is driven: its flag syntax, and the archiver that goes
/// with it. Nothing derived: checking the derived impls costs this script's
/// compile 8 M instructions (1%).
enum Family {
    Gnu,
    Clang,
    Msvc,
    ClangCl,
}

impl Family {
    fn style(&self) -> &'static Style {
        match self {
            Family::Gnu => &STYLES[0],
            Family::Clang => &STYLES[1],
            Family::Msvc => &STYLES[2],
            Family::ClangCl => &STYLES[3],
        }
    }

    fn msvc_style(&self) -> bool {
        matches!(self, Family::Msvc | Family::ClangCl)
    }
}

/// What a family's command lines look like.
struct Style {
    name: &'static str,
    /// The optimization level of the hot sources and of the others; a level
    /// may be several words.
    levels: [&'static str; 2],
    /// What a byte of source costs the compiler at each level, against the
    /// other (see `weight`).
    weights: [u64; 2],
    /// Whether the sources in `src/warm-sources.txt` are hot: where the
    /// light level does not optimize.
    warm_is_hot: bool,
    /// The most units the sources are dealt to (see `MAX_UNITS`).
    units: usize,
    /// After the user's flags, which it overrides: no link-time
    /// optimization (see `STYLES`).
    last: &'static str,
    syntax: &'static Syntax,
}

/// The flag syntax of GNU-style and of MSVC-style drivers.
struct Syntax {
    /// For every unit, before its level; `""` stands for the word that
    /// depends on the target (the C runtime, position independence).
    flags: &'static [&'static str],
    /// Put before the path of the headers.
    include: &'static str,
    object_extension: &'static str,
    /// The output object: a word of its own (none when empty), then the
    /// object's path after a prefix.
    output: [&'static str; 2],
    /// The archiver's arguments before the objects, in the same form with
    /// the library's path.
    archive: [&'static str; 2],
}

// The levels, per family (`Style::levels`):
//
// `-O1` rather than `-O2` for the hot sources: the core is a few percent of
// what the compiler spends on an expansion, so `-O2` saved only 0.3% of a
// whole expansion run while it cost a fifth more time on every clean build.
// `-Og` for the others compiles them in about 60% of their time at `-O1`
// and costs the expansion runs of bench/ 0.14% (`main`) and 0.22% (`test`)
// more instructions; g++'s `-O0` saves only 8% more. Clang compiles `-Og`
// as `-O1`, but its `-O0` is cheap: a light source takes it 2.7 times fewer
// instructions than at `-O1 -fno-inline`, and its clean build 6.5 G instead
// of 13.6 G with every light source at that level (7.1 G with the warm ones
// at `-O1`). The warm sources are hot: a unit that does not inline an inline
// function compiles a copy of it, the linker keeps one copy of each, and
// with the lexer at `-O1 -fno-inline`, or half of it at `-O0`, its calls to
// its own and the token model's small functions went to the light units'
// unoptimized copies. As it is, clang's expansion runs take 0.14% (`main`)
// and 0.36% (`test`) fewer instructions than with `-O1 -fno-inline` for
// every light source, against 0.52% and 0.75% more with the lexer at
// `-O1 -fno-inline` (BENCHMARKS.md). MSVC has no level between none (`/Od`,
// which does not even inline the containers' one-line accessors) and its
// full optimizer, run for speed (`/O2`) or for size (`/O1`, which also
// leaves out the intrinsic memory and string functions): the hot sources
// get `/O2`, the others `/O1`, the cheapest level that still inlines.
// clang-cl takes cl's levels (to it they mean `-O2` and `-Os`); its `/Od`
// would need the parsers' stack budget to know it (src/syntax/cursor.h), and
// no expansion can be measured with it here.
//
// The flags: on MSVC's side, Rust's MSVC targets link the C runtime as a DLL
// unless the crate is built with `crt-static`, and the objects must ask for
// the same one (`/MD` or `/MT`); the sources are UTF-8, whatever the
// system's code page. On GNU's side, `-fPIC` except on Windows, where all
// code is position independent (older MinGW g++ warn that the flag is
// ignored).
const GNU: Syntax = Syntax {
    flags: &[
        "-std=c++20",
        "",
        "-fvisibility=hidden",
        "-fno-exceptions",
        "-fno-rtti",
        "-DNDEBUG",
        "-pipe",
        "-c",
    ],
    include: "-I",
    object_extension: "o",
    output: ["-o", ""],
    archive: ["crs", ""],
};
const MSVC: Syntax = Syntax {
    flags: &[
        "/nologo",
        "/std:c++20",
        "/EHs-c-",
        "/GR-",
        "/D_HAS_EXCEPTIONS=0",
        "/DNDEBUG",
        "/utf-8",
        "",
        "/c",
    ],
    include: "/I",
    object_extension: "obj",
    output: ["", "/Fo"],
    archive: ["/NOLOGO", "/OUT:"],
};
// The last word: the objects are machine code whatever `CXXFLAGS` say (a
// distribution's build flags may hold `-flto=auto`), since rustc's linker,
// not the compiler's, links the library into the macro: rust-lld, rustc's
// default on x86-64 Linux, skips GCC's IR and leaves the core's functions
// undefined in the macro, which then fails to load; GNU ld cannot read
// clang's; link.exe cannot read clang-cl's, and lld-link not cl's `/GL`.
// clang-cl ignores `/GL-`, but takes `-fno-lto`.
const NO_LTO: &str = "-fno-lto";
// family => name, [hot, light], their weights, warm is hot, most units, last,
// syntax
#[rustfmt::skip]
const STYLES: [Style; 4] = [
    style("gnu", ["-O1", "-Og"], [7, 4], false, MAX_UNITS, NO_LTO, &GNU),
    style("clang", ["-O1", "-O0"], [5, 1], true, 11, NO_LTO, &GNU),
    style("msvc", ["/O2", "/O1"], [7, 4], false, 11, "/GL-", &MSVC),
    style("clang-cl", ["/O2", "/O1"], [7, 4], false, 11, NO_LTO, &MSVC),
];

const fn style(
    name: &'static str,
    levels: [&'static str; 2],
    weights: [u64; 2],
    warm_is_hot: bool,
    units: usize,
    last: &'static str,
    syntax: &'static Syntax,
) -> Style {
    Style {
        name,
        levels,
        weights,
        warm_is_hot,
        units,
        last,
        syntax,
    }
}

/// Appends `form`'s word (when it has one) and `value` after its prefix.
fn push_form(args: &mut Vec<Text>, form: [Text; 2], value: Text) {
    if !form[0].is_empty() {
        args.push(form[0]);
    }
    args.push(cat(&[form[1], value]));
}

/// A program and the words of its variable that come after it
/// (`CXX="ccache g++"`: `ccache`, then `g++`).
type Tool = &'static [Text];

fn tool(program: Text) -> Tool {
    let words = list();
    words.push(program);
    words
}

/// The word of a compiler's tool that names it: the program, unless its
/// name says nothing and a later word's does.
fn named(tool: Tool) -> Text {
    if family_from_name(tool[0]).is_none() {
        for word in &tool[1..] {
            if family_from_name(word).is_some() {
                return word;
            }
        }
    }
    tool[0]
}

struct Plan {
    /// The core's sources, and the directory the build writes to.
    src: Text,
    out_dir: Text,
    compiler: Tool,
    family: Family,
    /// For every unit, before its level.
    flags: &'static mut Vec<Text>,
    /// From `CXXFLAGS` (or its target forms), after ours, so that they win
    /// over all but the family's `last` word.
    user_flags: &'static mut Vec<Text>,
    /// The archiver, and the one to try when it fails (plain `ar` after
    /// `gcc-ar`: a GCC built without its plugin has a gcc-ar that cannot
    /// find it).
    archiver: Tool,
    fallback: Option<Tool>,
    library: Text,
    /// Set for the compiler and the archiver when cl.exe was found through
    /// the Visual Studio locator.
    include: Option<Text>,
    links: [Text; 2],
    /// The variables read that a user sets: cargo runs the script again when
    /// one of them changes.
    read: Tool,
    /// What to install or set when the compiler or archiver does not start.
    advice: Text,
}

impl Plan {
    /// One `name: words` line per part; words are separated by spaces.
    fn describe(&self) -> Text {
        let style = self.family.style();
        let (output, archive) = (list(), list());
        push_form(output, style.syntax.output, "{object}");
        push_form(archive, style.syntax.archive, self.library);
        let text = list();
        line(text, "compiler", words(self.compiler));
        line(text, "family", style.name);
        line(text, "flags", words(self.flags.as_slice()));
        let warm = style.levels[if style.warm_is_hot { 0 } else { 1 }];
        line(text, "level-hot", style.levels[0]);
        line(text, "level-warm", warm);
        line(text, "level-light", style.levels[1]);
        line(text, "most-units", keep(style.units.to_string()));
        line(text, "user-flags", words(self.user_flags.as_slice()));
        line(text, "last", style.last);
        line(text, "output", words(output));
        line(text, "object-extension", style.syntax.object_extension);
        line(text, "archiver", words(self.archiver));
        if let Some(fallback) = self.fallback {
            line(text, "archiver-else", words(fallback));
        }
        line(text, "archive", cat(&[words(archive), " {objects}"]));
        line(text, "library", self.library);
        if let Some(include) = self.include {
            line(text, "env", cat(&["INCLUDE=", include]));
        }
        for link in &self.links {
            line(text, "link", link);
        }
        line(text, "watch", words(self.read));
        cat(text)
    }
}

fn line(text: &mut Vec<Text>, name: Text, value: Text) {
    text.push(name);
    text.push(": ");
    text.push(value);
    text.push("\n");
}

/// `std::path::MAIN_SEPARATOR` as text.
const SEPARATOR: &str = if cfg!(windows) { "\\" } else { "/" };

/// `dir/name` with the platform's separator, as `Path::join` writes it for
/// a relative `name`. Paths are kept as text: one type for every word.
fn join(dir: &str, name: &str) -> Text {
    match dir.as_bytes().last() {
        Some(&last) if !is_separator(last as char) => cat(&[dir, SEPARATOR, name]),
        _ => cat(&[dir, name]),
    }
}

/// Where the last separator of `path` is.
fn last_separator(path: &str) -> Option<usize> {
    let bytes = path.as_bytes();
    let mut at = bytes.len();
    while at > 0 {
        at -= 1;
        if is_separator(bytes[at] as char) {
            return Some(at);
        }
    }
    None
}

/// The part of `path` after its last separator.
fn file_name(path: &str) -> &str {
    match last_separator(path) {
        Some(at) => &path[at + 1..],
        None => path,
    }
}

fn is_file(path: &str) -> bool {
    Path::new(path).is_file()
}

/// Ends the build with `message` alone: cargo shows what the script wrote to
/// stderr and, since it prints its `cargo:` lines only at the end, nothing
/// else.
fn stop(message: &str) -> ! {
    stop_with(message, &"", "")
}

/// Ends the build with `before`, the error, `after`.
fn stop_with(before: &str, error: &dyn Display, after: &str) -> ! {
    eprintln!("{}{}{}", before, error, after);
    std::process::exit(1)
}

fn cannot_start(tool: Tool, e: std::io::Error, advice: &str) -> ! {
    let before = cat(&["morvel-macros cannot start `", words(tool), "`: "]);
    stop_with(before, &e, cat(&[".\n", advice]))
}

/// Where `needle` starts in `hay`. The library's `str::find` and `contains`
/// bring a searcher that costs this script's compile 5% more instructions.
fn find(hay: &str, needle: &str) -> Option<usize> {
    let (hay, needle) = (hay.as_bytes(), needle.as_bytes());
    let mut at = 0;
    while at + needle.len() <= hay.len() {
        if &hay[at..at + needle.len()] == needle {
            return Some(at);
        }
        at += 1;
    }
    None
}

fn has(hay: &str, needle: &str) -> bool {
    find(hay, needle).is_some()
}

/// The file name without `.exe`, in lower case.
fn file_stem(path: &str) -> Text {
    let name = keep(file_name(path).to_ascii_lowercase());
    name.strip_suffix(".exe").unwrap_or(name)
}

fn family_from_name(path: &str) -> Option<Family> {
    let stem = file_stem(path);
    if stem == "cl" {
        Some(Family::Msvc)
    } else if has(stem, "clang-cl") {
        Some(Family::ClangCl)
    } else if has(stem, "clang") {
        Some(Family::Clang)
    } else if has(stem, "g++") || has(stem, "gcc") {
        Some(Family::Gnu)
    } else {
        None
    }
}

/// Every program is started through here: `tool` with `args`, with
/// `INCLUDE` set when it is given.
fn command(tool: Tool, args: &[Text], include: Option<Text>) -> &'static mut Command {
    let command = Box::leak(Box::new(Command::new(tool[0])));
    command.args(&tool[1..]).args(args);
    if let Some(include) = include {
        command.env("INCLUDE", include);
    }
    command
}

/// What `tool` with `args` writes to stdout, then to stderr; None when it
/// does not start.
fn answer(tool: Tool, args: &[Text]) -> Option<Text> {
    match command(tool, args, None).stdin(Stdio::null()).output() {
        Ok(answer) => {
            let answer = &answer;
            let out = keep(String::from_utf8_lossy(&answer.stdout).into_owned());
            Some(cat(&[out, &String::from_utf8_lossy(&answer.stderr)]))
        }
        Err(_) => None,
    }
}

/// For a name that says nothing (`c++`, `CC`, a wrapper): what the compiler
/// answers to `--version`: cl.exe's banner (which it prints to stderr before
/// it complains that it takes no such option, so both streams are read and
/// the status is not), "clang version" or "Apple clang version", else a
/// GNU-style driver ("Free Software Foundation", and the drivers that copy
/// its options). None when it does not start.
fn family_from_version(compiler: Tool) -> Option<Family> {
    let text = answer(compiler, &["--version"])?;
    Some(if has(text, "Microsoft (R) C/C++") {
        Family::Msvc
    } else if has(text, "clang") {
        Family::Clang
    } else {
        Family::Gnu
    })
}

/// `name` as the system finds a program: a path as it is, a bare name on
/// `PATH` (with the platform's `.exe` where it has none).
fn find_program(name: Text) -> Option<Text> {
    if last_separator(name).is_some() {
        return program_at(name, name);
    }
    let path = Box::leak(Box::new(env::var_os("PATH").unwrap_or_default()));
    for dir in env::split_paths(path) {
        let dir = keep(dir.to_string_lossy().into_owned());
        if let Some(program) = program_at(join(dir, name), name) {
            return Some(program);
        }
    }
    None
}

/// `candidate`, or `candidate.exe` where the platform has `.exe` and `name`
/// no extension, if it is a file.
fn program_at(candidate: Text, name: &str) -> Option<Text> {
    if is_file(candidate) {
        return Some(candidate);
    }
    let extension = env::consts::EXE_EXTENSION;
    let has_extension = match find(file_name(name), ".") {
        Some(at) => at > 0,
        None => false,
    };
    if !extension.is_empty() && !has_extension {
        let candidate = cat(&[candidate, ".", extension]);
        if is_file(candidate) {
            return Some(candidate);
        }
    }
    None
}

/// A tool variable's value: the whole value when it names a file (a Windows
/// path may hold spaces), else its words split at whitespace, the first
/// found as a program.
fn tool_from_value(value: Text) -> Option<Tool> {
    if is_file(value) {
        return Some(tool(value));
    }
    let words = list();
    push_words(words, value);
    if words.is_empty() {
        return None;
    }
    words[0] = find_program(words[0])?;
    Some(words)
}

/// An environment variable, when set (as text: every value is used as
/// text).
fn env_var(name: &str) -> Option<Text> {
    match env::var_os(name) {
        Some(value) => Some(keep(value.to_string_lossy().into_owned())),
        None => None,
    }
}

/// The build's target as the plan needs it, and the variables read so far.
struct Target {
    triple: Text,
    host: Text,
    read: &'static mut Vec<Text>,
}

impl Target {
    fn windows(&self) -> bool {
        has(self.triple, "-windows")
    }

    fn msvc(&self) -> bool {
        self.windows() && self.triple.ends_with("-msvc")
    }

    fn apple(&self) -> bool {
        has(self.triple, "-apple-")
    }

    /// A variable a user may set; cargo is told to watch it. `PATH` is not
    /// read through here: the core would be built again whenever a shell's
    /// `PATH` differs from the last one's.
    fn var(&mut self, name: Text) -> Option<Text> {
        self.read.push(name);
        env_var(name)
    }

    /// The first set of `KIND_<target>`, `KIND_<target_with_underscores>`,
    /// `HOST_KIND` (`TARGET_KIND` when not building for the host), `KIND`,
    /// with its name. All of them are watched.
    fn tool_var(&mut self, kind: Text) -> Option<(Text, Text)> {
        let underscored = joined(split(self.triple, "-"), "_");
        let scope = if self.triple == self.host {
            "HOST_"
        } else {
            "TARGET_"
        };
        let names = [
            cat(&[kind, "_", self.triple]),
            cat(&[kind, "_", underscored]),
            cat(&[scope, kind]),
            kind,
        ];
        let mut found = None;
        for &name in &names {
            if let Some(value) = self.var(name) {
                if found.is_none() {
                    found = Some((name, value));
                }
            }
        }
        found
    }

    /// The program that a tool variable names, if one is set; stops the
    /// build when it names none. One set to nothing but whitespace (`CXX=`,
    /// as a CI matrix or a script may leave it) stands for the default, as
    /// for any C/C++ build of a Rust crate.
    fn tool(&mut self, kind: Text) -> Option<Tool> {
        let (name, value) = self.tool_var(kind)?;
        if trim(value).is_empty() {
            return None;
        }
        match tool_from_value(value) {
            Some(tool) => Some(tool),
            None => self.no_tool(cat(&[name, " names `", value, "`, which is not found"])),
        }
    }

    /// What to install or set when no compiler can be started.
    fn advice(&self) -> Text {
        if self.msvc() {
            "Install the Visual Studio Build Tools with the \"Desktop development with C++\" workload \
             (or build from a Developer Command Prompt), or set CXX to a C++20 compiler."
        } else if self.windows() {
            "Install MinGW-w64's g++ (for example MSYS2's mingw-w64-x86_64-gcc) and put it on PATH, \
             or set CXX to a C++20 compiler."
        } else if self.apple() {
            "Install Apple's command line tools with `xcode-select --install`, or set CXX to a C++20 compiler."
        } else {
            "On Debian or Ubuntu: `sudo apt install g++` (or `clang`); elsewhere the system's g++ or \
             clang++ package. Or set CXX to a C++20 compiler."
        }
    }

    fn no_tool(&self, what: &str) -> ! {
        stop(cat(&[
            "morvel-macros needs a C++20 compiler to build its core: ",
            what,
            ".\n",
            self.advice(),
        ]))
    }
}

/// The architecture's name in Visual Studio's tool directories, and the
/// workload component that installs its compiler.
fn msvc_arch(triple: &str) -> Option<(Text, Text)> {
    let x86 = "Microsoft.VisualStudio.Component.VC.Tools.x86.x64";
    match &triple[..find(triple, "-").unwrap_or(triple.len())] {
        "x86_64" => Some(("x64", x86)),
        "i586" | "i686" => Some(("x86", x86)),
        "aarch64" => Some(("arm64", "Microsoft.VisualStudio.Component.VC.Tools.ARM64")),
        _ => None,
    }
}

/// The names in directory `dir`, sorted.
fn entries(dir: Text) -> Result<&'static [Text], std::io::Error> {
    let names = list();
    // Each entry matched rather than `flatten`ed: the adapter costs this
    // script's compile 1% more instructions (8 M).
    for entry in fs::read_dir(dir)? {
        match entry {
            Ok(entry) => {
                let entry = &entry;
                names.push(keep(entry.file_name().to_string_lossy().into_owned()));
            }
            Err(_) => continue,
        }
    }
    // An insertion sort: a few dozen entries (the library's sort costs this
    // script's compile 5% more instructions).
    for i in 1..names.len() {
        let mut j = i;
        while j > 0 && names[j] < names[j - 1] {
            names.swap(j, j - 1);
            j -= 1;
        }
    }
    Ok(names)
}

/// The subdirectory of `dir` that holds `inner` and has the highest dotted
/// version number as its name (`14.38.33130`, `10.0.22621.0`).
fn newest_version(dir: Text, inner: &str) -> Option<Text> {
    let mut newest: Option<(&[u32], Text)> = None;
    for name in entries(dir).ok()? {
        if let Some(version) = version(name) {
            let newer = match newest {
                Some((best, _)) => version > best,
                None => true,
            };
            let path = join(dir, name);
            if newer && Path::new(join(path, inner)).exists() {
                newest = Some((version, path));
            }
        }
    }
    match newest {
        Some((_, path)) => Some(path),
        None => None,
    }
}

/// The parts of a dotted version number, if every part is a number. Split
/// with `split` above: `str::split` brings a searcher that costs this
/// script's compile 1.5% more instructions (13 M).
fn version(name: Text) -> Option<&'static [u32]> {
    let parts = list();
    for part in split(name, ".") {
        parts.push(part.parse::<u32>().ok()?);
    }
    Some(parts)
}

fn under(dir: Text, parts: &[Text]) -> Text {
    let mut path = dir;
    for part in parts {
        path = join(path, part);
    }
    path
}

/// cl.exe and lib.exe of the newest Visual Studio that has the C++ tools for
/// the target, through its own locator `vswhere.exe` (on `PATH`, else where
/// the installer puts it), and the `INCLUDE` path that a developer prompt
/// would set: the tool set's headers and the newest Windows SDK's C runtime
/// (`ucrt`) and, where present, `shared` and `um`. Linking is rustc's, which
/// finds the libraries itself, so `LIB` is left alone.
fn visual_studio(target: &mut Target) -> [Text; 3] {
    let missing = "`cl.exe` is not on PATH, and no Visual Studio with the C++ tools was found";
    let (arch, component) = match msvc_arch(target.triple) {
        Some(arch) => arch,
        None => target.no_tool(missing),
    };
    let host = match msvc_arch(target.host) {
        Some((arch, _)) => arch,
        None => "x64",
    };
    let program_files = target
        .var("ProgramFiles(x86)")
        .unwrap_or(r"C:\Program Files (x86)");
    let vswhere = match find_program("vswhere.exe") {
        Some(vswhere) => vswhere,
        None => under(
            program_files,
            &["Microsoft Visual Studio", "Installer", "vswhere.exe"],
        ),
    };
    let args = list();
    push_words(args, "-latest -products * -requires");
    args.push(component);
    push_words(args, "-property installationPath");
    let installation = match answer(tool(vswhere), args) {
        // The locator's answer is on stdout, and nothing else is.
        Some(answer) => trim(answer),
        None => target.no_tool(missing),
    };
    let tools = match newest_version(under(installation, &["VC", "Tools", "MSVC"]), "bin") {
        Some(tools) if !installation.is_empty() => tools,
        _ => target.no_tool(missing),
    };
    let bin = under(tools, &["bin", cat(&["Host", host]), arch]);
    let cl = join(bin, "cl.exe");
    if !is_file(cl) {
        target.no_tool(missing);
    }
    let include = list();
    include.push(join(tools, "include"));
    let kits = under(program_files, &["Windows Kits", "10", "Include"]);
    if let Some(sdk) = newest_version(kits, "ucrt") {
        for part in &["ucrt", "shared", "um"] {
            if Path::new(join(sdk, part)).is_dir() {
                include.push(join(sdk, part));
            }
        }
    }
    let include = match env::join_paths(include.iter()) {
        Ok(include) => keep(include.to_string_lossy().into_owned()),
        Err(e) => stop_with("cannot set INCLUDE: ", &e, ""),
    };
    [cl, join(bin, "lib.exe"), include]
}

/// The archivers that go with a compiler, the one to use first: lib.exe with
/// cl, llvm-lib with clang-cl (with the same version suffix), else `ar`
/// (with a cross compiler's prefix: `x86_64-w64-mingw32-g++` goes with
/// `x86_64-w64-mingw32-ar`), and before it GCC's `gcc-ar` with g++ (with its
/// prefix and version: `g++-12` goes with `gcc-ar-12`), except on Apple's
/// platforms, whose `ar` is not GNU's. GNU ar reads the objects' symbols
/// through every plugin installed for it, LLVM's gold plugin too where clang
/// is installed, and loading LLVM was nearly all of the 0.04 s the archive
/// took here; `gcc-ar` names GCC's plugin alone and takes 0.003 s.
fn archiver_names(compiler: &str, family: &Family, apple: bool) -> &'static [Text] {
    let stem = file_stem(compiler);
    let names = list();
    match family {
        Family::Msvc => names.push("lib.exe"),
        Family::ClangCl => {
            let at = find(stem, "clang-cl").unwrap_or(0) + "clang-cl".len();
            names.push(cat(&["llvm-lib", &stem[at..]]));
        }
        Family::Gnu | Family::Clang => {
            let mut at = stem.len();
            let mut end = at;
            for name in &["clang", "g++", "gcc", "c++"] {
                if let Some(found) = find(stem, name) {
                    if found < at {
                        at = found;
                        end = found + name.len();
                    }
                }
            }
            let prefix = if stem[..at].ends_with("-") {
                &stem[..at]
            } else {
                ""
            };
            if matches!(family, Family::Gnu) && !apple {
                // `-12`, or FreeBSD's `13` (`g++13` goes with `gcc-ar13`).
                let suffix = match stem.as_bytes().get(end) {
                    Some(b'-' | b'0'..=b'9') => &stem[end..],
                    _ => "",
                };
                names.push(cat(&[prefix, "gcc-ar", suffix]));
            }
            names.push(cat(&[prefix, "ar"]));
        }
    }
    names
}

/// The first of `names` beside `compiler`, else the first on PATH.
fn locate(compiler: Text, names: &[Text]) -> Option<Text> {
    if let Some(at) = last_separator(compiler) {
        // The root directory keeps its separator.
        let dir = &compiler[..at.max(1)];
        for &name in names {
            if let Some(program) = program_at(join(dir, name), name) {
                return Some(program);
            }
        }
    }
    for &name in names {
        if let Some(program) = find_program(name) {
            return Some(program);
        }
    }
    None
}

fn cargo_var(name: &str) -> Text {
    match env_var(name) {
        Some(value) => value,
        None => stop(cat(&[name, " is not set: build.rs runs under cargo"])),
    }
}

fn make_plan() -> Plan {
    let triple = cargo_var("TARGET");
    let host = env_var("HOST").unwrap_or(triple);
    let src = join(cargo_var("CARGO_MANIFEST_DIR"), "src");
    let out_dir = cargo_var("OUT_DIR");
    let mut target = Target {
        triple,
        host,
        read: list(),
    };

    let mut vs_lib = None;
    let mut include = None;
    let compiler = match target.tool("CXX") {
        Some(tool) => tool,
        // cl.exe of a developer prompt, which puts it on PATH and sets
        // INCLUDE, else through the Visual Studio locator.
        None if target.msvc() => match find_program("cl.exe") {
            Some(program) if target.var("INCLUDE").is_some() => tool(program),
            _ => {
                let [cl, lib, vs_include] = visual_studio(&mut target);
                vs_lib = Some(lib);
                include = Some(vs_include);
                tool(cl)
            }
        },
        None => {
            let default = if target.windows() { "g++" } else { "c++" };
            match find_program(default) {
                Some(program) => tool(program),
                None => target.no_tool(cat(&["`", default, "` is not on PATH"])),
            }
        }
    };
    let family = match family_from_name(named(compiler)) {
        Some(family) => family,
        None => match family_from_version(compiler) {
            Some(family) => family,
            None => target.no_tool(cat(&["`", words(compiler), "` does not start"])),
        },
    };
    let mut fallback = None;
    let archiver = match (target.tool("AR"), vs_lib) {
        (Some(tool), _) => tool,
        (None, Some(lib)) => tool(lib),
        (None, None) => {
            // Next to the compiler first, then on PATH; plain `ar` after
            // `gcc-ar`.
            let named = named(compiler);
            let names = archiver_names(named, &family, target.apple());
            let plain = &names[names.len() - 1..];
            let program = match locate(named, names) {
                Some(program) => program,
                None => target.no_tool(cat(&["its archiver `", plain[0], "` is not found"])),
            };
            match locate(named, plain) {
                Some(second) if second != program => fallback = Some(tool(second)),
                _ => {}
            }
            tool(program)
        }
    };
    let user_flags = list();
    if let Some((_, flags)) = target.tool_var("CXXFLAGS") {
        push_words(user_flags, flags);
    }

    let style = family.style();
    let variable = if family.msvc_style() {
        let features = env_var("CARGO_CFG_TARGET_FEATURE").unwrap_or("");
        let features = cat(&[",", features, ","]);
        if has(features, ",crt-static,") {
            "/MT"
        } else {
            "/MD"
        }
    } else if target.windows() {
        ""
    } else {
        "-fPIC"
    };
    let flags = list();
    for &flag in style.syntax.flags {
        let flag = if flag.is_empty() { variable } else { flag };
        if !flag.is_empty() {
            flags.push(flag);
        }
    }
    if !family.msvc_style() && target.apple() {
        // Objects for the macOS release that rustc links for, not the SDK's
        // own (the linker warns about newer objects).
        let version = match target.var("MACOSX_DEPLOYMENT_TARGET") {
            Some(version) => version,
            None if target.triple.starts_with("aarch64") => "11.0",
            None => "10.12",
        };
        flags.push(cat(&["-mmacosx-version-min=", version]));
    }
    flags.push(cat(&[style.syntax.include, src]));

    // The library is named as rustc looks for it on the target.
    let library = join(
        out_dir,
        if target.msvc() {
            "morvel_core.lib"
        } else {
            "libmorvel_core.a"
        },
    );
    Plan {
        src,
        out_dir,
        compiler,
        family,
        flags,
        user_flags,
        archiver,
        fallback,
        library,
        include,
        links: [
            cat(&["cargo:rustc-link-search=native=", out_dir]),
            "cargo:rustc-link-lib=static=morvel_core",
        ],
        advice: target.advice(),
        read: target.read,
    }
}

struct Source {
    path: Text,
    /// The path under src/, with `/` between its parts, as the level lists
    /// and the units' `#include`s write it.
    name: Text,
    /// What the file is likely to cost the compiler (see `cost`).
    cost: u64,
    hot: bool,
    unit: usize,
}

// What a source costs the compiler, in bytes of source: its size, and for
// each record whose special members it defines out of line (tokens/members.h)
// 2.5 KB more, since such a definition compiles the moves and destructors of
// every member the record holds (about 0.1 G compiler instructions each,
// what 2.5 KB of other source cost). Against each source compiled alone,
// this predicts a light source's cost better than its size does (BENCHMARKS.md).
fn cost(text: Text) -> u64 {
    let (mut cost, mut rest) = (text.len() as u64, text);
    while let Some(at) = find(rest, "MORVEL_DEFINE_OUT_OF_LINE_") {
        cost += 2500;
        rest = &rest[at + 1..];
    }
    cost
}

// A file's share of the compile time: its cost, weighted by what a byte
// costs at its level with the family's compiler (`Style::weights`). With
// g++ and 12 units, a KB of the hot sources took 117 M compiler instructions
// and one of the others 67 M: 7 to 4; this gives the hot sources two of the
// units. With clang, each source compiled alone, a KB takes 68 M at `-O1`
// and 14 M at `-O0`, over about 0.14 G that any source costs: 5 to 1.
fn weight(file: &Source, style: &Style) -> u64 {
    file.cost * style.weights[if file.hot { 0 } else { 1 }]
}

/// The `.cpp` files under `dir` (`prefix` under src/) in path order; every
/// directory, source and header goes to `watch`.
fn sources(dir: Text, prefix: &str, out: &mut Vec<Source>, watch: &mut Vec<Text>) {
    let names = match entries(dir) {
        Ok(names) => names,
        Err(e) => stop_with(cat(&["cannot read ", dir, ": "]), &e, ""),
    };
    for file_name in names {
        let path = join(dir, file_name);
        let name = cat(&[prefix, file_name]);
        if Path::new(path).is_dir() {
            watch.push(path);
            sources(path, cat(&[name, "/"]), out, watch);
        } else if name.ends_with(".cpp") || name.ends_with(".h") {
            watch.push(path);
            if name.ends_with(".cpp") {
                let cost = match fs::read_to_string(path) {
                    Ok(text) => cost(keep(text)),
                    Err(_) => 0,
                };
                out.push(Source {
                    path,
                    name,
                    cost,
                    hot: false,
                    unit: usize::MAX,
                });
            }
        }
    }
}

/// Marks hot the sources that `list` names: one path under src/ per line,
/// with `/` between its parts; blank lines and lines from `#` on are skipped.
/// With `hot` false, a name is checked, and nothing marked.
fn mark_hot(list: Text, hot: bool, files: &mut [Source]) {
    let text = match fs::read_to_string(list) {
        Ok(text) => keep(text),
        Err(e) => stop_with(cat(&["cannot read ", list, ": "]), &e, ""),
    };
    // Line by line with `split` above: `str::lines` costs this script's compile 2%
    // more instructions (17 M).
    for &line in split(text, "\n") {
        let line = trim(line);
        if line.is_empty() || line.starts_with("#") {
            continue;
        }
        let mut found = false;
        for file in files.iter_mut() {
            if file.name == line {
                file.hot |= hot;
                found = true;
            }
        }
        if !found {
            stop(cat(&[
                list,
                " names `",
                line,
                "`, which is not a source under src/",
            ]));
        }
    }
}

// The sources go into at most this many units (no more than the jobs cargo
// gives, nor than the family's `Style::units`), and at least one per level.
// Fewer units cost less CPU time, since every further unit repeats the
// headers and the inline code they hold (about 0.19 G compiler instructions
// with g++), but more run in parallel, and the longest unit is what the
// build waits for. With g++, 15 units take 12.43 G in all and the longest
// 1.01 G, against 11.82 G and 1.32 G for 11: the build's wall time is what
// binds there. With clang, 11 units take 7.10 G, and the longest is
// `tokens/lexer` alone (1.19 G), which more units cannot shorten.
const MAX_UNITS: usize = 15;

/// Deals the sources out to units; returns the number of units and how many
/// of them (the first) hold the hot sources.
///
/// The sources are compiled as a few larger units, each a list of
/// `#include`s of `.cpp` files: every unit pays for the standard headers and
/// the project headers once, which is most of what a small file costs. A
/// unit holds the files of one level; each level gets units in proportion to
/// what its files cost, and its files are dealt out costliest first to its
/// unit with the least so far. The sources therefore must also compile as
/// one unit (no two files may define the same internal name); CTest checks
/// that.
fn partition(files: &mut [Source], style: &Style, jobs: usize) -> (usize, usize) {
    let mut cost = [0u64; 2];
    for file in files.iter() {
        cost[file.hot as usize] += weight(file, style);
    }
    let (light_cost, hot_cost) = (cost[0], cost[1]);
    let levels = (hot_cost > 0) as usize + (light_cost > 0) as usize;
    let units = MAX_UNITS.min(jobs).min(files.len()).max(levels);
    let hot = if light_cost == 0 {
        units
    } else if hot_cost == 0 {
        0
    } else {
        let total = hot_cost + light_cost;
        let share = ((units as u64 * hot_cost + total / 2) / total) as usize;
        share.max(1).min(units - 1)
    };
    let mut load = [0u64; MAX_UNITS];
    for _ in 0..files.len() {
        // The costliest file not yet dealt (the first in path order of
        // equals) goes to the unit of its level with the least so far (the
        // first of equals).
        let mut next = files.len();
        for f in 0..files.len() {
            if files[f].unit == usize::MAX
                && (next == files.len() || weight(&files[f], style) > weight(&files[next], style))
            {
                next = f;
            }
        }
        let (first, end) = if files[next].hot {
            (0, hot)
        } else {
            (hot, units)
        };
        let mut unit = first;
        for u in first + 1..end {
            if load[u] < load[unit] {
                unit = u;
            }
        }
        files[next].unit = unit;
        load[unit] += weight(&files[next], style);
    }
    (units, hot)
}

fn main() {
    let plan = make_plan();
    if env_var("MORVEL_BUILD_PLAN") == Some("print") {
        print!("{}", plan.describe());
        return;
    }
    let src = plan.src;
    let obj_dir = join(plan.out_dir, "core");
    let hot_list = join(src, "hot-sources.txt");
    let warm_list = join(src, "warm-sources.txt");
    let watch = list();
    watch.push("build.rs");
    watch.push(hot_list);
    watch.push(warm_list);
    let files = list();
    sources(src, "", files, watch);
    let style = plan.family.style();
    mark_hot(hot_list, true, files);
    mark_hot(warm_list, style.warm_is_hot, files);
    // Read as a `u32`, the type of the version numbers: one parser.
    let jobs = match env_var("NUM_JOBS") {
        Some(n) => n.parse::<u32>().unwrap_or(0) as usize,
        None => 0,
    };
    let jobs = if jobs > 0 {
        jobs
    } else {
        match std::thread::available_parallelism() {
            Ok(n) => n.get(),
            Err(_) => 4,
        }
    };
    let (units, hot) = partition(files, style, jobs.min(style.units));

    if let Err(e) = fs::create_dir_all(obj_dir) {
        stop_with(cat(&["cannot create ", obj_dir, ": "]), &e, "");
    }
    let archive = list();
    push_form(archive, style.syntax.archive, plan.library);
    let children: &mut Vec<Child> = list();
    let mut ok = [false; MAX_UNITS];
    for unit in 0..units {
        let text = list();
        for file in files.iter() {
            if file.unit == unit {
                text.push("#include \"");
                text.push(file.name);
                text.push("\"\n");
            }
        }
        let text = cat(text);
        let stem = join(obj_dir, cat(&["unit", keep(unit.to_string()), "."]));
        let unit_path = cat(&[stem, "cpp"]);
        let object = cat(&[stem, style.syntax.object_extension]);
        // Written only when it changed, so that its time tells the truth.
        let same = match fs::read_to_string(unit_path) {
            Ok(old) => old == text,
            Err(_) => false,
        };
        if !same {
            if let Err(e) = fs::write(unit_path, text) {
                stop_with(cat(&["cannot write ", unit_path, ": "]), &e, "");
            }
        }
        // As many units run at once as cargo allows jobs: with one job and
        // two levels, the second unit waits for the first.
        if unit >= jobs {
            ok[unit - jobs] = succeeded(&mut children[unit - jobs]);
        }
        let args = list();
        args.extend_from_slice(plan.flags);
        push_words(args, style.levels[if unit < hot { 0 } else { 1 }]);
        args.extend_from_slice(plan.user_flags);
        args.push(style.last);
        args.push(unit_path);
        push_form(args, style.syntax.output, object);
        match command(plan.compiler, args, plan.include).spawn() {
            Ok(child) => children.push(child),
            Err(e) => cannot_start(plan.compiler, e, plan.advice),
        }
        archive.push(object);
    }
    for unit in units.saturating_sub(jobs)..units {
        ok[unit] = succeeded(&mut children[unit]);
    }
    let failed = list();
    for file in files.iter() {
        if !ok[file.unit] {
            failed.push(file.path);
        }
    }
    if !failed.is_empty() {
        let failed = joined(failed, ", ");
        stop(cat(&["the C++ compiler failed on a unit of ", failed]));
    }

    let mut archiver = plan.archiver;
    loop {
        let _ = fs::remove_file(plan.library);
        let started = command(archiver, archive, plan.include).status();
        match (started, plan.fallback) {
            (Ok(status), _) if status.success() => break,
            // The fallback's turn, once.
            (_, Some(fallback)) if archiver != fallback => archiver = fallback,
            (Ok(_), _) => stop(cat(&[
                "`",
                words(archiver),
                "` failed to build the core library",
            ])),
            (Err(e), _) => cannot_start(archiver, e, plan.advice),
        }
    }

    // Printed only now: a build that failed printed nothing but its message.
    let text = list();
    for &path in watch.iter() {
        text.push("cargo:rerun-if-changed=");
        text.push(path);
        text.push("\n");
    }
    for &name in plan.read {
        text.push("cargo:rerun-if-env-changed=");
        text.push(name);
        text.push("\n");
    }
    for &link in &plan.links {
        text.push(link);
        text.push("\n");
    }
    print!("{}", cat(text));
}

fn succeeded(child: &mut Child) -> bool {
    match child.wait() {
        Ok(status) => status.success(),
        Err(_) => false,
    }
}
