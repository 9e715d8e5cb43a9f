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
//! `compiler flags level user-flags UNIT output`.
//!
//! The core is always optimized, whatever the cargo profile: it runs inside
//! every build of every crate that uses the macros. The sources listed in
//! `src/hot-sources.txt`, the code that goes over every token of the body
//! that the compiler hands over, are built at the "hot" level; the rest (the
//! parsers of signatures, attributes, types, patterns and expressions, the
//! lexer that reads the templates and the `crate` option's path, the
//! generators and the select helpers) sees a few dozen tokens in an
//! expansion and is built at the "light" level (see `levels`). The sources
//! are compiled as a few units in parallel, up to the jobs cargo allows.
//! The core needs nothing but the C library (src/tokens/alloc.h): no C++
//! runtime library is linked, on any platform.
//!
//! Nothing of this crate can compile before this script is compiled, and
//! each generic library function it uses is compiled again for it: where a
//! library call is written out by hand below, it says what it saves.

use std::env;
use std::ffi::{OsStr, OsString};
use std::fmt;
use std::fs;
use std::path::{Path, PathBuf};
use std::process::{Child, Command, Stdio};

/// How a compiler is driven: its flag syntax, and the archiver that goes
/// with it.
#[derive(Clone, Copy, PartialEq)]
enum Family {
    Gnu,
    Clang,
    Msvc,
    ClangCl,
}

impl Family {
    fn name(self) -> &'static str {
        match self {
            Family::Gnu => "gnu",
            Family::Clang => "clang",
            Family::Msvc => "msvc",
            Family::ClangCl => "clang-cl",
        }
    }

    fn msvc_style(self) -> bool {
        self == Family::Msvc || self == Family::ClangCl
    }
}

/// The optimization level of the hot sources and of the others, per family.
///
/// `-O1` rather than `-O2` for the hot sources: the core is a few percent of
/// what the compiler spends on an expansion, so `-O2` saved only 0.3% of a
/// whole expansion run while it cost a fifth more time on every clean build.
/// `-Og` for the others compiles them in about 60% of their time at `-O1`
/// and costs the expansion runs of bench/ 0.14% (`main`) and 0.22% (`test`)
/// more instructions. Clang compiles `-Og` as `-O1`, which took it 1.9x
/// GCC's instructions on the light units; `-O1 -fno-inline` (only
/// `always_inline` functions are inlined) takes them from 17.9 G to 11.3 G
/// compiler instructions, for 0.4% (`main`) and 0.6% (`test`) more in the
/// expansion runs than clang's `-Og` (BENCHMARKS.md). MSVC has no level between none (`/Od`, which does not
/// even inline the containers' one-line accessors) and its full optimizer,
/// run for speed (`/O2`) or for size (`/O1`, which also leaves out the
/// intrinsic memory and string functions): the hot sources get `/O2`, the
/// others `/O1`, the cheapest level that still inlines. clang-cl takes cl's
/// levels (to it they mean `-O2` and `-Os`).
fn levels(family: Family) -> [&'static str; 2] {
    // family => [hot, light]; a level may be several words
    match family {
        Family::Gnu => ["-O1", "-Og"],
        Family::Clang => ["-O1", "-O1 -fno-inline"],
        Family::Msvc => ["/O2", "/O1"],
        Family::ClangCl => ["/O2", "/O1"],
    }
}

/// A program and the words of its variable that come before our arguments
/// (`CXX="ccache g++"`: `ccache`, then `g++`).
struct Tool {
    program: PathBuf,
    leading: Vec<OsString>,
}

impl Tool {
    fn new(program: PathBuf) -> Tool {
        Tool {
            program,
            leading: Vec::new(),
        }
    }

    /// Every program is started through here, its arguments always a slice
    /// of `OsString` (so `Command::args` is compiled for one type only).
    fn command(&self, args: &[OsString]) -> Command {
        let mut command = Command::new(&self.program);
        command.args(&self.leading);
        command.args(args);
        command
    }

    /// The word that names the compiler: the program, unless its name says
    /// nothing and a later word's does.
    fn named(&self) -> &Path {
        if family_from_name(&self.program).is_none() {
            for word in &self.leading {
                if family_from_name(Path::new(word)).is_some() {
                    return Path::new(word);
                }
            }
        }
        &self.program
    }

