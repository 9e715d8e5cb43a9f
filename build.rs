//! Compiles the C++ core with the system C++ compiler and links it in.
//!
//! The core is always optimized, whatever the cargo profile: it runs inside
//! every build of every crate that uses the macros. `-O1` rather than `-O2`:
//! the core is a few percent of what the compiler spends on an expansion, so
//! `-O2` saved only 0.3% of a whole expansion run (bench/, counted in
//! instructions) while it cost a fifth more time on every clean build of
//! this crate.
//! The sources are compiled as a few units in parallel, up to the jobs cargo
//! allows.

use std::env;
use std::fs;
use std::path::{Path, PathBuf};
use std::process::Command;

// Sorts by path. The lists are a few dozen entries: a plain insertion sort
// keeps the standard library's sort, instantiated for each element type,
// out of what cargo compiles before anything else of this crate can start.
fn sort_paths(paths: &mut [PathBuf]) {
    for i in 1..paths.len() {
        let mut j = i;
        while j > 0 && paths[j] < paths[j - 1] {
            paths.swap(j, j - 1);
            j -= 1;
        }
    }
}

fn sources(dir: &Path, out: &mut Vec<PathBuf>) {
    let mut entries = Vec::new();
    for entry in
        fs::read_dir(dir).unwrap_or_else(|e| panic!("cannot read {}: {}", dir.display(), e))
    {
        entries.push(entry.expect("directory entry").path());
    }
    sort_paths(&mut entries);
    for path in entries {
        if path.is_dir() {
            println!("cargo:rerun-if-changed={}", path.display());
            sources(&path, out);
        } else if let Some(ext) = path.extension() {
            if ext == "cpp" || ext == "h" {
                println!("cargo:rerun-if-changed={}", path.display());
            }
            if ext == "cpp" {
                out.push(path);
            }
        }
    }
}

// The sources go into at most this many units. One unit costs the least
// CPU time; every further unit repeats the standard headers and the inline
// code they hold (a few tenths of a second at -O1 here) but runs in
// parallel. Measured on a whole clean build with 15 jobs (medians of 3):
// 1 unit 5.9 s wall and 7.0 s of CPU, 2 units 3.8 s and 7.3 s, 4 units
// 3.2 s and 8.8 s, 8 units 2.3 s and 10.0 s.
const MAX_UNITS: usize = 4;

