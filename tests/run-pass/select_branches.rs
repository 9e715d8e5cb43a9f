//@ editions: 2018 2021 2024
//@ deny-warnings
// `select!` with 1, 8, 9 and 64 branches, through the stand-in's macro, which
// declares its output enum and mask with the helper. In the wide cases every
// branch but the last completes at once with a value its pattern refuses, so
// the branch must be disabled and never polled again (polling a finished
// `async fn` panics): that takes a distinct mask bit per branch, up to bit 63.
use morvel::task::yield_now;

async fn after(yields: u32, value: u32) -> u32 {
    for _ in 0..yields {
        yield_now().await;
    }
    value
}

// `select!` with one refused branch per literal, then the branch that wins.
macro_rules! last_wins {
    ($($refused:literal)*) => {
        morvel::select! {
            $( 1000 = after(0, $refused) => panic!("branch {} was taken", $refused), )*
            won = after(2, 2000) => won,
        }
    };
}

fn main() {
    let runtime = morvel::runtime::Builder::new_current_thread().build().unwrap();
    runtime.block_on(async {
        let one = morvel::select! { v = after(1, 7) => v * 2 };
        assert_eq!(one, 14);

        assert_eq!(last_wins!(0 1 2 3 4 5 6), 2000);
        assert_eq!(last_wins!(0 1 2 3 4 5 6 7), 2000);
        assert_eq!(
            last_wins!(
                0 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 21 22 23 24 25 26 27 28 29 30
                31 32 33 34 35 36 37 38 39 40 41 42 43 44 45 46 47 48 49 50 51 52 53 54 55 56 57 58
                59 60 61 62
            ),
            2000
        );

        // The first branch, in order, whose output matches wins; the
        // pattern's `ref mut` binds into the output that the branch took.
        let taken = morvel::select! {
            Some(ref mut v) = async { Some(vec![1]) } => { v.push(2); v.len() },
            _ = async { 0 } => 0,
        };
        assert_eq!(taken, 2);
        let refused_then_taken = morvel::select! {
            Some(x) = async { None::<usize> } => x,
            (a, mut b) = async { (3, 4) } => { b += a; b },
        };
        assert_eq!(refused_then_taken, 7);
    });
    println!("select ok");
}
