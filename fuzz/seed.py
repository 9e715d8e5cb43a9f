#!/usr/bin/env python3
"""Writes seed inputs for the fuzz targets into fuzz/corpus/<target>/.

Seeds come from the compiler-level fixtures (tests/ui, tests/run-pass): every
`#[morvel::...]` attribute with the item it is written on, the patterns of
every `select!` branch, and the fixture files themselves for the lexer; plus a
few inputs for what the fixtures do not show. Run it once when fixtures
change, then shrink the corpora with shrink.py (see fuzz/README.md).
"""

import hashlib
import pathlib
import re

ROOT = pathlib.Path(__file__).resolve().parent.parent
CORPUS = ROOT / "fuzz" / "corpus"
MAX_LEN = 4096


def matching(text, start, open_ch, close_ch):
    """Index just past the delimiter that closes text[start] (== open_ch)."""
    depth = 0
    i = start
    while i < len(text):
        c = text[i]
        if c == '"':
            i += 1
            while i < len(text) and text[i] != '"':
                i += 2 if text[i] == "\\" else 1
        elif c == "/" and text.startswith("//", i):
            i = text.find("\n", i)
            if i < 0:
                return len(text)
        elif c == open_ch:
            depth += 1
        elif c == close_ch:
            depth -= 1
            if depth == 0:
                return i + 1
        i += 1
    return len(text)


def without_annotations(text):
    return re.sub(r"//[~@].*", "", text)


def attribute_seeds(source):
    """`args\nitem` for each entry attribute in a fixture."""
    for m in re.finditer(r"#\[morvel(?:_macros)?::(main|test|main_rt|test_rt)\b", source):
        close = matching(source, m.start() + 1, "[", "]")
        attr = source[m.start():close]
        paren = attr.find("(")
        args = attr[paren + 1:-2] if paren >= 0 else ""
        fn = source.find("fn ", close)
        if fn < 0:
            continue
        brace = source.find("{", fn)
        semicolon = source.find(";", fn)
        if brace < 0 or (0 <= semicolon < brace):
            end = semicolon + 1
        else:
            end = matching(source, brace, "{", "}")
        item = without_annotations(source[close:end]).strip()
        yield " ".join(args.split()) + "\n" + item


def pattern_seeds(source):
    for m in re.finditer(r"^\s*([^=\n]+?)\s*=\s*[^=\n>]+=>", source, re.M):
        pattern = m.group(1).strip()
        if not pattern.startswith(("//", "let ", "$")):
            yield pattern


EXTRA = {
    "attribute": [
        "\nasync fn main() { work().await; }",
        "worker_threads = 2\nasync fn main() { work().await; }",
        "flavor = \"current_thread\", start_paused = true\nasync fn main() {}",
        "flavor = \"multi_thread\", worker_threads = 0\nasync fn main() {}",
        "unhandled_panic = \"shutdown_runtime\", crate = \"other\"\npub async fn t() -> u8 { 1 }",
        "\n#[test] async fn t() {}",
        "\nasync fn t() { #![test] }",
        "\nstruct S;",
        "\nasync fn main() {} extra",
        "worker_threads = $(4)\nasync fn t() { let x = $(1 + 2); $(x) }",
        "\n#[doc = \"a\"] pub(crate) async unsafe extern \"C\" fn f<'a, T: 'a>(x: &'a T) -> Result<(), E> where T: Send {}",
        "crate = \"::a::b\"\nasync fn main() { ; a; }",
        "worker_threads = 1_000usize, start_paused = false\nasync fn main() {}",
    ],
    "output_enum": [
        "()", "(_)", "(_ _ _)", "(_, _)", "((x y z) w)", "[_ _]", "{_ _}", "$(_ _)",
        "(_ _) trailing tokens", "_ _ _", "", "(" + "_ " * 8 + ")", "(" + "_ " * 9 + ")",
        "(" + "_ " * 64 + ")", "(" + "_ " * 65 + ")",
    ],
    "clean_pattern": [
        "ref mut x", "ref x", "mut x", "x", "Some(ref mut v)", "&mut (a, ref b)", "&ref x",
        "Point { ref x, y: mut z, .. }", "[ref first, .., mut last]",
        "ref whole @ Some(ref inner)", "Some(A(ref x) | B(ref x))", "A(ref x) | B(ref x)",
        "(ref x)", "(ref x,)", "Some(ref x) extra", "1 +", "", "1..=5", "None", "_",
        "m!(ref x)", "$(ref x)", "Some($(mut y))", "box ref x", "const { 1 }",
        "S::<u8> { 0: ref a, ref mut b, .. }", "&&mut x", "-1 ..= -5", "(a, .., ref mut z): (u8, u8)",
        "r#ref", "ref r#mut",
    ],
    "lexer": [
        "r#\"raw \"# string\"#", "b'x' b\"bytes\" c\"c\" br\"raw\"", "'a 'static 'r#x",
        "/// doc\n//! inner\n/** block doc */ /*! inner block */", "/* /* nested */ */ x",
        "1u8 2.0e-3f64 0x_ff 0b1010 0o17 1_000 1e10 1.", "héllo ünïcode ident", "#!/shebang\nx",
        "a::b::<c>() -> => >>= <<= ..= ... && || != ==", "\"escapes \\n \\u{1F600} \\x41\"",
        "'\\'' '\\u{0}' 'ab", "r\"unterminated", "(]", "}", "\u00a0", "0x", "1e+", "'",
    ],
}


def write(target, data):
    data = data.encode("utf-8")[:MAX_LEN]
    directory = CORPUS / target
    directory.mkdir(parents=True, exist_ok=True)
    (directory / hashlib.sha1(data).hexdigest()).write_bytes(data)


def main():
    fixtures = sorted((ROOT / "tests").glob("ui/*.rs")) + sorted((ROOT / "tests").glob("run-pass/*.rs"))
    for path in fixtures:
        source = path.read_text(encoding="utf-8")
        write("lexer", source)
        for seed in attribute_seeds(source):
            write("attribute", seed)
        for seed in pattern_seeds(source):
            write("clean_pattern", seed)
    for target, seeds in EXTRA.items():
        for seed in seeds:
            write(target, seed)


if __name__ == "__main__":
    main()
