//! A program whose `main` is `#[morvel::main]`, built and run by `cargo test`
//! as a test without the libtest harness: it passes by exiting 0, and an
//! `Err` from `main` would fail it.

use std::num::ParseIntError;

async fn parse_later(text: &str) -> Result<u32, ParseIntError> {
    morvel::task::yield_now().await;
    text.parse()
}

#[morvel::main(worker_threads = 2)]
async fn main() -> Result<(), ParseIntError> {
    assert_eq!(parse_later("42").await?, 42);
    assert_eq!(
        morvel::runtime::last_build(),
        ["new_multi_thread", "worker_threads(2)", "enable_all"]
    );
    Ok(())
}
