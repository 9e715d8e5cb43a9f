//@ test
// Tests run under the built-in test harness, each on its own runtime.

use morvel::runtime::last_build;

#[morvel::test]
async fn current_thread_by_default() {
    morvel::task::yield_now().await;
    assert_eq!(last_build(), ["new_current_thread", "enable_all"]);
}

#[morvel::test(flavor = "multi_thread", worker_threads = 2)]
async fn multi_thread() {
    assert_eq!(last_build(), ["new_multi_thread", "worker_threads(2)", "enable_all"]);
}

#[morvel::test(start_paused = true, unhandled_panic = "ignore")]
async fn current_thread_options() {
    assert_eq!(
        last_build(),
        ["new_current_thread", "start_paused(true)", "unhandled_panic(Ignore)", "enable_all"]
    );
}

#[derive(Debug)]
struct Oops;

fn fallible(ok: bool) -> Result<u8, Oops> {
    if ok { Ok(5) } else { Err(Oops) }
}

#[morvel::test]
async fn result_with_question_mark() -> Result<(), Oops> {
    let v = fallible(true)?;
    morvel::task::yield_now().await;
    assert_eq!(v, 5);
    Ok(())
}

// Outputs that a plain `#[test]` may declare and a binding may not name.
#[morvel::test]
async fn impl_termination() -> impl std::process::Termination {
    morvel::task::yield_now().await;
}

#[morvel::test]
async fn impl_error() -> Result<(), impl std::fmt::Debug> {
    fallible(true).map(drop)
}

#[morvel::test]
#[ignore = "ends the process"]
async fn never_returns() -> ! {
    std::process::exit(0)
}

/// Documented test with an inner attribute.
#[morvel::test]
async fn inner_attribute() {
    #![allow(unused_variables)]
    let unused = 1;
}

mod nested {
    #[morvel::test(crate = "::morvel")]
    pub(crate) async fn absolute_crate_path() {
        assert_eq!(::morvel::runtime::last_build(), ["new_current_thread", "enable_all"]);
    }
}
