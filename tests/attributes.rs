//! `#[morvel::test]` under cargo's test harness, through the stand-in
//! runtime's default features (which re-export the full macros).

use std::future::Future;
use std::pin::Pin;
use std::sync::{Arc, Mutex};
use std::task::{Context, Poll, Waker};
use std::thread;

use morvel::runtime::last_build;

/// A value that another thread delivers after the first poll, waking the
/// task: the body really waits, and the runtime wakes it up.
struct FromThread {
    slot: Arc<Mutex<(Option<u32>, Option<Waker>)>>,
    started: bool,
    value: u32,
}

fn from_thread(value: u32) -> FromThread {
    FromThread {
        slot: Arc::default(),
        started: false,
        value,
    }
}

impl Future for FromThread {
    type Output = u32;
    fn poll(mut self: Pin<&mut Self>, cx: &mut Context<'_>) -> Poll<u32> {
        let mut slot = self.slot.lock().unwrap();
        if let Some(v) = slot.0 {
            return Poll::Ready(v);
        }
        slot.1 = Some(cx.waker().clone());
        drop(slot);
        if !self.started {
            self.started = true;
            let (shared, value) = (Arc::clone(&self.slot), self.value);
            thread::spawn(move || {
                let mut slot = shared.lock().unwrap();
                slot.0 = Some(value);
                if let Some(waker) = slot.1.take() {
                    waker.wake();
                }
            });
        }
        Poll::Pending
    }
}

#[morvel::test]
async fn current_thread_waits_for_a_wake_from_another_thread() {
    assert_eq!(from_thread(3).await + from_thread(4).await, 7);
    assert_eq!(last_build(), ["new_current_thread", "enable_all"]);
}

#[morvel::test(flavor = "multi_thread", worker_threads = 1)]
async fn multi_thread_with_one_worker() {
    assert_eq!(from_thread(5).await, 5);
    assert_eq!(
        last_build(),
        ["new_multi_thread", "worker_threads(1)", "enable_all"]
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
