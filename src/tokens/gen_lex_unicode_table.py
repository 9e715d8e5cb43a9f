# Generates src/tokens/lex_unicode_table.h from the Unicode database of the Python
# that runs it: python3 src/tokens/gen_lex_unicode_table.py > src/tokens/lex_unicode_table.h
#
# Three sets of non-ASCII code points, as sorted inclusive ranges:
# - identifier starts (XID_Start) and continuations (XID_Continue), which is
#   what Python's str.isidentifier tests, plus the newer ones listed below;
# - the characters that the compiler's debug escaping writes as \u{..} in the
#   text of a doc comment: the non-printable ones (categories Cc Cf Cs Co Cn Zl
#   Zp Zs, which is what str.isprintable rejects) and the grapheme extenders
#   (Mn, Me and the Other_Grapheme_Extend list below, which Python does not
#   expose).
import unicodedata

# Identifier characters assigned after Unicode 14 (up to 17, the version the
# compiler uses), which older Python databases lack; U+200C and U+200D have
# continued identifiers since Unicode 15.1.
NEWER_ID_START = [
    (0x88F, 0x88F), (0xC5C, 0xC5C), (0xCDC, 0xCDC), (0x1C89, 0x1C8A), (0xA7CB, 0xA7CF),
    (0xA7D2, 0xA7D2), (0xA7D4, 0xA7D4), (0xA7DA, 0xA7DC), (0xA7F1, 0xA7F1), (0x105C0, 0x105F3),
    (0x10940, 0x10959), (0x10D4A, 0x10D65), (0x10D6F, 0x10D85), (0x10EC2, 0x10EC7),
    (0x1123F, 0x11240), (0x11380, 0x11389), (0x1138B, 0x1138B), (0x1138E, 0x1138E),
    (0x11390, 0x113B5), (0x113B7, 0x113B7), (0x113D1, 0x113D1), (0x113D3, 0x113D3),
    (0x11BC0, 0x11BE0), (0x11DB0, 0x11DDB), (0x11F02, 0x11F02), (0x11F04, 0x11F10),
    (0x11F12, 0x11F33), (0x1342F, 0x1342F), (0x13441, 0x13446), (0x13460, 0x143FA),
    (0x16100, 0x1611D), (0x16D40, 0x16D6C), (0x16EA0, 0x16EB8), (0x16EBB, 0x16ED3),
    (0x16FF2, 0x16FF6), (0x187F8, 0x187FF), (0x18CFF, 0x18CFF), (0x18D09, 0x18D1E),
    (0x18D80, 0x18DF2), (0x1B132, 0x1B132), (0x1B155, 0x1B155), (0x1DF25, 0x1DF2A),
    (0x1E030, 0x1E06D), (0x1E4D0, 0x1E4EB), (0x1E5D0, 0x1E5ED), (0x1E5F0, 0x1E5F0),
    (0x1E6C0, 0x1E6DE), (0x1E6E0, 0x1E6E2), (0x1E6E4, 0x1E6E5), (0x1E6E7, 0x1E6ED),
    (0x1E6F0, 0x1E6F4), (0x1E6FE, 0x1E6FF), (0x2B739, 0x2B73F), (0x2CEA2, 0x2CEAD),
    (0x2EBF0, 0x2EE5D), (0x31350, 0x33479),
]
NEWER_ID_CONTINUE_ONLY = [
    (0x897, 0x897), (0xCF3, 0xCF3), (0xECE, 0xECE), (0x1ACF, 0x1ADD), (0x1AE0, 0x1AEB),
    (0x200C, 0x200D), (0x10D40, 0x10D49), (0x10D69, 0x10D6D), (0x10EFA, 0x10EFF),
    (0x11241, 0x11241), (0x113B8, 0x113C0), (0x113C2, 0x113C2), (0x113C5, 0x113C5),
    (0x113C7, 0x113CA), (0x113CC, 0x113D0), (0x113D2, 0x113D2), (0x113E1, 0x113E2),
    (0x116D0, 0x116E3), (0x11B60, 0x11B67), (0x11BF0, 0x11BF9), (0x11DE0, 0x11DE9),
    (0x11F00, 0x11F01), (0x11F03, 0x11F03), (0x11F34, 0x11F3A), (0x11F3E, 0x11F42),
    (0x11F50, 0x11F5A), (0x13440, 0x13440), (0x13447, 0x13455), (0x1611E, 0x16139),
    (0x16D70, 0x16D79), (0x1CCF0, 0x1CCF9), (0x1E08F, 0x1E08F), (0x1E4EC, 0x1E4F9),
    (0x1E5EE, 0x1E5EF), (0x1E5F1, 0x1E5FA), (0x1E6E3, 0x1E6E3), (0x1E6E6, 0x1E6E6),
    (0x1E6EE, 0x1E6EF), (0x1E6F5, 0x1E6F5),
]

