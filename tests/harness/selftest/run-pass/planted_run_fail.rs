//@ run-fail
//@ selftest-expect: the program should fail with a non-zero status but exited with status 0
fn main() {}
