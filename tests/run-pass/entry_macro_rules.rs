//@ editions: 2018 2021 2024
// Functions built by `macro_rules!`: every fragment arrives wrapped in an
// invisible group and must work as when written by hand.

macro_rules! entry {
    ($vis:vis fn $name:ident() -> $ret:ty $body:block) => {
        #[morvel::main(flavor = "current_thread")]
        $vis async fn $name() -> $ret $body
    };
}

macro_rules! with_workers {
    ($name:ident, $n:literal) => {
        #[morvel::main(worker_threads = $n)]
        async fn $name() -> Vec<String> {
            morvel::runtime::last_build()
        }
    };
}

macro_rules! with_flavor_expr {
    ($name:ident, $flavor:expr, $paused:expr) => {
        #[morvel::main(flavor = $flavor, start_paused = $paused)]
        async fn $name() -> Vec<String> {
            morvel::runtime::last_build()
        }
    };
}

// Each statement a fragment of its own, names that are keywords, and an
// inner doc comment before them: the body is split at its own top level.
macro_rules! from_statements {
    ($name:ident, [$($s:stmt;)*] $tail:expr) => {
        #[morvel::main(flavor = "current_thread")]
        async fn $name() -> u32 {
            //! Statements handed over one fragment each.
            $($s;)*
            $tail
        }
    };
}

// The attribute comes from the macro, the function's tokens from its caller.
macro_rules! attributed {
    ($($item:tt)*) => {
        #[morvel::main(flavor = "current_thread")]
        $($item)*
    };
}

entry!(pub(crate) fn built() -> u32 { morvel::task::yield_now().await; 7 });
from_statements!(fragments, [let r#match = 2; let r#loop = r#match * 20;] r#loop + r#match);
with_workers!(four_workers, 4);
with_flavor_expr!(paused, "current_thread", true);
attributed! {
    async fn passed() -> Option<u8> {
        if false {
            return None;
        }
        Some(5)
    }
}

fn main() {
    assert_eq!(built(), 7);
    assert_eq!(fragments(), 42);
    assert_eq!(passed(), Some(5));
    assert_eq!(four_workers(), ["new_multi_thread", "worker_threads(4)", "enable_all"]);
    assert_eq!(paused(), ["new_current_thread", "start_paused(true)", "enable_all"]);
}
