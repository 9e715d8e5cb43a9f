// Built with the oldest toolchain the crate supports: the generated wrapper
// and the select helpers must compile and run there too.
mod morvel {
    pub mod runtime {
        use std::future::Future;
        use std::task::{Context, Poll, RawWaker, RawWakerVTable, Waker};

        pub struct Builder(Vec<String>);
        pub struct Runtime;

        #[allow(dead_code)]
        impl Builder {
            pub fn new_current_thread() -> Builder {
                Builder(vec!["new_current_thread".into()])
            }
            pub fn new_multi_thread() -> Builder {
                Builder(vec!["new_multi_thread".into()])
            }
            pub fn worker_threads(&mut self, n: usize) -> &mut Builder {
                self.0.push(format!("worker_threads({})", n));
                self
            }
            pub fn enable_all(&mut self) -> &mut Builder {
                self.0.push("enable_all".into());
                self
            }
            pub fn build(&mut self) -> std::io::Result<Runtime> {
                assert_eq!(self.0, ["new_multi_thread", "worker_threads(3)", "enable_all"]);
                Ok(Runtime)
            }
        }

        fn noop(_: *const ()) {}
        fn clone(p: *const ()) -> RawWaker {
            RawWaker::new(p, &VTABLE)
        }
        static VTABLE: RawWakerVTable = RawWakerVTable::new(clone, noop, noop, noop);

        impl Runtime {
            pub fn block_on<F: Future>(&self, f: F) -> F::Output {
                let mut f = Box::pin(f);
                // SAFETY: the vtable's functions ignore the data pointer.
                let waker = unsafe { Waker::from_raw(RawWaker::new(std::ptr::null(), &VTABLE)) };
                let mut cx = Context::from_waker(&waker);
                loop {
                    if let Poll::Ready(v) = f.as_mut().poll(&mut cx) {
                        return v;
                    }
                }
            }
        }
    }
}

mod branches {
    morvel_macros::select_priv_declare_output_enum!((_ _ _ _ _ _ _ _ _));
}

#[morvel_macros::main(worker_threads = 3)]
async fn main() {
    let v: u8 = match Some(4u8) {
        morvel_macros::select_priv_clean_pattern!(Some(ref v)) => v,
        None => unreachable!(),
    };
    assert_eq!(std::mem::size_of::<branches::Mask>(), 2);
    println!("ran with {}", v);
}
