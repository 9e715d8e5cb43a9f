// Every setting reaches the runtime builder as written, in the builder's
// fixed order, whatever the order of the arguments.

use morvel::runtime::last_build;

#[morvel::main]
async fn default_main() -> Vec<String> {
    last_build()
}

#[morvel::main(worker_threads = 3)]
async fn workers() -> Vec<String> {
    last_build()
}

#[morvel::main(worker_threads = 0x10, flavor = "multi_thread")]
async fn hex_workers_then_flavor() -> Vec<String> {
    last_build()
}

#[morvel::main(unhandled_panic = "shutdown_runtime", start_paused = true, flavor = "current_thread")]
async fn current_thread_options() -> Vec<String> {
    last_build()
}

#[morvel::main(flavor = "current_thread", start_paused = false, unhandled_panic = "ignore")]
async fn paused_false() -> Vec<String> {
    last_build()
}

#[morvel::main(Flavor = "current_thread", CRATE = "morvel")]
async fn upper_case_keys() -> Vec<String> {
    last_build()
}

fn main() {
    assert_eq!(default_main(), ["new_multi_thread", "enable_all"]);
    assert_eq!(workers(), ["new_multi_thread", "worker_threads(3)", "enable_all"]);
    assert_eq!(hex_workers_then_flavor(), ["new_multi_thread", "worker_threads(16)", "enable_all"]);
    assert_eq!(
        current_thread_options(),
        ["new_current_thread", "start_paused(true)", "unhandled_panic(ShutdownRuntime)", "enable_all"]
    );
    assert_eq!(
        paused_false(),
        ["new_current_thread", "start_paused(false)", "unhandled_panic(Ignore)", "enable_all"]
    );
    assert_eq!(upper_case_keys(), ["new_current_thread", "enable_all"]);
    println!("settings ok");
}
//@ check-stdout: settings ok
