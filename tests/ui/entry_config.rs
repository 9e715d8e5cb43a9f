// Values the entry attributes refuse, and settings that do not fit the
// runtime flavor: each is reported once, at the offending literal.

#[morvel::main(worker_threads = 0)]
//~^ ERROR {33-34} `worker_threads` may not be 0.
async fn zero_workers() {}

#[morvel::main(worker_threads = "4")]
//~^ ERROR {33-36} Failed to parse value of `worker_threads` as integer.
async fn workers_as_string() {}

#[morvel::main(worker_threads = 18446744073709551616)]
//~^ ERROR {33-53} Failed to parse value of `worker_threads` as integer: number too large to fit in target type
async fn too_many_workers() {}

#[morvel::main(flavor = "Current_Thread")]
//~^ ERROR {25-41} No such runtime flavor `Current_Thread`. The runtime flavors are `current_thread` and `multi_thread`.
async fn flavor_case() {}

#[morvel::main(flavor = "single_thread")]
//~^ ERROR {25-40} The single threaded runtime flavor is called `current_thread`.
async fn single_thread() {}

#[morvel::main(flavor = "basic_scheduler")]
//~^ ERROR {25-42} The `basic_scheduler` runtime flavor has been renamed to `current_thread`.
async fn basic_scheduler() {}

#[morvel::main(flavor = "threaded_scheduler")]
//~^ ERROR {25-45} The `threaded_scheduler` runtime flavor has been renamed to `multi_thread`.
async fn threaded_scheduler() {}

#[morvel::main(flavor = 1)]
//~^ ERROR {25-26} Failed to parse value of `flavor` as string.
async fn flavor_not_a_string() {}

#[morvel::main(flavor = "current_thread", flavor = "multi_thread")]
//~^ ERROR {52-66} `flavor` set multiple times.
async fn flavor_twice() {}

#[morvel::main(start_paused = "true")]
//~^ ERROR {31-37} Failed to parse value of `start_paused` as bool.
async fn paused_as_string() {}

#[morvel::main(crate = "not a path!")]
//~^ ERROR {24-37} Failed to parse value of `crate` as path: "not a path!"
async fn crate_not_a_path() {}

#[morvel::main(crate = 1)]
//~^ ERROR {24-25} Failed to parse value of `crate` as path.
async fn crate_not_a_string() {}

#[morvel::test(unhandled_panic = "Ignore")]
//~^ ERROR {34-42} No such unhandled panic behavior `Ignore`. The unhandled panic behaviors are `ignore` and `shutdown_runtime`.
async fn panic_behavior_case() {}

// The first error ends the checks.
#[morvel::main(worker_threads = 0, flavor = "nope")]
//~^ ERROR {33-34} `worker_threads` may not be 0.
async fn first_error_wins() {}

#[morvel::main(worker_threads = 2, flavor = "current_thread")]
//~^ ERROR {33-34} The `worker_threads` option requires the `multi_thread` runtime flavor. Use `#[morvel::main(flavor = "multi_thread")]`
async fn workers_on_current_thread() {}

#[morvel::test(worker_threads = 4)]
//~^ ERROR {33-34} The `worker_threads` option requires the `multi_thread` runtime flavor. Use `#[morvel::test(flavor = "multi_thread")]`
async fn workers_on_default_test_flavor() {}

#[morvel::main(start_paused = false)]
//~^ ERROR {31-36} The `start_paused` option requires the `current_thread` runtime flavor. Use `#[morvel::main(flavor = "current_thread")]`
async fn paused_on_multi_thread() {}

#[morvel::test(flavor = "multi_thread", unhandled_panic = "ignore")]
//~^ ERROR {59-67} The `unhandled_panic` option requires the `current_thread` runtime flavor. Use `#[morvel::test(flavor = "current_thread")]`
async fn panic_behavior_on_multi_thread() {}

// The fallback function names the runtime by its default path, so a refused
// configuration with a `crate` that does not exist reports nothing more.
#[morvel::main(crate = "no_such_crate", flavor = "bad")]
//~^ ERROR {50-55} No such runtime flavor `bad`. The runtime flavors are `current_thread` and `multi_thread`.
async fn fallback_ignores_crate() {}

fn main() {}
