//! Compiles the C++ core with the system C++ compiler and links it in.
//!
//! The core is always optimized, whatever the cargo profile: it runs inside
//! every build of every crate that uses the macros. The sources listed in
//! `src/hot-sources.txt`, the code that goes over every token of the body
//! that the compiler hands over, are built at `-O1`; the rest (the parsers
//! of signatures, attributes, types, patterns and expressions, the lexer
//! that reads the templates and the `crate` option's path, the generators
//! and the select helpers) sees a few dozen tokens in an expansion and is
//! built at `-Og`, which compiles it in about 60% of its time at `-O1` and
//! costs the expansion runs of bench/ 0.14% (`main`) and 0.22% (`test`) more
//! instructions. `-O1` rather than `-O2`: the core is a few percent of what
//! the compiler spends on an expansion, so `-O2` saved only 0.3% of a whole
//! expansion run while it cost a fifth more time on every clean build.
//! The sources are compiled as a few units in parallel, up to the jobs cargo
//! allows.
//!
//! Nothing of this crate can compile before this script is compiled, so it is
//! written against as little generic library code as it can be: one element
//! type per array, `match` instead of combinators and closures, hand-written
//! loops instead of searches, sorts and iterator adapters. Each generic
//! library function used here is compiled again for this script
//! (`bench/` measures the clean build).

use std::env;
use std::ffi::{OsStr, OsString};
use std::fs;
use std::path::{Path, PathBuf};
use std::process::{Child, Command};

struct Source {
    path: PathBuf,
    size: u64,
    hot: bool,
    unit: usize,
}

fn fail(what: &str, subject: &OsStr, error: std::io::Error) -> ! {
    panic!("{} {}: {}", what, Path::new(subject).display(), error)
}

fn succeeded(child: &mut Child) -> bool {
    match child.wait() {
        Ok(status) => status.success(),
        Err(_) => false,
    }
}

fn var(name: &str) -> Option<OsString> {
    env::var_os(name)
}

// Collects the `.cpp` files under `dir` in path order, and tells cargo to
// build again when a source or header changes.
fn sources(dir: &Path, out: &mut Vec<Source>) {
    let entries = match fs::read_dir(dir) {
        Ok(entries) => entries,
        Err(e) => fail("cannot read", dir.as_os_str(), e),
    };
    let mut paths: Vec<PathBuf> = Vec::new();
    for entry in entries {
        match entry {
            Ok(entry) => paths.push(entry.path()),
            Err(e) => fail("cannot read", dir.as_os_str(), e),
        }
    }
    // A plain insertion sort: the lists are a few dozen entries.
    for i in 1..paths.len() {
        let mut j = i;
        while j > 0 && paths[j] < paths[j - 1] {
            paths.swap(j, j - 1);
            j -= 1;
        }
    }
    for path in paths {
        if path.is_dir() {
            println!("cargo:rerun-if-changed={}", path.display());
            sources(&path, out);
            continue;
        }
        let ext = path.extension();
        let is_cpp = ext == Some(OsStr::new("cpp"));
        if is_cpp || ext == Some(OsStr::new("h")) {
            println!("cargo:rerun-if-changed={}", path.display());
        }
        if is_cpp {
            let size = match fs::metadata(&path) {
                Ok(meta) => meta.len(),
                Err(_) => 0,
            };
            out.push(Source { path, size, hot: false, unit: usize::MAX });
        }
    }
}

// The next flag of a flags variable from `*pos` on: words split at ASCII
// whitespace, as a shell splits them without quoting.
fn next_flag<'a>(flags: &'a str, pos: &mut usize) -> Option<&'a str> {
    let bytes = flags.as_bytes();
    while *pos < bytes.len() && bytes[*pos].is_ascii_whitespace() {
        *pos += 1;
    }
    let start = *pos;
    while *pos < bytes.len() && !bytes[*pos].is_ascii_whitespace() {
        *pos += 1;
    }
    if start == *pos {
        None
    } else {
        Some(&flags[start..*pos])
    }
}

fn push_decimal(text: &mut String, mut n: usize) {
    let start = text.len();
    loop {
        text.insert(start, char::from(b'0' + (n % 10) as u8));
        n /= 10;
        if n == 0 {
            break;
        }
    }
}

