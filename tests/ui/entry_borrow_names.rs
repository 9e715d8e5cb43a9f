// Borrow errors about the parameters, which the body's async block captures,
// name them, as in an `async fn`.
#![crate_type = "lib"]

#[morvel::main]
async fn moved_twice(s: String) -> usize {
    let a = s;
    let b = s; //~ ERROR {13-14} use of moved value: `s`
    a.len() + b.len()
}

#[morvel::main]
async fn held_across_push(x: &mut Vec<u8>) -> u8 {
    let first = &x[0];
    x.push(1); //~ ERROR {5-14} cannot borrow `*x` as mutable because it is also borrowed as immutable
    morvel::task::yield_now().await;
    *first
}

#[morvel::main]
async fn moved_out_of_a_reference(s: &String) -> String {
    *s //~ ERROR {5-7} cannot move out of `*s` which is behind a shared reference
}
