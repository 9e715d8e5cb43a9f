//@ test
// A type error in the last statement or in a `return` is reported once, in
// the user's code, against the declared output (or `()`), as in an
// `async fn`: not at the attribute, not twice.

#[morvel::main]
async fn main() {
    let _ = 1;
    7_u8 //~ ERROR {5-9} mismatched types
}

#[morvel::main]
async fn returns_early() {
    if true {
        return 5; //~ ERROR {16-17} mismatched types
    }
    println!();
}

// Both errors of the body, each at its tokens: the `?` is checked against
// the declared error type, not against the one the last expression implies.
#[morvel::main]
async fn question_mark() -> Result<(), std::io::Error> {
    let r: Result<(), String> = Ok(());
    r?; //~ ERROR {6-7} `?` couldn't convert the error to `std::io::Error`
    Ok(1) //~ ERROR {8-9} mismatched types
}

#[morvel::test]
async fn test_tail() {
    7_u8 //~ ERROR {5-9} mismatched types
}

#[morvel::test]
async fn test_returns_early() -> Result<(), String> {
    if true {
        return Err(5); //~ ERROR {20-21} mismatched types
    }
    Ok(())
}

#[morvel::test]
async fn test_empty() -> Result<(), String> {} //~ ERROR {45-47} mismatched types
