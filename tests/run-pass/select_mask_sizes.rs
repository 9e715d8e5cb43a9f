// The output-enum helper, used directly: the mask is the smallest unsigned
// integer with a bit per branch, and the enum has one variant per branch,
// named like its type parameter, plus `Disabled`; both are visible from the
// module around the one they are declared in.
use std::any::TypeId;
use std::mem::size_of;

mod one {
    morvel::select_priv_declare_output_enum!((_));
}
mod eight {
    morvel::select_priv_declare_output_enum!((_ _ _ _ _ _ _ _));
}
mod nine {
    morvel::select_priv_declare_output_enum!((_ _ _ _ _ _ _ _ _));
}
mod sixty_four {
    morvel::select_priv_declare_output_enum!((
        _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _
        _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _
    ));
}

fn mask<T: 'static>() -> (usize, TypeId) {
    (size_of::<T>(), TypeId::of::<T>())
}

fn main() {
    assert_eq!(mask::<one::Mask>(), mask::<u8>());
    assert_eq!(mask::<eight::Mask>(), mask::<u8>());
    assert_eq!(mask::<nine::Mask>(), mask::<u16>());
    assert_eq!(mask::<sixty_four::Mask>(), mask::<u64>());

    let first = one::Out::_0("only");
    assert!(matches!(first, one::Out::_0("only")));
    assert!(matches!(one::Out::<u8>::Disabled, one::Out::Disabled));

    type Nine = nine::Out<u8, u8, u8, u8, u8, u8, u8, u8, &'static str>;
    let last: Nine = nine::Out::_8("last");
    match last {
        nine::Out::_8(text) => assert_eq!(text, "last"),
        _ => panic!("wrong variant"),
    }
}