// The sources go into at most this many units, and at least one per level.
// Fewer units cost less CPU time, since every further unit repeats the
// standard headers and the inline code they hold, but more run in parallel.
// With 7 (one at -O1, six at -Og) the longest unit is the one that holds
// only syntax/expr.cpp, the largest file, and the -O1 unit is shorter:
// 2.0 G compiler instructions for the longest against 2.6 G with 6 units,
// 12.9 G for all. Measured on whole clean builds with 15 jobs (medians of
// 9, against syn as bench/ builds it): 6 units 0.48x of syn's wall time,
// 7 units 0.41x, the CPU time 0.90x with both. An eighth unit leaves the
// longest one as it is and costs CPU time (about 8% more at 8 units).
const MAX_UNITS: usize = 7;

// The core links no C++ runtime library (see src/tokens/alloc.h).
const FLAGS: &[&str] = &[
    "-std=c++20",
    "-fPIC",
    "-fvisibility=hidden",
    "-fno-exceptions",
    "-fno-rtti",
    "-DNDEBUG",
    "-c",
];

const HOT_LEVEL: &str = "-O1";
const LIGHT_LEVEL: &str = "-Og";

// A file's share of the compile time: its size, weighted by what a byte
// costs at its level (a byte at -Og about 70% of one at -O1).
fn weight(file: &Source) -> u64 {
    file.size * if file.hot { 10 } else { 7 }
}

// Marks the sources that `list` names: one path under src/ per line, with
// `/` between its parts; blank lines and lines from `#` on are skipped.
fn mark_hot(list: &Path, src: &Path, files: &mut [Source]) {
    let text = match fs::read(list) {
        Ok(text) => text,
        Err(e) => fail("cannot read", list.as_os_str(), e),
    };
    let mut start = 0;
    while start < text.len() {
        let mut end = start;
        while end < text.len() && text[end] != b'\n' {
            end += 1;
        }
        let line = match std::str::from_utf8(&text[start..end]) {
            Ok(line) => line.trim(),
            Err(_) => "",
        };
        start = end + 1;
        if line.is_empty() || line.starts_with('#') {
            continue;
        }
        let path = src.join(line);
        let mut named = false;
        for file in files.iter_mut() {
            if file.path == path {
                file.hot = true;
                named = true;
            }
        }
        if !named {
            panic!("{} names `{}`, which is not a source under src/", list.display(), line);
        }
    }
}

