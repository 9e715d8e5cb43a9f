//! `#[morvel::test]` under cargo's test harness, through the stand-in
//! runtime's default features (which re-export the full macros).

use morvel::runtime::last_build;

#[morvel::test]
async fn current_thread_by_default() {
    morvel::task::yield_now().await;
    assert_eq!(last_build(), ["new_current_thread", "enable_all"]);
}

#[morvel::test(flavor = "multi_thread", worker_threads = 2)]
async fn multi_thread() {
    assert_eq!(
        last_build(),
        ["new_multi_thread", "worker_threads(2)", "enable_all"]
    );
}

#[morvel::test]
async fn returns_result() -> Result<(), std::num::ParseIntError> {
    let n: u8 = "7".parse()?;
    assert_eq!(n, 7);
    Ok(())
}

#[morvel::test]
#[should_panic(expected = "panicked inside the runtime")]
async fn should_panic() {
    morvel::task::yield_now().await;
    panic!("panicked inside the runtime");
}

#[morvel::test(unhandled_panic = "shutdown_runtime")]
async fn unhandled_panic() {
    assert_eq!(
        last_build(),
        [
            "new_current_thread",
            "unhandled_panic(ShutdownRuntime)",
            "enable_all"
        ]
    );
}

// The two helper macros behind the stand-in's `select!`.
#[morvel::test]
async fn select_takes_the_branch_that_matches() {
    let picked = morvel::select! {
        Some(ref mut n) = async { None::<u8> } => *n,
        Some(n) = async { Some(3u8) } => n + 1,
    };
    assert_eq!(picked, 4);
}
