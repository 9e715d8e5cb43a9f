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

// `::` followed by `<`: the turbofish of generic arguments.
bool peek_turbofish(const Cursor& c) {
  if (!c.peek_punct("::")) return false;
  const TokenTree* t = c.peek_nth(2);
  return t && t->is_punct('<');
}

Result<Path> parse_path_impl(Cursor& c, PathStyle style, bool any_ident) {
  Nest nest(c);
  if (nest.too_deep()) return nest.error();
  const Cursor start = c;
  Path path;
  path.leading_colon = c.eat_punct("::");
  for (;;) {
    const TokenTree* prev = path.segments.empty() ? nullptr : &path.segments.back().ident;
    if (!is_segment(c.peek(), any_ident, path.segments.size(), path.leading_colon, prev)) {
      return c.error_expected("identifier");
    }
    PathSegment segment;
    segment.ident = c.next();
    if (style != PathStyle::Mod) {
      const TokenTree* t = c.peek();
      bool turbofish = peek_turbofish(c);
      // As in the compiler, `<=`, `<<=` and `<-` are operators even after a
      // type (`c as u32 <= 9`), while `<<` opens two levels (`Vec<<T as A>::B>`).
      bool angle = t && t->is_punct('<') && !c.peek_punct("<=") && !c.peek_punct("<<=") &&
                   !c.peek_punct("<-");
      bool plain =
          style == PathStyle::Type && (angle || (t && t->is_group(Delimiter::Parenthesis)));
      if (turbofish || plain) {
        MORVEL_TRY(GenericArgs args, parse_generic_args(c, turbofish));
        segment.arguments = tokens::Shared<const GenericArgs>::make(tokens::move(args));
      }
    }
    path.segments.push_back(tokens::move(segment));
    // `::` goes on only when a segment follows: `a::*` and `a::{b}` end the
    // path before the `::`.
    if (!c.peek_punct("::")) break;
    const TokenTree* after = c.peek_nth(2);
    if (!after || !after->is_ident()) break;
    c.next();
    c.next();
  }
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
