// A second test attribute is reported over the attribute itself; the first
// one wins, outer attributes before the block's inner ones.

#[morvel::test]
#[test]
//~^ ERROR {1-8} second test attribute is supplied, consider removing or changing the order of your test attributes
async fn outer() {}

#[morvel::test]
async fn inner() {
    #![test]
    //~^ ERROR {5-13} second test attribute is supplied, consider removing or changing the order of your test attributes
}

#[morvel::test]
#[::core::prelude::v1::test]
//~^ ERROR {1-29} second test attribute is supplied, consider removing or changing the order of your test attributes
#[test]
async fn first_of_two() {}

#[morvel::test(flavor = "bad")]
#[std::prelude::rust_2021::test]
//~^ ERROR {1-33} second test attribute is supplied, consider removing or changing the order of your test attributes
async fn prelude_path() {}

fn main() {}
