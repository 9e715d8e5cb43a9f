//@ editions: 2018 2021
// With the runtime under another name, `crate` names it for the generated
// code.

extern crate morvel as runtime_alias;

mod renamed {
    pub use ::morvel as rt;
}

#[runtime_alias::main(crate = "runtime_alias", flavor = "current_thread", unhandled_panic = "ignore")]
async fn through_extern_crate() -> Vec<String> {
    runtime_alias::runtime::last_build()
}

#[morvel::main(crate = "renamed::rt", flavor = "current_thread")]
async fn through_use() -> Vec<String> {
    renamed::rt::runtime::last_build()
}

fn main() {
    assert_eq!(
        through_extern_crate(),
        ["new_current_thread", "unhandled_panic(Ignore)", "enable_all"]
    );
    assert_eq!(through_use(), ["new_current_thread", "enable_all"]);
}
