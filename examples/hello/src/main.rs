//! The smallest program on the morvel runtime: `main` is an `async fn`, and
//! `#[morvel::main]` turns it into an ordinary `main` that builds a runtime
//! with two worker threads and blocks on the body.

async fn greet(name: &str) -> String {
    format!("hello, {}!", name)
}

#[morvel::main(worker_threads = 2)]
async fn main() {
    let greeting = greet("morvel").await;
    println!("{}", greeting);
}
