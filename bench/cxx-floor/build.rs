//! Compiles `src/answer.cpp` with `CXX` (default `c++`, GNU-style flags) into
//! `libanswer.a`, archived with GCC's `gcc-ar` as morvel-macros archives with
//! g++ (plain `ar` loads every binutils plugin installed, LLVM's too). Only
//! as much as such a build needs on this host.

use std::env;
use std::process::Command;

fn run(command: &mut Command) {
    let ok = command.status().map(|s| s.success()).unwrap_or(false);
    if !ok {
        panic!("failed: {:?}", command);
    }
}

fn main() {
    let out = env::var("OUT_DIR").expect("OUT_DIR");
    let cxx = env::var("CXX").unwrap_or_else(|_| "c++".to_string());
    let object = format!("{}/answer.o", out);
    run(Command::new(cxx)
        .args(["-O1", "-fPIC", "-c", "src/answer.cpp", "-o"])
        .arg(&object));
    run(Command::new("gcc-ar")
        .arg("crs")
        .arg(format!("{}/libanswer.a", out))
        .arg(&object));
    println!("cargo:rustc-link-search=native={}", out);
    println!("cargo:rustc-link-lib=static=answer");
    println!("cargo:rerun-if-changed=src/answer.cpp");
    println!("cargo:rerun-if-env-changed=CXX");
}
