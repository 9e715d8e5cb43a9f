//! Attribute macros that hand their item back untouched, and one macro that
//! answers with what the C++ function returns.

extern crate proc_macro;

use proc_macro::{Literal, TokenStream, TokenTree};

extern "C" {
    fn bench_answer() -> i32;
}

#[proc_macro_attribute]
pub fn main(_args: TokenStream, item: TokenStream) -> TokenStream {
    item
}

#[proc_macro_attribute]
pub fn test(_args: TokenStream, item: TokenStream) -> TokenStream {
    item
}

#[proc_macro]
pub fn answer(_input: TokenStream) -> TokenStream {
    // SAFETY: a C function of no arguments that returns an int.
    let value = unsafe { bench_answer() };
    TokenTree::Literal(Literal::i32_unsuffixed(value)).into()
}
