//@ editions: 2018 2021 2024
// The pattern helper, used directly in pattern position. What a binding
// becomes shows whether its markers were removed: cleaned, `ref x` binds the
// value itself; left alone (not one pattern in the single form, or a
// parenthesised pattern), it still binds a reference.
use morvel::select_priv_clean_pattern as clean;

#[derive(Clone, Copy)]
struct Point {
    x: u8,
    y: u8,
}

enum E {
    A(u8),
    B(u8),
}

fn is_u8(_: u8) {}
fn is_ref(_: &u8) {}

fn main() {
    let clean!(ref mut a) = 1u8;
    is_u8(a);
    let clean!(mut b) = 2u8;
    is_u8(b);

    if let clean!(Some(ref mut v)) = Some(3u8) {
        is_u8(v);
    }
    // `&mut p` would not match a shared reference: the `mut` is gone.
    let clean!(&mut (c, ref d)) = &(4u8, 5u8);
    is_u8(c);
    is_u8(d);
    let clean!(Point { ref x, y: mut z, .. }) = Point { x: 6, y: 7 };
    is_u8(x);
    is_u8(z);
    let clean!([ref first, .., mut last]) = [8u8, 9, 10];
    is_u8(first);
    is_u8(last);
    if let clean!(ref whole @ Some(ref inner)) = Some(11u8) {
        let _: Option<u8> = whole;
        is_u8(inner);
    }
    if let clean!(Some(E::A(ref n) | E::B(ref n))) = Some(E::B(12)) {
        is_u8(n);
    }
    let clean!((ref t,)) = (13u8,);
    is_u8(t);

    // Left unchanged: a parenthesised pattern is not entered, and top-level
    // alternatives are not a single pattern.
    #[allow(unused_parens)]
    let clean!((ref p)) = 14u8;
    is_ref(p);
    match E::A(15) {
        clean!(E::A(ref q) | E::B(ref q)) => is_ref(q),
    }
    match 16u8 {
        clean!(1..=5) => unreachable!(),
        clean!(_) => {}
    }
    let _ = (a, b, c, d, x, z, first, last, t, p);
}
