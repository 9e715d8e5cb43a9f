//! The library half: its public items are checked as a library's API, with
//! the lints that only look at exported functions.
#![deny(
    missing_docs,
    unreachable_pub,
    unused_qualifications,
    rust_2018_idioms,
    clippy::unwrap_in_result
)]
#![forbid(unsafe_code)]

/// Parses a number on a runtime of its own.
///
/// # Errors
///
/// When the text is not a number.
#[morvel::main(flavor = "current_thread")]
pub async fn parse_on_runtime(text: &str) -> Result<u8, std::num::ParseIntError> {
    morvel::task::yield_now().await;
    text.parse()
}

/// Returns its argument from a multi-thread runtime.
#[morvel::main]
pub async fn echo<T: Send>(value: T) -> T {
    value
}
