// Paths: `a::b`, `::a::b<T>`, `Vec::<u8>::new`, `<T as Trait>::Item`, and
// paths parsed from a string.
#pragma once

#include "syntax/cursor.h"
#include "tokens/members.h"
#include "tokens/vec.h"

namespace morvel::syntax {

struct GenericArgs;  // `<...>` or `(A, B) -> C` after a segment; see ty.h

struct PathSegment {
  TokenTree ident;  // an identifier, or one of `crate`, `self`, `super`, `Self`
  // The generic arguments, with their `::` if written with a turbofish.
  tokens::Shared<const GenericArgs> arguments;
  bool has_arguments() const { return arguments != nullptr; }
};

struct Path {
  bool leading_colon = false;
  tokens::Vec<PathSegment> segments;
  // The path's own tokens, as parsed; printing appends them unchanged.
  TokenStream tokens;

  // The single identifier of a path without leading `::`, with exactly one
  // segment that has no arguments; otherwise nullptr.
  const TokenTree* get_ident() const;

  MORVEL_OUT_OF_LINE_MEMBERS(Path);
};

enum class PathStyle {
  Expr,  // generic arguments need `::<`
  Type,  // `Vec<T>` as in a type
  Mod,   // no generic arguments at all (attribute paths, `pub(in ...)`)
};

Result<Path> parse_path(Cursor& c, PathStyle style);

// What skip_path can tell of the path it consumed.
struct PathInfo {
  bool has_args = false;  // some segment has generic arguments
  // The single identifier, as Path::get_ident() gives it, or nullptr.
  const TokenTree* ident = nullptr;
};
// Consumes a path as parse_path does, building nothing: for callers that
// need no node, and for nested syntax, where a level then costs the least
// stack.
Status skip_path(Cursor& c, PathStyle style, PathInfo* info = nullptr);
// A Mod-style path whose segments may be any identifier, keywords included,
// as attribute paths are (`#[unsafe(no_mangle)]`, `crate = "..."`).
Result<Path> parse_attr_path(Cursor& c);
// True when the next token can begin a path.
bool peek_path_start(const Cursor& c);
void print(const Path& path, TokenStream& out);

// Parses `text` as one type-position path consuming all of it; every token
// gets `span`. Fails on text that does not lex or is not exactly one path.
Result<Path> parse_path_str(tokens::Str text, Span span);

}  // namespace morvel::syntax

// Compiled once, in syntax/path.cpp.
namespace morvel::tokens {
MORVEL_RESULT_CALLED_MEMBERS(extern template, syntax::Path);
}  // namespace morvel::tokens
