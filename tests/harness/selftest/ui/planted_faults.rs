// Each annotation below is wrong in one way; the harness must say which.
//@ selftest-expect: missing ERROR at line 11: this error is never reported
//@ selftest-expect: unexpected ERROR at line 13 {25-31}: mismatched types
//@ selftest-expect: wrong columns for ERROR at line 15 {1-2}: mismatched types
//@ selftest-expect: missing ERROR at line 17: mismatched
//@ selftest-expect: unexpected ERROR at line 17
//@ selftest-expect: missing ERROR at line 11: mismatched types
//@ selftest-expect: missing HELP a help that compile_error never gives (line 21)
#![crate_type = "lib"]

fn fine() {} //~ ERROR this error is never reported

fn unexpected() -> u8 { "text" }

fn columns() -> u8 { "x" } //~ ERROR {1-2} mismatched types

fn partial() -> u8 { "y" } //~ ERROR mismatched
//~^^^^^^^ ERROR mismatched types

::core::compile_error! {"with a help"} //~ ERROR with a help
//~^ HELP a help that compile_error never gives
