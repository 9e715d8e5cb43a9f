//@ check-stdout: a line the program never prints
//@ selftest-expect: the program exited with status 3
//@ selftest-expect: no line of stdout contains: a line the program never prints
//@ selftest-expect: something else
fn main() {
    println!("something else");
    std::process::exit(3);
}