fn main() {
    let manifest = match var("CARGO_MANIFEST_DIR") {
        Some(dir) => PathBuf::from(dir),
        None => panic!("CARGO_MANIFEST_DIR is not set"),
    };
    let out_dir = match var("OUT_DIR") {
        Some(dir) => PathBuf::from(dir),
        None => panic!("OUT_DIR is not set"),
    };
    let src = manifest.join("src");
    println!("cargo:rerun-if-changed=build.rs");
    println!("cargo:rerun-if-env-changed=CXX");
    println!("cargo:rerun-if-env-changed=CXXFLAGS");
    println!("cargo:rerun-if-env-changed=AR");

    let mut files = Vec::new();
    sources(&src, &mut files);

    let cxx = match var("CXX") {
        Some(cxx) => cxx,
        None => OsString::from("c++"),
    };
    let extra = match var("CXXFLAGS") {
        Some(flags) => flags.to_string_lossy().into_owned(),
        None => String::new(),
    };
    let mut jobs = 0;
    if let Some(n) = var("NUM_JOBS") {
        jobs = n.to_string_lossy().parse::<usize>().unwrap_or(0);
    }
    if jobs == 0 {
        jobs = match std::thread::available_parallelism() {
            Ok(n) => n.get(),
            Err(_) => 4,
        };
    }

    // The sources are compiled as a few larger units, each a list of
    // `#include`s of `.cpp` files: every unit pays for the standard headers
    // and the project headers once, which is most of what a small file
    // costs. A unit holds the files of one level; each level gets units in
    // proportion to what its files cost, and its files are dealt out
    // costliest first to its unit with the least so far. The sources
    // therefore must also compile as one unit (no two files may define the
    // same internal name); CTest checks that.
    let list = src.join("hot-sources.txt");
    println!("cargo:rerun-if-changed={}", list.display());
    mark_hot(&list, &src, &mut files);
    let mut cost = [0u64; 2];
    for file in &files {
        cost[file.hot as usize] += weight(file);
    }
    let (light_cost, hot_cost) = (cost[0], cost[1]);
    let levels = (hot_cost > 0) as usize + (light_cost > 0) as usize;
    let units = MAX_UNITS.min(jobs).min(files.len()).max(levels);
    // Units 0..hot are built at HOT_LEVEL, the others at LIGHT_LEVEL.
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
                && (next == files.len() || weight(&files[f]) > weight(&files[next]))
            {
                next = f;
            }
        }
        let (first, end) = if files[next].hot { (0, hot) } else { (hot, units) };
        let mut unit = first;
        for u in first + 1..end {
            if load[u] < load[unit] {
                unit = u;
            }
        }
        files[next].unit = unit;
        load[unit] += weight(&files[next]);
    }

    let obj_dir = out_dir.join("core");
    if let Err(e) = fs::create_dir_all(&obj_dir) {
        fail("cannot create", obj_dir.as_os_str(), e);
    }
    let mut objects: Vec<PathBuf> = Vec::new();
    let mut children: Vec<Child> = Vec::new();
    let mut ok: Vec<bool> = Vec::new();
    for unit in 0..units {
        let mut text = String::new();
        for file in &files {
            if file.unit != unit {
                continue;
            }
            let rel = match file.path.strip_prefix(&src) {
                Ok(rel) => rel.to_string_lossy(),
                Err(_) => panic!("{} is not under src/", file.path.display()),
            };
            text.push_str("#include \"");
            for ch in rel.chars() {
                text.push(if ch == '\\' { '/' } else { ch });
            }
            text.push_str("\"\n");
        }
        let mut name = String::from("unit");
        push_decimal(&mut name, unit);
        let unit_path = obj_dir.join(&name).with_extension("cpp");
        let object = unit_path.with_extension("o");
        let same = match fs::read(&unit_path) {
            Ok(old) => old == text.as_bytes(),
            Err(_) => false,
        };
        if !same {
            if let Err(e) = fs::write(&unit_path, text.as_bytes()) {
                fail("cannot write", unit_path.as_os_str(), e);
            }
        }

        // As many units run at once as cargo allows jobs: with one job and
        // two levels, the second unit waits for the first.
        if unit >= jobs {
            let child = &mut children[unit - jobs];
            ok.push(succeeded(child));
        }
        let mut command = Command::new(&cxx);
        for flag in FLAGS {
            command.arg(OsStr::new(flag));
        }
        command.arg(OsStr::new(if unit < hot { HOT_LEVEL } else { LIGHT_LEVEL }));
        let mut pos = 0;
        while let Some(flag) = next_flag(&extra, &mut pos) {
            command.arg(OsStr::new(flag));
        }
        command.arg(OsStr::new("-I"));
        command.arg(src.as_os_str());
        command.arg(unit_path.as_os_str());
        command.arg(OsStr::new("-o"));
        command.arg(object.as_os_str());
        match command.spawn() {
            Ok(child) => children.push(child),
            Err(e) => panic!("cannot run the C++ compiler `{}`: {}", cxx.to_string_lossy(), e),
        }
        objects.push(object);
    }
    let started = ok.len();
    for child in &mut children[started..] {
        ok.push(succeeded(child));
    }
    let mut failed = String::new();
    for (unit, &unit_ok) in ok.iter().enumerate() {
        if unit_ok {
            continue;
        }
        for file in &files {
            if file.unit == unit {
                if !failed.is_empty() {
                    failed.push_str(", ");
                }
                failed.push_str(&file.path.to_string_lossy());
            }
        }
    }
    if !failed.is_empty() {
        panic!("the C++ compiler failed on a unit of {}", failed);
    }

    let lib = out_dir.join("libmorvel_core.a");
    let _ = fs::remove_file(&lib);
    let ar = match var("AR") {
        Some(ar) => ar,
        None => OsString::from("ar"),
    };
    let mut command = Command::new(&ar);
    command.arg(OsStr::new("crs"));
    command.arg(lib.as_os_str());
    for object in &objects {
        command.arg(object.as_os_str());
    }
    let ok = match command.status() {
        Ok(status) => status.success(),
        Err(e) => panic!("cannot run `{}`: {}", ar.to_string_lossy(), e),
    };
    if !ok {
        panic!("`{}` failed to build the core library", ar.to_string_lossy());
    }

    println!("cargo:rustc-link-search=native={}", out_dir.display());
    println!("cargo:rustc-link-lib=static=morvel_core");
}
