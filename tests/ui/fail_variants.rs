//@ features: none
// Without a runtime feature, `morvel::main` and `morvel::test` are the failing
// variants: each use gives exactly one error, over the whole attribute, and
// the annotated item is dropped. Each item is defined a second time below its
// annotated twin: if the twin survived, the name would clash ("defined
// multiple times") and the test would fail on that unexpected error.

#[morvel::main] //~ ERROR {1-16} The #[morvel::main] macro requires rt or rt-multi-thread.
async fn main() {}
fn main() {}

// Arguments are not read, not even ones that make no sense.
#[morvel::main(worker_threads = 2, flavor = "current_thread")] //~ ERROR {1-63} The #[morvel::main] macro requires rt or rt-multi-thread.
async fn configured() {}
fn configured() {}

#[morvel::main(~~ not an argument list)] //~ ERROR {1-41} The #[morvel::main] macro requires rt or rt-multi-thread.
fn not_async() {}
fn not_async() {}

#[morvel::main] //~ ERROR {1-16} The #[morvel::main] macro requires rt or rt-multi-thread.
struct NotAFunction;
struct NotAFunction;

#[morvel::test] //~ ERROR {1-16} The #[morvel::test] macro requires rt or rt-multi-thread.
async fn a_test() {}
fn a_test() {}

mod inner {
    #[morvel::test(flavor = "multi_thread", worker_threads = 4)] //~ ERROR {5-65} The #[morvel::test] macro requires rt or rt-multi-thread.
    pub(crate) async fn nested() -> Result<(), String> { Ok(()) }
    fn nested() {}

    #[morvel::test] //~ ERROR {5-20} The #[morvel::test] macro requires rt or rt-multi-thread.
    const NOT_A_FUNCTION: u8 = 1;
    const NOT_A_FUNCTION: u8 = 2;
}
