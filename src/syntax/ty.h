// Types in every form, and the generic arguments of path segments.
#pragma once

#include "syntax/cursor.h"
#include "syntax/path.h"
#include "tokens/vec.h"

namespace morvel::syntax {

struct Type {
  enum class Kind {
    Path,
    QualifiedPath,
    Reference,
    Ptr,
    Slice,
    Array,
    Tuple,
    BareFn,
    ImplTrait,
    TraitObject,
    Never,
    Infer,
    Paren,
    Macro,
    Group,  // an invisible group, as `macro_rules!` hands over `$t:ty`
    Verbatim,
  };
  Kind kind = Kind::Verbatim;
  // All of the type's tokens, as parsed; printing appends them.
  TokenStream tokens;
};

// `<...>` or `(A, B) -> C` after a segment, with the `::` written before it
// (the turbofish, or `Fn::(A) -> C` in a type).
struct GenericArgs {
  TokenStream tokens;
};

Result<Type> parse_type(Cursor& c);
// A type where `+` bounds are not allowed to continue it (after `&`, `as`...).
Result<Type> parse_type_no_bounds(Cursor& c);
// Consumes a type as parse_type (or, without `allow_plus`, as
// parse_type_no_bounds) does, building nothing: for callers that need no
// node, and for nested syntax, where a level then costs the least stack.
Status skip_type(Cursor& c, bool allow_plus = true);
Result<GenericArgs> parse_generic_args(Cursor& c, bool turbofish);
Status skip_generic_args(Cursor& c, bool turbofish);
// `<T>::a` or `<T as Trait>::a::b`, the segments after the `>` in `style`
// (Expr: `<Vec<u8>>::new::<T>`), consumed.
Status skip_qualified_path(Cursor& c, PathStyle style);
// After the `&` of a reference type or receiver: its lifetime, then `pin mut`
// or `pin const` (`pin_ergonomics`), consumed; true when the latter were.
bool eat_reference_marks(Cursor& c);
void print(const Type& ty, TokenStream& out);

}  // namespace morvel::syntax
