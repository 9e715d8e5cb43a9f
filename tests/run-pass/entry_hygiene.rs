//@ editions: 2018 2021 2024
//@ test
//@ deny-warnings
// The generated code names nothing the user's crate can shadow: local
// `std` and `core` modules, items named like the prelude's and the code's
// own names, local macros named like the standard ones (`test` among them),
// the runtime's `test` imported as `test`, and a module without the
// implicit prelude, where only absolute paths work.
#![allow(dead_code, unused_macros, non_camel_case_types)]

extern crate std as my_std;

mod std {}
mod core {}
struct Box;
struct Result;
struct Option;
struct Some;
struct Ok;
struct Err;
struct Pin;
struct Future;
fn drop() {}
fn test() {}
fn body() {}
macro_rules! assert {
    ($($t:tt)*) => { compile_error!("the local assert!") };
}
macro_rules! panic {
    ($($t:tt)*) => { compile_error!("the local panic!") };
}
macro_rules! test {
    ($($t:tt)*) => { compile_error!("the local test!") };
}

#[morvel::main(flavor = "current_thread")]
async fn entry(body: u8) -> u8 {
    body
}

#[morvel::test]
async fn a_test() -> ::core::result::Result<(), ()> {
    ::core::assert_eq!(entry(2), 2);
    ::core::result::Result::Ok(())
}

#[morvel::test]
#[should_panic]
async fn a_panic() {
    ::core::panic!("expected");
}

mod imported {
    use morvel::test;

    #[test]
    async fn by_its_imported_name() {
        ::core::assert_eq!(super::entry(3), 3);
    }
}

#[no_implicit_prelude]
mod without_prelude {
    #[::morvel::main(crate = "::morvel", flavor = "current_thread")]
    pub async fn entry() -> u8 {
        1
    }

    #[::morvel::test(crate = "::morvel")]
    async fn a_test() {
        ::core::assert_eq!(entry(), 1);
    }
}