fn main() {
    let manifest = PathBuf::from(env::var("CARGO_MANIFEST_DIR").expect("CARGO_MANIFEST_DIR"));
    let out_dir = PathBuf::from(env::var("OUT_DIR").expect("OUT_DIR"));
    let src = manifest.join("src");
    println!("cargo:rerun-if-changed=build.rs");
    println!("cargo:rerun-if-env-changed=CXX");
    println!("cargo:rerun-if-env-changed=CXXFLAGS");
    println!("cargo:rerun-if-env-changed=AR");
    println!("cargo:rerun-if-env-changed=CXXSTDLIB");

    let mut files = Vec::new();
    sources(&src, &mut files);

    let cxx = env::var("CXX").unwrap_or_else(|_| "c++".to_string());
    let extra: Vec<String> = env::var("CXXFLAGS")
        .map(|f| f.split_whitespace().map(String::from).collect())
        .unwrap_or_default();
    let jobs = env::var("NUM_JOBS")
        .ok()
        .and_then(|j| j.parse::<usize>().ok())
        .or_else(|| std::thread::available_parallelism().ok().map(|n| n.get()))
        .unwrap_or(4)
        .max(1);

    // The sources are compiled as a few larger units, each a list of
    // `#include`s of `.cpp` files: every unit pays for the standard headers
    // and the project headers once, which is most of what a small file
    // costs. The files are dealt out largest first to the unit with the
    // least so far. The sources therefore must also compile as one unit
    // (no two files may define the same internal name); CTest checks that.
    let units = MAX_UNITS.min(jobs).min(files.len()).max(1);
    let sizes: Vec<u64> = files
        .iter()
        .map(|f| fs::metadata(f).map(|m| m.len()).unwrap_or(0))
        .collect();
    let mut unit_of = vec![units; files.len()]; // `units`: not dealt yet
    let mut load = vec![0u64; units];
    for _ in 0..files.len() {
        // The largest file not yet dealt (the first in path order of equals)
        // goes to the unit with the least so far (the first of equals).
        let mut next = files.len();
        for f in 0..files.len() {
            if unit_of[f] == units && (next == files.len() || sizes[f] > sizes[next]) {
                next = f;
            }
        }
        let mut unit = 0;
        for u in 1..units {
            if load[u] < load[unit] {
                unit = u;
            }
        }
        unit_of[next] = unit;
        load[unit] += sizes[next];
    }

    let obj_dir = out_dir.join("core");
    fs::create_dir_all(&obj_dir).expect("creating the object directory");
    let mut sources = Vec::new();
    let mut objects = Vec::new();
    for unit in 0..units {
        let mut text = String::new();
        for (f, file) in files.iter().enumerate() {
            if unit_of[f] != unit {
                continue;
            }
            let rel = file.strip_prefix(&src).expect("source under src/");
            text.push_str("#include \"");
            text.push_str(&rel.to_string_lossy().replace('\\', "/"));
            text.push_str("\"\n");
        }
        let unit_path = obj_dir.join(format!("unit{}.cpp", unit));
        if fs::read_to_string(&unit_path).ok().as_deref() != Some(text.as_str()) {
            fs::write(&unit_path, text).expect("writing a unit");
        }
        sources.push(unit_path);
        objects.push(obj_dir.join(format!("unit{}.o", unit)));
    }

    // There are no more units than jobs, so all of them run at once.
    let mut children = Vec::new();
    for unit in 0..units {
        let child = Command::new(&cxx)
            .args([
                "-std=c++20",
                "-O1",
                "-fPIC",
                "-fvisibility=hidden",
                "-DNDEBUG",
                "-c",
            ])
            .args(&extra)
            .arg("-I")
            .arg(&src)
            .arg(&sources[unit])
            .arg("-o")
            .arg(&objects[unit])
            .spawn()
            .unwrap_or_else(|e| panic!("cannot run the C++ compiler `{}`: {}", cxx, e));
        children.push(child);
    }
    let mut failed = Vec::new();
    for (unit, child) in children.iter_mut().enumerate() {
        let ok = child.wait().map(|status| status.success()).unwrap_or(false);
        if !ok {
            for (f, file) in files.iter().enumerate() {
                if unit_of[f] == unit {
                    failed.push(file.display().to_string());
                }
            }
        }
    }
    if !failed.is_empty() {
        panic!("the C++ compiler failed on a unit of {}", failed.join(", "));
    }

    let lib = out_dir.join("libmorvel_core.a");
    let _ = fs::remove_file(&lib);
    let ar = env::var("AR").unwrap_or_else(|_| "ar".to_string());
    let status = Command::new(&ar)
        .arg("crs")
        .arg(&lib)
        .args(&objects)
        .status()
        .unwrap_or_else(|e| panic!("cannot run `{}`: {}", ar, e));
    if !status.success() {
        panic!("`{}` failed to build the core library", ar);
    }

    let stdlib = env::var("CXXSTDLIB").unwrap_or_else(|_| {
        if cxx.contains("clang") && extra.iter().any(|f| f == "-stdlib=libc++") {
            "c++".to_string()
        } else {
            "stdc++".to_string()
        }
    });
    println!("cargo:rustc-link-search=native={}", out_dir.display());
    println!("cargo:rustc-link-lib=static=morvel_core");
    if !stdlib.is_empty() {
        println!("cargo:rustc-link-lib=dylib={}", stdlib);
    }
}
