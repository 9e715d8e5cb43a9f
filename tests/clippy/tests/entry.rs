//! Tests whose attributes use every setting.

#[morvel::test]
async fn default_flavor() {
    morvel::task::yield_now().await;
    assert_eq!(
        morvel::runtime::last_build(),
        ["new_current_thread", "enable_all"]
    );
}

#[morvel::test(flavor = "multi_thread", worker_threads = 1)]
async fn multi_thread() -> Result<(), String> {
    let n: u8 = "7"
        .parse()
        .map_err(|e: std::num::ParseIntError| e.to_string())?;
    assert_eq!(n, 7);
    Ok(())
}

#[morvel::test(
    start_paused = true,
    unhandled_panic = "shutdown_runtime",
    crate = "::morvel"
)]
async fn every_current_thread_setting() {
    assert_eq!(
        morvel::runtime::last_build(),
        [
            "new_current_thread",
            "start_paused(true)",
            "unhandled_panic(ShutdownRuntime)",
            "enable_all"
        ]
    );
}
