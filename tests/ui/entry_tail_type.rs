// A type error in the last statement is reported in the user's code, not at
// the attribute.

#[morvel::main]
async fn main() {
    let _ = 1;
    7_u8 //~ ERROR {5-9} mismatched types
}
