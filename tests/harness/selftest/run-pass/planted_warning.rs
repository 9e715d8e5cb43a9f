//@ deny-warnings
//@ editions: 2018 2024
//@ selftest-expect: (edition 2018)
//@ selftest-expect: (edition 2024)
//@ selftest-expect: unexpected ERROR at line 8 {9-15}: unused variable: `unused`
fn main() {
    // Only an error under -D warnings.
    let unused = 1;
}
