//! The eight macros of morvel-macros, each handing its input back unchanged:
//! the baseline for what the compiler survives on its own.

extern crate proc_macro;
use proc_macro::TokenStream;

#[proc_macro_attribute]
pub fn main(_: TokenStream, item: TokenStream) -> TokenStream { item }
#[proc_macro_attribute]
pub fn main_rt(_: TokenStream, item: TokenStream) -> TokenStream { item }
#[proc_macro_attribute]
pub fn main_fail(_: TokenStream, item: TokenStream) -> TokenStream { item }
#[proc_macro_attribute]
pub fn test(_: TokenStream, item: TokenStream) -> TokenStream { item }
#[proc_macro_attribute]
pub fn test_rt(_: TokenStream, item: TokenStream) -> TokenStream { item }
#[proc_macro_attribute]
pub fn test_fail(_: TokenStream, item: TokenStream) -> TokenStream { item }
#[proc_macro]
pub fn select_priv_declare_output_enum(input: TokenStream) -> TokenStream { input }
#[proc_macro]
pub fn select_priv_clean_pattern(input: TokenStream) -> TokenStream { input }
