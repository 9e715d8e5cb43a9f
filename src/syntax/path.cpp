#include "syntax/path.h"

#include "syntax/ty.h"
#include "tokens/lex.h"

namespace morvel::syntax {
namespace {

bool is_path_keyword(const TokenTree& t) {
  return t.is_ident("crate") || t.is_ident("self") || t.is_ident("super") || t.is_ident("Self");
}

// Whether `t` may be segment number `index` of a path (after `prev`).
bool is_segment(const TokenTree* t, bool any_ident, size_t index, bool leading_colon,
                const TokenTree* prev) {
  if (!t || !t->is_ident()) return false;
  if (any_ident || t->is_raw()) return true;
  if (t->is_ident("super")) {
    return (index == 0 && !leading_colon) ||
           (prev && (prev->is_ident("super") || prev->is_ident("self")));
  }
  if (is_path_keyword(*t)) return index == 0 && !leading_colon;
  return !is_keyword(t->text());
}

// `::` followed by `<`: the turbofish of generic arguments. In a type,
// parenthesised arguments may follow a `::` too (`Fn::(u8) -> u8`), as in
// the compiler.
bool peek_turbofish(const Cursor& c, PathStyle style) {
  if (!c.peek_punct("::")) return false;
  const TokenTree* t = c.peek_nth(2);
  if (!t) return false;
  return t->is_punct('<') || (style == PathStyle::Type && t->is_group(Delimiter::Parenthesis));
}

// Appends the segment `ident` to `path`, with its generic arguments when it
// has them (next at the cursor). Apart from walk_path, so that what it keeps
// is not on the stack of every level of nested paths.
MORVEL_NOINLINE Status push_segment(Cursor& c, const TokenTree& ident, bool args, PathStyle style,
                                    Path& path) {
  PathSegment& segment = path.segments.emplace_back();
  segment.ident = ident;
  if (args) {
    MORVEL_TRY(GenericArgs built, parse_generic_args(c, peek_turbofish(c, style)));
    segment.arguments = tokens::Shared<const GenericArgs>::make(tokens::move(built));
  }
  return tokens::success();
}

// Consumes a path, its segments appended to `out` when given (which builds
// their generic arguments too), its shape told in `info` when given.
Status walk_path(Cursor& c, PathStyle style, bool any_ident, Path* out, PathInfo* info) {
  if (c.too_deep()) return c.error_too_deep();
  const bool leading_colon = c.eat_punct("::");
  if (out) out->leading_colon = leading_colon;
  const TokenTree* prev = nullptr;
  for (size_t index = 0;; ++index) {
    if (!is_segment(c.peek(), any_ident, index, leading_colon, prev)) {
      return c.error_expected("identifier");
    }
    prev = &c.next();
    bool args = false;
    if (style != PathStyle::Mod) {
      const TokenTree* t = c.peek();
      bool turbofish = peek_turbofish(c, style);
      // As in the compiler, `<=` and `<<=` are operators even after a type
      // (`c as u32 <= 9`), while `<<` opens two levels (`Vec<<T as A>::B>`)
      // and `<-` opens a list whose first argument is negative (`Offset<-1>`).
      bool angle = t && t->is_punct('<') && !c.peek_punct("<=") && !c.peek_punct("<<=");
      bool plain =
          style == PathStyle::Type && (angle || (t && t->is_group(Delimiter::Parenthesis)));
      args = turbofish || plain;
    }
    if (out) {
      MORVEL_CHECK(push_segment(c, *prev, args, style, *out));
    } else if (args) {
      MORVEL_CHECK(skip_generic_args(c, peek_turbofish(c, style)));
    }
    if (info) {
      info->has_args = info->has_args || args;
      info->ident = index == 0 && !leading_colon && !args ? prev : nullptr;
    }
    // `::` goes on only when a segment follows: `a::*` and `a::{b}` end the
    // path before the `::`.
    if (!c.peek_punct("::")) break;
    const TokenTree* after = c.peek_nth(2);
    if (!after || !after->is_ident()) break;
    c.next();
    c.next();
  }
  return tokens::success();
}

Result<Path> parse_path_impl(Cursor& c, PathStyle style, bool any_ident) {
  const Cursor start = c;
  Path path;
  MORVEL_CHECK(walk_path(c, style, any_ident, &path, nullptr));
  path.tokens = start.tokens_until(c);
  return path;
}

}  // namespace

const TokenTree* Path::get_ident() const {
  if (leading_colon || segments.size() != 1 || segments[0].has_arguments()) return nullptr;
  return &segments[0].ident;
}

Result<Path> parse_path(Cursor& c, PathStyle style) { return parse_path_impl(c, style, false); }

Result<Path> parse_attr_path(Cursor& c) { return parse_path_impl(c, PathStyle::Mod, true); }

Status skip_path(Cursor& c, PathStyle style, PathInfo* info) {
  return walk_path(c, style, false, nullptr, info);
}

bool peek_path_start(const Cursor& c) {
  if (c.peek_punct("::")) return true;
  return is_segment(c.peek(), false, 0, false, nullptr);
}

void print(const Path& path, TokenStream& out) { out.append(path.tokens); }

Result<Path> parse_path_str(tokens::Str text, Span span) {
  Result<TokenStream> stream = tokens::lex(text, span);
  if (!stream) return Error::at(span, "cannot parse string into token stream");
  // The end of the text is reported at `span` too.
  Cursor c(*stream, span);
  MORVEL_TRY(Path path, parse_path(c, PathStyle::Type));
  MORVEL_CHECK(c.expect_eof());
  return path;
}

MORVEL_DEFINE_OUT_OF_LINE_MEMBERS(Path);

}  // namespace morvel::syntax

namespace morvel::tokens {
MORVEL_RESULT_CALLED_MEMBERS(template, syntax::Path);
}  // namespace morvel::tokens
