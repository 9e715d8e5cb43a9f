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

    fn command(&self) -> Command {
        let mut command = Command::new(&self.program);
        command.args(&self.leading);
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
        let mut text = self.program.display().to_string();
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
    links: Vec<String>,
    /// The variables read that a user sets: cargo runs the script again when
    /// one of them changes.
    read: Vec<String>,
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

    fn output_args(&self, object: &Path) -> Vec<OsString> {
        if self.family.msvc_style() {
            vec![joined("/Fo", object)]
        } else {
            vec![OsString::from("-o"), object.into()]
        }
    }

    fn archive_args(&self) -> Vec<OsString> {
        if self.family.msvc_style() {
            vec![OsString::from("/NOLOGO"), joined("/OUT:", &self.library)]
        } else {
            vec![OsString::from("crs"), self.library.clone().into()]
        }
    }

    fn run(&self, tool: &Tool, args: &[OsString]) -> Command {
        let mut command = tool.command();
        command.args(args);
        if let Some(include) = &self.include {
            command.env("INCLUDE", include);
        }
        command
    }

    /// One `name: words` line per part; words are separated by spaces.
    fn describe(&self) -> String {
        let mut text = String::new();
        let mut line = |name: &str, value: &str| {
            text.push_str(name);
            text.push_str(": ");
            text.push_str(value);
            text.push('\n');
        };
        line("compiler", &self.compiler.describe());
        line("family", self.family.name());
        line("flags", &words(&self.flags));
        line("level-hot", self.levels[0]);
        line("level-light", self.levels[1]);
        line("user-flags", &words(&self.user_flags));
        line("output", &words(&self.output_args(Path::new("{object}"))));
        line("object-extension", self.object_extension());
        line("archiver", &self.archiver.describe());
        line("archive", &(words(&self.archive_args()) + " {objects}"));
        line("library", &self.library.display().to_string());
        if let Some(include) = &self.include {
            line(
                "env",
                &(String::from("INCLUDE=") + &include.to_string_lossy()),
            );
        }
        for link in &self.links {
            line("link", link);
        }
        line("watch", &self.read.join(" "));
        text
    }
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
/// else.
fn stop(message: &str) -> ! {
    eprintln!("{}", message);
    std::process::exit(1)
}

fn cannot_start(tool: &Tool, e: std::io::Error, advice: &str) -> ! {
    stop(&format!(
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
        .command()
        .arg("--version")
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
    let mut dirs = vec![PathBuf::new()];
    if name.components().count() == 1 {
        dirs = env::split_paths(&env::var_os("PATH").unwrap_or_default()).collect();
    }
    for dir in dirs {
        let mut candidate = dir.join(name);
        if candidate.is_file() {
            return Some(candidate);
        }
        if !env::consts::EXE_EXTENSION.is_empty() && name.extension().is_none() {
            candidate.set_extension(env::consts::EXE_EXTENSION);
            if candidate.is_file() {
                return Some(candidate);
            }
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
    let mut words = split_words(value);
    if words.is_empty() {
        return None;
    }
    let program = find_program(Path::new(&words.remove(0)))?;
    Some(Tool {
        program,
        leading: words,
    })
}

fn split_words(text: &OsStr) -> Vec<OsString> {
    let mut words = Vec::new();
    for word in text.to_string_lossy().split_ascii_whitespace() {
        words.push(OsString::from(word));
    }
    words
}

/// The build's target as the plan needs it, and the variables read so far.
struct Target {
    triple: String,
    host: String,
    read: Vec<String>,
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
        self.read.push(name.to_string());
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
        for name in names {
            if let Some(value) = self.var(&name) {
                if found.is_none() {
                    found = Some((name, value));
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
            None => self.no_tool(&format!(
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

    fn no_tool(&self, what: &str) -> ! {
        stop(&format!(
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
    for entry in fs::read_dir(dir).ok()?.flatten() {
        let path = entry.path();
        let mut version = Vec::new();
        for part in path
            .file_name()
            .unwrap_or_default()
            .to_string_lossy()
            .split('.')
        {
            version.push(part.parse::<u32>().unwrap_or(u32::MAX));
        }
        let newer = match &newest {
            Some((best, _)) => version > *best,
            None => true,
        };
        if newer && !version.contains(&u32::MAX) && path.join(inner).exists() {
            newest = Some((version, path));
        }
    }
    newest.map(|(_, path)| path)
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
        None => target.no_tool(missing),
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
    let mut locate = Command::new(&vswhere);
    locate.args([
        "-latest",
        "-products",
        "*",
        "-requires",
        component,
        "-property",
        "installationPath",
    ]);
    let installation = match locate.stdin(Stdio::null()).output() {
        Ok(answer) => String::from_utf8_lossy(&answer.stdout).trim().to_string(),
        Err(_) => target.no_tool(missing),
    };
    let tools = match newest_version(
        &under(Path::new(&installation), &["VC", "Tools", "MSVC"]),
        "bin",
    ) {
        Some(tools) if !installation.is_empty() => tools,
        _ => target.no_tool(missing),
    };
    let bin = under(&tools, &["bin", &format!("Host{}", host), arch]);
    if !bin.join("cl.exe").is_file() {
        target.no_tool(missing);
    }
    let mut include = vec![tools.join("include")];
    if let Some(sdk) = newest_version(
        &under(&program_files, &["Windows Kits", "10", "Include"]),
        "ucrt",
    ) {
        for part in ["ucrt", "shared", "um"] {
            if sdk.join(part).is_dir() {
                include.push(sdk.join(part));
            }
        }
    }
    let include =
        env::join_paths(include).unwrap_or_else(|e| stop(&format!("cannot set INCLUDE: {}", e)));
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
            for name in ["clang", "g++", "gcc", "c++"] {
                at = at.min(find(&stem, name).unwrap_or(at));
            }
            let prefix = if stem[..at].ends_with('-') {
                &stem[..at]
            } else {
                ""
            };
            String::from(prefix) + "ar"
        }
    }
}

fn cargo_var(name: &str) -> String {
    env::var(name)
        .unwrap_or_else(|_| stop(&format!("{} is not set: build.rs runs under cargo", name)))
}

fn make_plan() -> Plan {
    let triple = cargo_var("TARGET");
    let host = env::var("HOST").unwrap_or_else(|_| triple.clone());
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
                None => target.no_tool(&format!("`{}` is not on PATH", default)),
            }
        }
    };
    let family = match family_from_name(compiler.named()) {
        Some(family) => family,
        None => match family_from_version(&compiler) {
            Some(family) => family,
            None => target.no_tool(&format!("`{}` does not start", compiler.describe())),
        },
    };
    let archiver = match target.tool("AR") {
        Some(tool) => tool,
        None => {
            // Next to the compiler first.
            let name = archiver_name(compiler.named(), family);
            let beside = compiler.named().parent().map(|dir| dir.join(&name));
            match vs_lib
                .or(beside.filter(|path| path.is_file()))
                .or_else(|| find_program(Path::new(&name)))
            {
                Some(program) => Tool::new(program),
                None => target.no_tool(&format!("its archiver `{}` is not found", name)),
            }
        }
    };
    let user_flags = match target.tool_var("CXXFLAGS") {
        Some((_, flags)) => split_words(&flags),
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
        for flag in [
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
            flags.push(OsString::from(flag));
        }
        flags.push(joined("/I", &src));
    } else {
        // Not -fPIC on Windows, where all code is position independent
        // (older MinGW g++ warn that the flag is ignored).
        let pic = if target.windows() { "" } else { "-fPIC" };
        for flag in [
            "-std=c++20",
            pic,
            "-fvisibility=hidden",
            "-fno-exceptions",
            "-fno-rtti",
            "-DNDEBUG",
            "-c",
        ] {
            if !flag.is_empty() {
                flags.push(OsString::from(flag));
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
            let version = target
                .var("MACOSX_DEPLOYMENT_TARGET")
                .unwrap_or_else(|| rust_default.into());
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
        format!("cargo:rustc-link-search=native={}", out_dir.display()),
        String::from("cargo:rustc-link-lib=static=morvel_core"),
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
    size: u64,
    hot: bool,
    unit: usize,
}

// A file's share of the compile time: its size, weighted by what a byte
// costs at its level (a byte at the light level about 70% of one at the hot).
fn weight(file: &Source) -> u64 {
    file.size * if file.hot { 10 } else { 7 }
}

/// The `.cpp` files under `dir` in path order; every directory, source and
/// header goes to `watch`.
fn sources(dir: &Path, out: &mut Vec<Source>, watch: &mut Vec<PathBuf>) {
    let mut paths = Vec::new();
    match fs::read_dir(dir) {
        Ok(entries) => {
            for entry in entries.flatten() {
                paths.push(entry.path());
            }
        }
        Err(e) => stop(&format!("cannot read {}: {}", dir.display(), e)),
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
        let ext = path.extension().unwrap_or_default();
        if path.is_dir() {
            watch.push(path.clone());
            sources(&path, out, watch);
        } else if ext == "cpp" || ext == "h" {
            watch.push(path.clone());
            if ext == "cpp" {
                let size = fs::metadata(&path).map_or(0, |m| m.len());
                out.push(Source {
                    path,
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
fn mark_hot(list: &Path, src: &Path, files: &mut [Source]) {
    let text = fs::read_to_string(list)
        .unwrap_or_else(|e| stop(&format!("cannot read {}: {}", list.display(), e)));
    for line in text.lines() {
        let line = line.trim();
        if line.is_empty() || line.starts_with('#') {
            continue;
        }
        let path = src.join(line);
        match files.iter_mut().find(|f| f.path == path) {
            Some(file) => file.hot = true,
            None => stop(&format!(
                "{} names `{}`, which is not a source under src/",
                list.display(),
                line
            )),
        }
    }
}

// The sources go into at most this many units, and at least one per level.
// Fewer units cost less CPU time, since every further unit repeats the
// standard headers and the inline code they hold, but more run in parallel.
// With 8 (one at the hot level, seven light) the longest unit holds
// syntax/expr.cpp or a little more; in compiler instructions against 7
// units: the longest 1.69 G against 1.91 G with g++ and 1.90 G against
// 2.21 G with clang, all of them 1.9% and 1.5% more (11.95 G, 13.18 G).
// A ninth unit leaves syntax/expr.cpp alone in its unit (1.64 G, 1.81 G)
// and costs 5% more than 7.
const MAX_UNITS: usize = 8;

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
    if env::var_os("MORVEL_BUILD_PLAN").map_or(false, |v| v == "print") {
        print!("{}", plan.describe());
        return;
    }
    let src = PathBuf::from(cargo_var("CARGO_MANIFEST_DIR")).join("src");
    let obj_dir = PathBuf::from(cargo_var("OUT_DIR")).join("core");
    let list = src.join("hot-sources.txt");
    let mut watch = vec![PathBuf::from("build.rs"), list.clone()];
    let mut files = Vec::new();
    sources(&src, &mut files, &mut watch);
    mark_hot(&list, &src, &mut files);
    let jobs = match env::var("NUM_JOBS")
        .ok()
        .and_then(|n| n.parse::<usize>().ok())
    {
        Some(n) if n > 0 => n,
        _ => std::thread::available_parallelism().map_or(4, |n| n.get()),
    };
    let (units, hot) = partition(&mut files, jobs);

    if let Err(e) = fs::create_dir_all(&obj_dir) {
        stop(&format!("cannot create {}: {}", obj_dir.display(), e));
    }
    let mut objects = Vec::new();
    let mut children: Vec<Child> = Vec::new();
    let mut ok = Vec::new();
    for unit in 0..units {
        let mut text = String::new();
        for file in &files {
            if file.unit == unit {
                text.push_str("#include \"");
                for c in file
                    .path
                    .strip_prefix(&src)
                    .unwrap_or(&file.path)
                    .to_string_lossy()
                    .chars()
                {
                    text.push(if c == '\\' { '/' } else { c });
                }
                text.push_str("\"\n");
            }
        }
        let unit_path = obj_dir.join(format!("unit{}.cpp", unit));
        let object = unit_path.with_extension(plan.object_extension());
        // Written only when it changed, so that its time tells the truth.
        if fs::read(&unit_path).ok().as_deref() != Some(text.as_bytes()) {
            if let Err(e) = fs::write(&unit_path, &text) {
                stop(&format!("cannot write {}: {}", unit_path.display(), e));
            }
        }
        // As many units run at once as cargo allows jobs: with one job and
        // two levels, the second unit waits for the first.
        if unit >= jobs {
            ok.push(children[unit - jobs].wait().map_or(false, |s| s.success()));
        }
        let mut args = plan.flags.clone();
        args.append(&mut split_words(OsStr::new(
            plan.levels[if unit < hot { 0 } else { 1 }],
        )));
        args.extend_from_slice(&plan.user_flags);
        args.push(unit_path.into());
        args.append(&mut plan.output_args(&object));
        match plan.run(&plan.compiler, &args).spawn() {
            Ok(child) => children.push(child),
            Err(e) => cannot_start(&plan.compiler, e, plan.advice),
        }
        objects.push(OsString::from(object));
    }
    for child in &mut children[ok.len()..] {
        ok.push(child.wait().map_or(false, |s| s.success()));
    }
    let mut failed = String::new();
    for file in &files {
        if !ok[file.unit] {
            failed.push_str(if failed.is_empty() { "" } else { ", " });
            failed.push_str(&file.path.to_string_lossy());
        }
    }
    if !failed.is_empty() {
        stop(&format!("the C++ compiler failed on a unit of {}", failed));
    }

    let _ = fs::remove_file(&plan.library);
    let mut args = plan.archive_args();
    args.append(&mut objects);
    match plan.run(&plan.archiver, &args).status() {
        Ok(status) if status.success() => {}
        Ok(_) => stop(&format!(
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
        println!("cargo:rerun-if-env-changed={}", name);
    }
    for link in &plan.links {
        println!("{}", link);
    }
}
