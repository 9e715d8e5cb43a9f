//@ features: rt
// Built without the multi-thread runtime: current-thread entries still work.

#[morvel::test]
async fn test_defaults_to_current_thread() {}

#[morvel::main(flavor = "current_thread", start_paused = true)]
async fn main() {
    assert_eq!(
        morvel::runtime::last_build(),
        ["new_current_thread", "start_paused(true)", "enable_all"]
    );
    println!("rt ok");
}
//@ check-stdout: rt ok