    fn describe(&self) -> String {
        let mut text = self.program.to_string_lossy().into_owned();
        for word in &self.leading {
            text.push(' ');
            text.push_str(&word.to_string_lossy());
        }
        text
    }
}

struct Plan {
    compiler: Tool,
    family: Family,
    /// For every unit, before its level.
    flags: Vec<OsString>,
    levels: [&'static str; 2],
    /// From `CXXFLAGS` (or its target forms), after ours, so that they win.
    user_flags: Vec<OsString>,
    archiver: Tool,
    library: PathBuf,
    /// Set for the compiler and the archiver when cl.exe was found through
    /// the Visual Studio locator.
    include: Option<OsString>,
    links: Vec<OsString>,
    /// The variables read that a user sets: cargo runs the script again when
    /// one of them changes. Words like the flags, so that `words` prints
    /// both (`[String]::join` cost this script's compile 4%, 35 M
    /// instructions).
    read: Vec<OsString>,
    /// What to install or set when the compiler or archiver does not start.
    advice: &'static str,
}

impl Plan {
    fn object_extension(&self) -> &'static str {
        if self.family.msvc_style() {
            "obj"
        } else {
            "o"
        }
    }

    fn push_output(&self, args: &mut Vec<OsString>, object: &Path) {
        if self.family.msvc_style() {
            args.push(joined("/Fo", object));
        } else {
            args.push(OsString::from("-o"));
            args.push(object.into());
        }
    }

    /// The archiver's arguments before the objects.
    fn push_archive(&self, args: &mut Vec<OsString>) {
        if self.family.msvc_style() {
            args.push(OsString::from("/NOLOGO"));
            args.push(joined("/OUT:", &self.library));
        } else {
            args.push(OsString::from("crs"));
            args.push(self.library.clone().into());
        }
    }

    fn run(&self, tool: &Tool, args: &[OsString]) -> Command {
        let mut command = tool.command(args);
        if let Some(include) = &self.include {
            command.env("INCLUDE", include);
        }
        command
    }

    /// One `name: words` line per part; words are separated by spaces.
    fn describe(&self) -> String {
        let mut text = String::new();
        let (mut output, mut archive) = (Vec::new(), Vec::new());
        self.push_output(&mut output, Path::new("{object}"));
        self.push_archive(&mut archive);
        line(&mut text, "compiler", &self.compiler.describe());
        line(&mut text, "family", self.family.name());
        line(&mut text, "flags", &words(&self.flags));
        line(&mut text, "level-hot", self.levels[0]);
        line(&mut text, "level-light", self.levels[1]);
        line(&mut text, "user-flags", &words(&self.user_flags));
        line(&mut text, "output", &words(&output));
        line(&mut text, "object-extension", self.object_extension());
        line(&mut text, "archiver", &self.archiver.describe());
        line(&mut text, "archive", &(words(&archive) + " {objects}"));
        line(&mut text, "library", &self.library.to_string_lossy());
        if let Some(include) = &self.include {
            let value = String::from("INCLUDE=") + &include.to_string_lossy();
            line(&mut text, "env", &value);
        }
        for link in &self.links {
            line(&mut text, "link", &link.to_string_lossy());
        }
        line(&mut text, "watch", &words(&self.read));
        text
    }
}

fn line(text: &mut String, name: &str, value: &str) {
    text.push_str(name);
    text.push_str(": ");
    text.push_str(value);
    text.push('\n');
}

fn words(args: &[OsString]) -> String {
    let mut text = String::new();
    for arg in args {
        if !text.is_empty() {
            text.push(' ');
        }
        text.push_str(&arg.to_string_lossy());
    }
    text
}

fn joined(a: &str, b: &Path) -> OsString {
    let mut s = OsString::from(a);
    s.push(b);
    s
}

/// Ends the build with `message` alone: cargo shows what the script wrote to
/// stderr and, since it prints its `cargo:` lines only at the end, nothing
/// else. A message is formatted straight to stderr (a `String` per message
/// cost this script's compile 1% more).
fn stop(message: fmt::Arguments) -> ! {
    eprintln!("{}", message);
    std::process::exit(1)
}

