// The output-enum helper refuses, by panicking, input it cannot use: no
// leading group, or more branches than the widest mask has bits.
#![crate_type = "lib"]

mod empty {
    morvel::select_priv_declare_output_enum!(); //~ ERROR {5-47} proc macro panicked
    //~^ HELP message: unexpected macro input
}

// Only the first tree decides, even when a group follows it.
mod ident_first {
    morvel::select_priv_declare_output_enum!(_ _ (_ _)); //~ ERROR proc macro panicked
    //~^ HELP message: unexpected macro input
}
mod literal_first {
    morvel::select_priv_declare_output_enum!(3 (_ _ _)); //~ ERROR proc macro panicked
    //~^ HELP message: unexpected macro input
}
mod punct_first {
    morvel::select_priv_declare_output_enum!(, (_)); //~ ERROR proc macro panicked
    //~^ HELP message: unexpected macro input
}

// 65 trees: one more than the 64 bits of the widest mask.
mod too_many {
    morvel::select_priv_declare_output_enum!((
        _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _
        _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _
        _
    ));
    //~^^^^^ ERROR {5-+4:7} proc macro panicked
    //~ HELP message: up to 64 branches supported
}
