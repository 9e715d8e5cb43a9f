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

fn sources(dir: &Path, out: &mut Vec<PathBuf>) {
    let mut entries: Vec<_> = fs::read_dir(dir)
        .unwrap_or_else(|e| panic!("cannot read {}: {}", dir.display(), e))
        .map(|e| e.expect("directory entry").path())
        .collect();
    entries.sort();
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
    let mut bins: Vec<(u64, Vec<&Path>)> = vec![(0, Vec::new()); units];
    let mut by_size: Vec<(u64, &PathBuf)> = files
        .iter()
        .map(|f| (fs::metadata(f).map(|m| m.len()).unwrap_or(0), f))
        .collect();
    by_size.sort_by(|a, b| b.0.cmp(&a.0).then_with(|| a.1.cmp(b.1)));
    for (size, file) in by_size {
        let bin = bins
            .iter_mut()
            .min_by_key(|b| b.0)
            .expect("at least one unit");
        bin.0 += size;
        bin.1.push(file);
    }

    let obj_dir = out_dir.join("core");
    fs::create_dir_all(&obj_dir).expect("creating the object directory");
    let mut sources = Vec::new();
    let mut objects = Vec::new();
    for (i, (_, members)) in bins.iter_mut().enumerate() {
        members.sort();
        let mut text = String::new();
        for member in members.iter() {
            let rel = member.strip_prefix(&src).expect("source under src/");
            let rel = rel.to_string_lossy().replace('\\', "/");
            text.push_str(&format!("#include \"{}\"\n", rel));
        }
        let unit = obj_dir.join(format!("unit{}.cpp", i));
        if fs::read_to_string(&unit).ok().as_deref() != Some(text.as_str()) {
            fs::write(&unit, text).expect("writing a unit");
        }
        sources.push(unit);
        objects.push(obj_dir.join(format!("unit{}.o", i)));
    }

    // There are no more units than jobs, so all of them run at once.
    let children: Vec<_> = sources
        .iter()
        .zip(&objects)
        .map(|(unit, object)| {
            Command::new(&cxx)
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
                .arg(unit)
                .arg("-o")
                .arg(object)
                .spawn()
                .unwrap_or_else(|e| panic!("cannot run the C++ compiler `{}`: {}", cxx, e))
        })
        .collect();
    let mut failed = Vec::new();
    for (mut child, (_, members)) in children.into_iter().zip(&bins) {
        let ok = child.wait().map(|status| status.success()).unwrap_or(false);
        if !ok {
            failed.extend(members.iter().map(|m| m.display().to_string()));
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