fn cannot_start(tool: &Tool, e: std::io::Error, advice: &str) -> ! {
    stop(format_args!(
        "morvel-macros cannot start `{}`: {}.\n{}",
        tool.describe(),
        e,
        advice
    ))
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
fn file_stem(path: &Path) -> String {
    let mut name = path
        .file_name()
        .unwrap_or_default()
        .to_string_lossy()
        .to_ascii_lowercase();
    if name.ends_with(".exe") {
        name.truncate(name.len() - 4);
    }
    name
}

fn family_from_name(path: &Path) -> Option<Family> {
    let stem = file_stem(path);
    if stem == "cl" {
        Some(Family::Msvc)
    } else if has(&stem, "clang-cl") {
        Some(Family::ClangCl)
    } else if has(&stem, "clang") {
        Some(Family::Clang)
    } else if has(&stem, "g++") || has(&stem, "gcc") {
        Some(Family::Gnu)
    } else {
        None
    }
}

/// For a name that says nothing (`c++`, `CC`, a wrapper): what the compiler
/// answers to `--version`: cl.exe's banner (which it prints to stderr before
/// it complains that it takes no such option, so both streams are read and
/// the status is not), "clang version" or "Apple clang version", else a
/// GNU-style driver ("Free Software Foundation", and the drivers that copy
/// its options). None when it does not start.
fn family_from_version(compiler: &Tool) -> Option<Family> {
    let answer = compiler
        .command(&[OsString::from("--version")])
        .stdin(Stdio::null())
        .output()
        .ok()?;
    let text = String::from_utf8_lossy(&answer.stdout).into_owned()
        + &String::from_utf8_lossy(&answer.stderr);
    Some(if has(&text, "Microsoft (R) C/C++") {
        Family::Msvc
    } else if has(&text, "clang") {
        Family::Clang
    } else {
        Family::Gnu
    })
}

/// `name` as the system finds a program: a path as it is, a bare name on
/// `PATH` (with the platform's `.exe` where it has none).
fn find_program(name: &Path) -> Option<PathBuf> {
    if name.components().count() != 1 {
        return program_at(name.to_path_buf(), name);
    }
    let path = env::var_os("PATH").unwrap_or_default();
    for dir in env::split_paths(&path) {
        if let Some(program) = program_at(dir.join(name), name) {
            return Some(program);
        }
    }
    None
}

/// `candidate`, or `candidate.exe` where the platform has `.exe` and `name`
/// no extension, if it is a file.
fn program_at(mut candidate: PathBuf, name: &Path) -> Option<PathBuf> {
    if candidate.is_file() {
        return Some(candidate);
    }
    if !env::consts::EXE_EXTENSION.is_empty() && name.extension().is_none() {
        candidate.set_extension(env::consts::EXE_EXTENSION);
        if candidate.is_file() {
            return Some(candidate);
        }
    }
    None
}

/// A tool variable's value: the whole value when it names a file (a Windows
/// path may hold spaces), else its words split at whitespace, the first
/// found as a program.
fn tool_from_value(value: &OsStr) -> Option<Tool> {
    if Path::new(value).is_file() {
        return Some(Tool::new(PathBuf::from(value)));
    }
    let mut words = Vec::new();
    push_words(&mut words, &value.to_string_lossy());
    if words.is_empty() {
        return None;
    }
    Some(Tool {
        program: find_program(Path::new(&words[0]))?,
        leading: words[1..].to_vec(),
    })
}

/// Appends the words of `text`, split at whitespace.
fn push_words(args: &mut Vec<OsString>, text: &str) {
    for word in text.split_ascii_whitespace() {
        args.push(OsString::from(word));
    }
}

/// The build's target as the plan needs it, and the variables read so far.
struct Target {
    triple: String,
    host: String,
    read: Vec<OsString>,
}

impl Target {
    fn windows(&self) -> bool {
        has(&self.triple, "-windows")
    }

    fn msvc(&self) -> bool {
        self.windows() && self.triple.ends_with("-msvc")
    }

    fn apple(&self) -> bool {
        has(&self.triple, "-apple-")
    }

    /// A variable a user may set; cargo is told to watch it. `PATH` is not
    /// read through here: the core would be built again whenever a shell's
    /// `PATH` differs from the last one's.
    fn var(&mut self, name: &str) -> Option<OsString> {
        self.read.push(OsString::from(name));
        env::var_os(name)
    }

    /// The first set of `KIND_<target>`, `KIND_<target_with_underscores>`,
    /// `HOST_KIND` (`TARGET_KIND` when not building for the host), `KIND`,
    /// with its name. All of them are watched.
    fn tool_var(&mut self, kind: &str) -> Option<(String, OsString)> {
        let mut underscored = String::new();
        for c in self.triple.chars() {
            underscored.push(if c == '-' { '_' } else { c });
        }
        let scope = if self.triple == self.host {
            "HOST"
        } else {
            "TARGET"
        };
        let names = [
            format!("{}_{}", kind, self.triple),
            format!("{}_{}", kind, underscored),
            format!("{}_{}", scope, kind),
            kind.to_string(),
        ];
        let mut found = None;
        for name in &names {
            if let Some(value) = self.var(name) {
                if found.is_none() {
                    found = Some((name.clone(), value));
                }
            }
        }
        found
    }

    /// The program that a tool variable names, if one is set; stops the
    /// build when it names none.
    fn tool(&mut self, kind: &str) -> Option<Tool> {
        let (name, value) = self.tool_var(kind)?;
        match tool_from_value(&value) {
            Some(tool) => Some(tool),
            None => self.no_tool(format_args!(
                "{} names `{}`, which is not found",
                name,
                value.to_string_lossy()
            )),
        }
    }

    /// What to install or set when no compiler can be started.
    fn advice(&self) -> &'static str {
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

    fn no_tool(&self, what: fmt::Arguments) -> ! {
        stop(format_args!(
            "morvel-macros needs a C++20 compiler to build its core: {}.\n{}",
            what,
            self.advice()
        ))
    }
}

/// The architecture's name in Visual Studio's tool directories, and the
/// workload component that installs its compiler.
fn msvc_arch(triple: &str) -> Option<(&'static str, &'static str)> {
    let x86 = "Microsoft.VisualStudio.Component.VC.Tools.x86.x64";
    match &triple[..find(triple, "-").unwrap_or(triple.len())] {
        "x86_64" => Some(("x64", x86)),
        "i586" | "i686" => Some(("x86", x86)),
        "aarch64" => Some(("arm64", "Microsoft.VisualStudio.Component.VC.Tools.ARM64")),
        _ => None,
    }
}

/// The subdirectory of `dir` that holds `inner` and has the highest dotted
/// version number as its name (`14.38.33130`, `10.0.22621.0`).
fn newest_version(dir: &Path, inner: &str) -> Option<PathBuf> {
    let mut newest: Option<(Vec<u32>, PathBuf)> = None;
    for entry in fs::read_dir(dir).ok()? {
        let path = match entry {
            Ok(entry) => entry.path(),
            Err(_) => continue,
        };
        let version = match path.file_name() {
            Some(name) => version(&name.to_string_lossy()),
            None => None,
        };
        if let Some(version) = version {
            let newer = match &newest {
                Some((best, _)) => version > *best,
                None => true,
            };
            if newer && path.join(inner).exists() {
                newest = Some((version, path));
            }
        }
    }
    newest.map(|(_, path)| path)
}

/// The parts of a dotted version number, if every part is a number. Split
/// with `find`: `str::split` brings a searcher that costs this script's
/// compile 1.5% more instructions (13 M).
fn version(name: &str) -> Option<Vec<u32>> {
    let mut parts = Vec::new();
    let mut rest = name;
    while let Some(dot) = find(rest, ".") {
        parts.push(rest[..dot].parse::<u32>().ok()?);
        rest = &rest[dot + 1..];
    }
    parts.push(rest.parse::<u32>().ok()?);
    Some(parts)
}

fn under(dir: &Path, parts: &[&str]) -> PathBuf {
    let mut path = dir.to_path_buf();
    for part in parts {
        path.push(part);
    }
    path
}

/// cl.exe and lib.exe of the newest Visual Studio that has the C++ tools for
/// the target, through its own locator `vswhere.exe` (on `PATH`, else where
/// the installer puts it), and the `INCLUDE` path that a developer prompt
/// would set: the tool set's headers and the newest Windows SDK's C runtime
/// (`ucrt`) and, where present, `shared` and `um`. Linking is rustc's, which
/// finds the libraries itself, so `LIB` is left alone.
fn visual_studio(target: &mut Target) -> (PathBuf, PathBuf, OsString) {
    let missing = "`cl.exe` is not on PATH, and no Visual Studio with the C++ tools was found";
    let (arch, component) = match msvc_arch(&target.triple) {
        Some(arch) => arch,
        None => target.no_tool(format_args!("{}", missing)),
    };
    let host = msvc_arch(&target.host).map_or("x64", |(arch, _)| arch);
    let program_files = match target.var("ProgramFiles(x86)") {
        Some(dir) => PathBuf::from(dir),
        None => PathBuf::from(r"C:\Program Files (x86)"),
    };
    let installer = under(
        &program_files,
        &["Microsoft Visual Studio", "Installer", "vswhere.exe"],
    );
    let vswhere = match find_program(Path::new("vswhere.exe")) {
        Some(vswhere) => vswhere,
        None => installer,
    };
    let mut args = Vec::new();
    push_words(&mut args, "-latest -products * -requires");
    args.push(OsString::from(component));
    push_words(&mut args, "-property installationPath");
    let mut locate = Tool::new(vswhere).command(&args);
    let installation = match locate.stdin(Stdio::null()).output() {
        Ok(answer) => String::from_utf8_lossy(&answer.stdout).trim().to_string(),
        Err(_) => target.no_tool(format_args!("{}", missing)),
    };
    let tools = match newest_version(
        &under(Path::new(&installation), &["VC", "Tools", "MSVC"]),
        "bin",
    ) {
        Some(tools) if !installation.is_empty() => tools,
        _ => target.no_tool(format_args!("{}", missing)),
    };
    let bin = under(&tools, &["bin", &format!("Host{}", host), arch]);
    if !bin.join("cl.exe").is_file() {
        target.no_tool(format_args!("{}", missing));
    }
    let mut include = vec![tools.join("include")];
    if let Some(sdk) = newest_version(
        &under(&program_files, &["Windows Kits", "10", "Include"]),
        "ucrt",
    ) {
        for part in &["ucrt", "shared", "um"] {
            if sdk.join(*part).is_dir() {
                include.push(sdk.join(*part));
            }
        }
    }
    let include = match env::join_paths(include) {
        Ok(include) => include,
        Err(e) => stop(format_args!("cannot set INCLUDE: {}", e)),
    };
    (bin.join("cl.exe"), bin.join("lib.exe"), include)
}

/// The archiver that goes with a compiler: lib.exe with cl, llvm-lib with
/// clang-cl (with the same version suffix), else `ar` (with a cross
/// compiler's prefix: `x86_64-w64-mingw32-g++` goes with
/// `x86_64-w64-mingw32-ar`).
fn archiver_name(compiler: &Path, family: Family) -> String {
    let stem = file_stem(compiler);
    match family {
        Family::Msvc => String::from("lib.exe"),
        Family::ClangCl => {
            String::from("llvm-lib")
                + &stem[find(&stem, "clang-cl").unwrap_or(0) + "clang-cl".len()..]
        }
        Family::Gnu | Family::Clang => {
            let mut at = stem.len();
            for name in &["clang", "g++", "gcc", "c++"] {
                at = at.min(find(&stem, name).unwrap_or(at));
            }
            let prefix = if stem[..at].ends_with("-") {
                &stem[..at]
            } else {
                ""
            };
            String::from(prefix) + "ar"
        }
    }
}

fn cargo_var(name: &str) -> String {
    match env::var(name) {
        Ok(value) => value,
        Err(_) => stop(format_args!(
            "{} is not set: build.rs runs under cargo",
            name
        )),
    }
}

fn make_plan() -> Plan {
    let triple = cargo_var("TARGET");
    let host = match env::var("HOST") {
        Ok(host) => host,
        Err(_) => triple.clone(),
    };
    let src = PathBuf::from(cargo_var("CARGO_MANIFEST_DIR")).join("src");
    let out_dir = PathBuf::from(cargo_var("OUT_DIR"));
    let mut target = Target {
        triple,
        host,
        read: Vec::new(),
    };

    let mut vs_lib = None;
    let mut include = None;
    let compiler = match target.tool("CXX") {
        Some(tool) => tool,
        // cl.exe of a developer prompt, which puts it on PATH and sets
        // INCLUDE, else through the Visual Studio locator.
        None if target.msvc() => match find_program(Path::new("cl.exe")) {
            Some(program) if target.var("INCLUDE").is_some() => Tool::new(program),
            _ => {
                let (cl, lib, vs_include) = visual_studio(&mut target);
                vs_lib = Some(lib);
                include = Some(vs_include);
                Tool::new(cl)
            }
        },
        None => {
            let default = if target.windows() { "g++" } else { "c++" };
            match find_program(Path::new(default)) {
                Some(program) => Tool::new(program),
                None => target.no_tool(format_args!("`{}` is not on PATH", default)),
            }
        }
    };
    let family = match family_from_name(compiler.named()) {
        Some(family) => family,
        None => match family_from_version(&compiler) {
            Some(family) => family,
            None => target.no_tool(format_args!("`{}` does not start", compiler.describe())),
        },
    };
    let archiver = match target.tool("AR") {
        Some(tool) => tool,
        None => {
            // Next to the compiler first.
            let name = archiver_name(compiler.named(), family);
            let beside = match compiler.named().parent() {
                Some(dir) => dir.join(&name),
                None => PathBuf::new(),
            };
            let program = match vs_lib {
                Some(lib) => Some(lib),
                None if beside.is_file() => Some(beside),
                None => find_program(Path::new(&name)),
            };
            match program {
                Some(program) => Tool::new(program),
                None => target.no_tool(format_args!("its archiver `{}` is not found", name)),
            }
        }
    };
    let user_flags = match target.tool_var("CXXFLAGS") {
        Some((_, flags)) => {
            let mut words = Vec::new();
            push_words(&mut words, &flags.to_string_lossy());
            words
        }
        None => Vec::new(),
    };

    let mut flags = Vec::new();
    if family.msvc_style() {
        // Rust's MSVC targets link the C runtime as a DLL unless the crate
        // is built with `crt-static`; the objects must ask for the same one.
        // The sources are UTF-8, whatever the system's code page.
        let features = env::var("CARGO_CFG_TARGET_FEATURE").unwrap_or_default();
        let crt = if has(&format!(",{},", features), ",crt-static,") {
            "/MT"
        } else {
            "/MD"
        };
        for flag in &[
            "/nologo",
            "/std:c++20",
            "/EHs-c-",
            "/GR-",
            "/D_HAS_EXCEPTIONS=0",
            "/DNDEBUG",
            "/utf-8",
            crt,
            "/c",
        ] {
            flags.push(OsString::from(*flag));
        }
        flags.push(joined("/I", &src));
    } else {
        // Not -fPIC on Windows, where all code is position independent
        // (older MinGW g++ warn that the flag is ignored).
        let pic = if target.windows() { "" } else { "-fPIC" };
        for flag in &[
            "-std=c++20",
            pic,
            "-fvisibility=hidden",
            "-fno-exceptions",
            "-fno-rtti",
            "-DNDEBUG",
            "-c",
        ] {
            if !flag.is_empty() {
                flags.push(OsString::from(*flag));
            }
        }
        if target.apple() {
            // Objects for the macOS release that rustc links for, not the
            // SDK's own (the linker warns about newer objects).
            let rust_default = if target.triple.starts_with("aarch64") {
                "11.0"
            } else {
                "10.12"
            };
            let version = match target.var("MACOSX_DEPLOYMENT_TARGET") {
                Some(version) => version,
                None => OsString::from(rust_default),
            };
            flags.push(joined("-mmacosx-version-min=", Path::new(&version)));
        }
        flags.push(joined("-I", &src));
    }

    // The library is named as rustc looks for it on the target.
    let library = out_dir.join(if target.msvc() {
        "morvel_core.lib"
    } else {
        "libmorvel_core.a"
    });
    let links = vec![
        joined("cargo:rustc-link-search=native=", &out_dir),
        OsString::from("cargo:rustc-link-lib=static=morvel_core"),
    ];
    Plan {
        compiler,
        family,
        flags,
        levels: levels(family),
        user_flags,
        archiver,
        library,
        include,
        links,
        advice: target.advice(),
        read: target.read,
    }
}

struct Source {
    path: PathBuf,
    /// The path under src/, with `/` between its parts, as the hot list and
    /// the units' `#include`s write it: the list is matched against it as
    /// text (comparing `Path`s part by part cost this script's compile 2%).
    name: String,
    size: u64,
    hot: bool,
    unit: usize,
}

// A file's share of the compile time: its size, weighted by what a byte
// costs at its level (with 12 units, 117 M compiler instructions a KB of the
// hot sources and 67 M of the light ones with g++, so a light byte counts as
// 4/7 of a hot one; this gives the hot sources two units of twelve).
fn weight(file: &Source) -> u64 {
    file.size * if file.hot { 7 } else { 4 }
}

/// The `.cpp` files under `dir` (`prefix` under src/) in path order; every
/// directory, source and header goes to `watch`.
fn sources(dir: &Path, prefix: &str, out: &mut Vec<Source>, watch: &mut Vec<PathBuf>) {
    let mut paths = Vec::new();
    match fs::read_dir(dir) {
        Ok(entries) => {
            // Each entry matched rather than `flatten`ed: the adapter costs
            // this script's compile 1% more instructions (8 M).
            for entry in entries {
                match entry {
                    Ok(entry) => paths.push(entry.path()),
                    Err(_) => continue,
                }
            }
        }
        Err(e) => stop(format_args!("cannot read {}: {}", dir.display(), e)),
    }
    // An insertion sort: a few dozen entries (the library's sort costs this
    // script's compile 5% more instructions).
    for i in 1..paths.len() {
        let mut j = i;
        while j > 0 && paths[j] < paths[j - 1] {
            paths.swap(j, j - 1);
            j -= 1;
        }
    }
    for path in paths {
        let mut name = String::from(prefix);
        if let Some(file_name) = path.file_name() {
            name.push_str(&file_name.to_string_lossy());
        }
        let ext = match path.extension() {
            Some(ext) => ext,
            None => OsStr::new(""),
        };
        if path.is_dir() {
            watch.push(path.clone());
            name.push('/');
            sources(&path, &name, out, watch);
        } else if ext == "cpp" || ext == "h" {
            watch.push(path.clone());
            if ext == "cpp" {
                let size = match fs::metadata(&path) {
                    Ok(metadata) => metadata.len(),
                    Err(_) => 0,
                };
                out.push(Source {
                    path,
                    name,
                    size,
                    hot: false,
                    unit: usize::MAX,
                });
            }
        }
    }
}

/// Marks the sources that `list` names: one path under src/ per line, with
/// `/` between its parts; blank lines and lines from `#` on are skipped.
fn mark_hot(list: &Path, files: &mut [Source]) {
    let text = match fs::read_to_string(list) {
        Ok(text) => text,
        Err(e) => stop(format_args!("cannot read {}: {}", list.display(), e)),
    };
    // Line by line with `find`: `str::lines` costs this script's compile 2%
    // more instructions (17 M).
    let mut rest = &text[..];
    while !rest.is_empty() {
        let end = find(rest, "\n").unwrap_or(rest.len());
        let line = rest[..end].trim();
        rest = &rest[(end + 1).min(rest.len())..];
        if line.is_empty() || line.starts_with("#") {
            continue;
        }
        let mut found = false;
        for file in files.iter_mut() {
            if file.name == line {
                file.hot = true;
                found = true;
            }
        }
        if !found {
            stop(format_args!(
                "{} names `{}`, which is not a source under src/",
                list.display(),
                line
            ));
        }
    }
}

// The sources go into at most this many units, and at least one per level.
// Fewer units cost less CPU time, since every further unit repeats the
// standard headers and the inline code they hold (about 0.19 G compiler
// instructions with g++), but more run in parallel. With 12 (two at the hot
// level) the longest unit takes 1.40 G with g++ and 1.63 G with clang against
// 1.75 G and 2.02 G with 8, all of them 9% and 8% more (13.41 G, 14.84 G);
// 14 units take the longest to 1.26 G with g++ for 4% more again.
const MAX_UNITS: usize = 12;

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
fn partition(files: &mut [Source], jobs: usize) -> (usize, usize) {
    let mut cost = [0u64; 2];
    for file in files.iter() {
        cost[file.hot as usize] += weight(file);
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
    let mut load = vec![0u64; units];
    for _ in 0..files.len() {
        // The costliest file not yet dealt (the first in path order of
        // equals) goes to the unit of its level with the least so far (the
        // first of equals).
        let mut next = files.len();
        for f in 0..files.len() {
            if files[f].unit == usize::MAX
                && (next == files.len() || weight(&files[f]) > weight(&files[next]))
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
        load[unit] += weight(&files[next]);
    }
    (units, hot)
}

fn main() {
    let plan = make_plan();
    if let Some(value) = env::var_os("MORVEL_BUILD_PLAN") {
        if value == "print" {
            print!("{}", plan.describe());
            return;
        }
    }
    let src = PathBuf::from(cargo_var("CARGO_MANIFEST_DIR")).join("src");
    let obj_dir = PathBuf::from(cargo_var("OUT_DIR")).join("core");
    let list = src.join("hot-sources.txt");
    let mut watch = Vec::new();
    watch.push(PathBuf::from("build.rs"));
    watch.push(list.clone());
    let mut files = Vec::new();
    sources(&src, "", &mut files, &mut watch);
    mark_hot(&list, &mut files);
    let jobs = match env::var("NUM_JOBS")
        .ok()
        .and_then(|n| n.parse::<usize>().ok())
    {
        Some(n) if n > 0 => n,
        _ => std::thread::available_parallelism().map_or(4, |n| n.get()),
    };
    let (units, hot) = partition(&mut files, jobs);

    if let Err(e) = fs::create_dir_all(&obj_dir) {
        stop(format_args!("cannot create {}: {}", obj_dir.display(), e));
    }
    let mut archive = Vec::new();
    plan.push_archive(&mut archive);
    let mut children: Vec<Child> = Vec::new();
    let mut ok = Vec::new();
    for unit in 0..units {
        let mut text = String::new();
        for file in &files {
            if file.unit == unit {
                text.push_str("#include \"");
                text.push_str(&file.name);
                text.push_str("\"\n");
            }
        }
        let unit_path = obj_dir.join(format!("unit{}.cpp", unit));
        let object = unit_path.with_extension(plan.object_extension());
        // Written only when it changed, so that its time tells the truth.
        let same = match fs::read(&unit_path) {
            Ok(old) => old == text.as_bytes(),
            Err(_) => false,
        };
        if !same {
            if let Err(e) = fs::write(&unit_path, &text) {
                stop(format_args!("cannot write {}: {}", unit_path.display(), e));
            }
        }
        // As many units run at once as cargo allows jobs: with one job and
        // two levels, the second unit waits for the first.
        if unit >= jobs {
            ok.push(succeeded(&mut children[unit - jobs]));
        }
        let mut args = plan.flags.clone();
        push_words(&mut args, plan.levels[if unit < hot { 0 } else { 1 }]);
        for flag in &plan.user_flags {
            args.push(flag.clone());
        }
        args.push(unit_path.into());
        plan.push_output(&mut args, &object);
        match plan.run(&plan.compiler, &args).spawn() {
            Ok(child) => children.push(child),
            Err(e) => cannot_start(&plan.compiler, e, plan.advice),
        }
        archive.push(object.into());
    }
    for child in &mut children[ok.len()..] {
        ok.push(succeeded(child));
    }
    let mut failed = String::new();
    for file in &files {
        if !ok[file.unit] {
            failed.push_str(if failed.is_empty() { "" } else { ", " });
            failed.push_str(&file.path.to_string_lossy());
        }
    }
    if !failed.is_empty() {
        stop(format_args!(
            "the C++ compiler failed on a unit of {}",
            failed
        ));
    }

    let _ = fs::remove_file(&plan.library);
    match plan.run(&plan.archiver, &archive).status() {
        Ok(status) if status.success() => {}
        Ok(_) => stop(format_args!(
            "`{}` failed to build the core library",
            plan.archiver.describe()
        )),
        Err(e) => cannot_start(&plan.archiver, e, plan.advice),
    }

    // Printed only now: a build that failed printed nothing but its message.
    for path in &watch {
        println!("cargo:rerun-if-changed={}", path.display());
    }
    for name in &plan.read {
        println!("cargo:rerun-if-env-changed={}", name.to_string_lossy());
    }
    for link in &plan.links {
        println!("{}", link.to_string_lossy());
    }
}

fn succeeded(child: &mut Child) -> bool {
    match child.wait() {
        Ok(status) => status.success(),
        Err(_) => false,
    }
}
