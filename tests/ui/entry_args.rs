// Arguments the entry attributes refuse: each is reported once, at the tokens
// it is about, and the function is still generated (so nothing else fails).

#[morvel::main(multi_thread)]
//~^ ERROR {16-28} Set the runtime flavor with #[morvel::main(flavor = "multi_thread")].
async fn bare_multi_thread() {}

#[morvel::main(basic_scheduler)]
//~^ ERROR {16-31} Set the runtime flavor with #[morvel::main(flavor = "current_thread")].
async fn bare_basic_scheduler() {}

#[morvel::test(Single_Threaded)]
//~^ ERROR {16-31} Set the runtime flavor with #[morvel::test(flavor = "current_thread")].
async fn bare_single_threaded() {}

#[morvel::main(worker_threads)]
//~^ ERROR {16-30} The `worker_threads` attribute requires an argument.
async fn bare_key() {}

#[morvel::main(Foo)]
//~^ ERROR {16-19} Unknown attribute foo is specified; expected one of: `flavor`, `worker_threads`, `start_paused`, `crate`, `unhandled_panic`.
async fn bare_unknown() {}

#[morvel::main(Foo = 1)]
//~^ ERROR {16-23} Unknown attribute foo is specified; expected one of: `flavor`, `worker_threads`, `start_paused`, `crate`, `unhandled_panic`
async fn unknown_key() {}

#[morvel::main(flavor = current_thread)]
//~^ ERROR {25-39} Must be a literal
async fn value_not_a_literal() {}

#[morvel::main(foo = bar + 1)]
//~^ ERROR {22-29} Must be a literal
async fn unknown_key_not_a_literal() {}

#[morvel::main(core_threads = 4)]
//~^ ERROR {16-32} Attribute `core_threads` is renamed to `worker_threads`
async fn legacy_key() {}

#[morvel::main(flavor("current_thread"))]
//~^ ERROR {16-40} Unknown attribute inside the macro
async fn list_form() {}

#[morvel::main(a::flavor = "current_thread")]
//~^ ERROR {16-44} Must have specified ident
async fn path_key() {}

#[morvel::main(a::b)]
//~^ ERROR {16-20} Must have specified ident
async fn bare_path() {}

// Keys are matched without regard to case; values are not.
#[morvel::main(FLAVOR = "current_thread", Start_Paused = true)]
async fn upper_case_keys() {}

#[morvel::main]
fn not_async() {}
//~^ ERROR {1-3} the `async` keyword is missing from the function declaration

// The missing `async` is reported alone: the arguments are not looked at.
#[morvel::test(flavor = "bad")]
pub fn test_not_async() {}
//~^ ERROR {5-7} the `async` keyword is missing from the function declaration

mod nested {
    // The arguments are not looked at either.
    #[morvel::main(worker_threads = oops)]
    async fn main(_x: u8) {}
    //~^ ERROR {14-18} the main function cannot accept arguments

    #[morvel::main]
    pub async fn run(_x: u8) {}
}

mod configured {
    // Parameters configured away, as from a plain `fn main`.
    #[morvel::main]
    async fn main(#[cfg(any())] _x: u8, #[cfg_attr(all(), cfg(any()))] _y: u8) {}
}

fn main() {}
