//@ test
//@ run-fail
//@ check-stdout: test failing_assertion ... FAILED
//@ check-stdout: test passing ... ok
// A failing assertion inside a test fails that test (and the run), and only
// that test.

#[morvel::test]
async fn failing_assertion() {
    morvel::task::yield_now().await;
    assert_eq!(1 + 1, 3);
}

#[morvel::test]
async fn passing() {
    assert_eq!(1 + 1, 2);
}

#[morvel::test]
async fn error_result() -> Result<(), String> {
    Err("failed on purpose".to_string())
}
//@ check-stdout: test error_result ... FAILED
