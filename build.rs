//! Compiles the C++ core with the system C++ compiler and links it in.
//!
//! The core is always optimized, whatever the cargo profile: it runs inside
//! every build of every crate that uses the macros. `-O1` rather than `-O2`:
//! the core is a few percent of what the compiler spends on an expansion, so
//! `-O2` saved only 0.3% of a whole expansion run (bench/, counted in
//! instructions) while it cost a fifth more time on every clean build of
//! this crate.
//! Translation units are compiled in parallel, up to the jobs cargo allows.

use std::env;
use std::fs;
use std::path::{Path, PathBuf};
use std::process::Command;
use std::sync::Mutex;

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

    let obj_dir = out_dir.join("core");
    fs::create_dir_all(&obj_dir).expect("creating the object directory");
    let objects: Vec<PathBuf> = files
        .iter()
        .map(|source| {
            let rel = source.strip_prefix(&src).expect("source under src/");
            let name = rel.to_string_lossy().replace(|c| c == '/' || c == '\\', "_");
            obj_dir.join(format!("{}.o", name))
        })
        .collect();

    // The largest translation units start first and every worker takes the
    // next unit as soon as its last one is done, so the build ends about
    // when its slowest unit does instead of waiting on whole batches.
    let mut order: Vec<usize> = (0..files.len()).collect();
    order.sort_by_key(|&i| std::cmp::Reverse(fs::metadata(&files[i]).map(|m| m.len()).unwrap_or(0)));
    let queue = Mutex::new(order.into_iter());
    let failed = Mutex::new(Vec::new());
    std::thread::scope(|scope| {
        for _ in 0..jobs.min(files.len()) {
            scope.spawn(|| loop {
                let next = queue.lock().expect("job queue").next();
                let i = match next {
                    Some(i) => i,
                    None => break,
                };
                let status = Command::new(&cxx)
                    .args(["-std=c++20", "-O1", "-fPIC", "-fvisibility=hidden", "-DNDEBUG", "-c"])
                    .args(&extra)
                    .arg("-I")
                    .arg(&src)
                    .arg(&files[i])
                    .arg("-o")
                    .arg(&objects[i])
                    .status()
                    .unwrap_or_else(|e| panic!("cannot run the C++ compiler `{}`: {}", cxx, e));
                if !status.success() {
                    failed.lock().expect("failure list").push(files[i].clone());
                }
            });
        }
    });
    let failed = failed.into_inner().expect("failure list");
    if let Some(source) = failed.first() {
        panic!("the C++ compiler failed on {}", source.display());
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