# Other_Grapheme_Extend as of Unicode 17, the version the compiler uses; it
# has grown since Python's database, which also still files U+1171E as Mn.
OTHER_GRAPHEME_EXTEND = [
    (0x09BE, 0x09BE), (0x09D7, 0x09D7), (0x0B3E, 0x0B3E), (0x0B57, 0x0B57),
    (0x0BBE, 0x0BBE), (0x0BD7, 0x0BD7), (0x0CC0, 0x0CC0), (0x0CC2, 0x0CC2),
    (0x0CC7, 0x0CC8), (0x0CCA, 0x0CCB), (0x0CD5, 0x0CD6), (0x0D3E, 0x0D3E),
    (0x0D57, 0x0D57), (0x0DCF, 0x0DCF), (0x0DDF, 0x0DDF), (0x1715, 0x1715),
    (0x1734, 0x1734), (0x1B35, 0x1B35), (0x1B3B, 0x1B3B), (0x1B3D, 0x1B3D),
    (0x1B43, 0x1B44), (0x1BAA, 0x1BAA), (0x1BF2, 0x1BF3), (0x200C, 0x200C),
    (0x302E, 0x302F), (0xA953, 0xA953), (0xA9C0, 0xA9C0), (0xFF9E, 0xFF9F),
    (0x111C0, 0x111C0), (0x11235, 0x11235), (0x1133E, 0x1133E), (0x1134D, 0x1134D),
    (0x11357, 0x11357), (0x114B0, 0x114B0), (0x114BD, 0x114BD), (0x115AF, 0x115AF),
    (0x116B6, 0x116B6), (0x11930, 0x11930), (0x1193D, 0x1193D), (0x16FF0, 0x16FF1),
    (0x1D165, 0x1D166), (0x1D16D, 0x1D172), (0xE0020, 0xE007F),
]
NOT_EXTEND = {0x1171E}


def ranges(pred):
    out = []
    for cp in range(0x80, 0x110000):
        if pred(cp):
            if out and out[-1][1] == cp - 1:
                out[-1][1] = cp
            else:
                out.append([cp, cp])
    return out


def is_surrogate(cp):
    return 0xD800 <= cp < 0xE000


def in_ranges(cp, rs):
    return any(lo <= cp <= hi for lo, hi in rs)


def id_start(cp):
    return not is_surrogate(cp) and (chr(cp).isidentifier() or in_ranges(cp, NEWER_ID_START))


def id_continue(cp):
    return not is_surrogate(cp) and (("a" + chr(cp)).isidentifier() or in_ranges(cp, NEWER_ID_START)
                                     or in_ranges(cp, NEWER_ID_CONTINUE_ONLY))


def escaped(cp):
    if is_surrogate(cp):
        return True
    if in_ranges(cp, OTHER_GRAPHEME_EXTEND):
        return True
    if cp in NOT_EXTEND:
        return False
    ch = chr(cp)
    return not ch.isprintable() or unicodedata.category(ch) in ("Mn", "Me")


# One string literal per table, six bytes a range (its first and last code
# point, three bytes each, high byte first), every byte a \x escape: a string
# parses far faster than an array of pairs.
def emit(name, rs):
    print(f"constexpr char {name}[] =")
    for i in range(0, len(rs), 3):
        line = "".join(f"\\x{b:02X}" for lo, hi in rs[i:i + 3] for cp in (lo, hi)
                       for b in cp.to_bytes(3, "big"))
        print(f'    "{line}"' + (";" if i + 3 >= len(rs) else ""))


print("#pragma once")
print()
print(f"// Generated by gen_lex_unicode_table.py from the Unicode {unicodedata.unidata_version}"
      " character database; do not edit.")
print("// Sorted inclusive ranges of non-ASCII code points, packed as in_ranges reads them.")
emit("id_start_ranges", ranges(id_start))
emit("id_continue_ranges", ranges(id_continue))
emit("debug_escaped_ranges", ranges(escaped))
