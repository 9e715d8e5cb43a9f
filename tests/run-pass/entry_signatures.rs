//@ editions: 2018 2021 2024
//@ deny-warnings
// Signatures pass through unchanged apart from `async`: generics,
// where-clauses, visibilities, doc comments, inner attributes, results.

use std::fmt::Debug;

#[derive(Debug)]
pub struct Error(&'static str);

/// Doubles a value on a fresh runtime.
#[morvel::main(flavor = "current_thread")]
pub(crate) async fn doubled<T>(value: T) -> T
where
    T: std::ops::Add<Output = T> + Copy + Debug,
{
    #![allow(clippy::let_and_return)]
    let sum = value + value;
    sum
}

#[morvel::main(flavor = "current_thread")]
pub async fn checked(ok: bool) -> Result<u8, Error> {
    let v: u8 = if ok { 1 } else { return Err(Error("refused")) };
    morvel::task::yield_now().await;
    Ok(v)
}

pub struct Offset<const N: i32>;

// A negative const argument right after `<`, written as usual with no space.
#[morvel::main(flavor = "current_thread")]
async fn shifted(_by: Offset<-1>) -> Offset<-2>
where
    Offset<-3>: Sized,
{
    Offset
}

// Parenthesised arguments after a `::`, which the compiler takes in types.
#[morvel::main(flavor = "current_thread")]
async fn applied<F: Fn::(u8) -> u8>(f: F) -> impl std::ops::FnOnce::() -> u8
where
    F: std::ops::FnOnce::(u8) -> u8,
{
    move || f(1)
}

// A `return` and the last expression of different types, each coerced to
// the declared output, as in an `async fn`.
#[morvel::main(flavor = "current_thread")]
async fn described(n: u8) -> Box<dyn Debug + Send> {
    if n > 0 {
        return Box::new(n);
    }
    Box::new("none")
}

mod inner {
    #[morvel::main(flavor = "multi_thread", worker_threads = 1)]
    pub(super) async fn visible_to_parent() -> &'static str {
        "inner"
    }
}

#[morvel::main]
async fn main() -> Result<(), Error> {
    // The entries above are plain functions now; they build their own
    // runtime, so call them from another thread.
    let results = std::thread::spawn(|| (doubled(21_u32), checked(true).map_err(|e| e.0), inner::visible_to_parent()))
        .join()
        .map_err(|_| Error("thread"))?;
    assert_eq!(results.0, 42);
    assert_eq!(results.1, Ok(1));
    assert_eq!(results.2, "inner");
    assert_eq!(std::thread::spawn(|| applied(|x| x + 1)()).join().map_err(|_| Error("thread"))?, 2);
    let _: Offset<-2> = std::thread::spawn(|| shifted(Offset)).join().map_err(|_| Error("thread"))?;
    let described = std::thread::spawn(|| format!("{:?} {:?}", described(0), described(2)));
    assert_eq!(described.join().map_err(|_| Error("thread"))?, "\"none\" 2");
    let refused = std::thread::spawn(|| checked(false)).join().map_err(|_| Error("thread"))?;
    assert!(refused.is_err());
    Ok(())
}
