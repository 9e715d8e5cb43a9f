//! A program whose entry points use every attribute setting.

use std::fmt;

#[derive(Debug)]
struct Failure;

impl fmt::Display for Failure {
    fn fmt(&self, f: &mut fmt::Formatter<'_>) -> fmt::Result {
        f.write_str("failure")
    }
}

impl std::error::Error for Failure {}

fn check(ok: bool) -> Result<u8, Failure> {
    if ok {
        Ok(1)
    } else {
        Err(Failure)
    }
}

/// Runs on a multi-thread runtime with two workers.
#[morvel::main(flavor = "multi_thread", worker_threads = 2)]
async fn multi() -> Result<u8, Failure> {
    let value = check(true)?;
    Ok(value + 1)
}

/// Runs on a paused current-thread runtime that shuts down on a panic.
#[morvel::main(
    flavor = "current_thread",
    start_paused = true,
    unhandled_panic = "shutdown_runtime",
    crate = "morvel"
)]
pub(crate) async fn current<T>(value: T) -> T
where
    T: Send,
{
    #![allow(clippy::items_after_statements)]
    morvel::task::yield_now().await;
    value
}

#[morvel::main(
    flavor = "current_thread",
    unhandled_panic = "ignore",
    start_paused = false
)]
async fn quiet() {
    morvel::task::yield_now().await;
}

#[morvel::main]
async fn main() -> Result<(), Box<dyn std::error::Error>> {
    let doubled = std::thread::spawn(|| multi().map(|v| v * 2))
        .join()
        .expect("thread")?;
    assert_eq!(doubled, 4);
    assert_eq!(
        std::thread::spawn(|| current(3_u8)).join().expect("thread"),
        3
    );
    std::thread::spawn(quiet).join().expect("thread");
    let parsed = std::thread::spawn(|| entry_clippy::parse_on_runtime("7"))
        .join()
        .expect("thread")?;
    assert_eq!(parsed, 7);
    assert_eq!(
        std::thread::spawn(|| entry_clippy::echo(5_u8))
            .join()
            .expect("thread"),
        5
    );
    Ok(())
}
