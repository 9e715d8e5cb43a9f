//@ features: rt
// Without the multi-thread runtime, the multi-thread flavor is refused at the
// attribute, whether written or taken by default.

#[morvel::main] //~ ERROR {1-16} The default runtime flavor is `multi_thread`, but the `rt-multi-thread` feature is disabled.
async fn default_flavor() {}

#[morvel::test(flavor = "multi_thread")]
//~^ ERROR {1-41} The runtime flavor `multi_thread` requires the `rt-multi-thread` feature.
async fn explicit_flavor() {}

#[morvel::test]
async fn test_default_is_current_thread() {}

#[morvel::main(flavor = "current_thread")]
async fn main() {}
