// An item that is not a function comes back unchanged, followed by the
// parser's error; nothing is generated and the arguments are not read.

#[morvel::main(nonsense)]
struct Config; //~ ERROR {1-7} expected `fn`

fn main() {
    let _config = Config;
}
