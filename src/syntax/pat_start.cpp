// The start of a pattern node, everything before its sub-patterns: wildcards,
// bindings, literals, ranges, paths, references and `box`.

#include "syntax/lit.h"
#include "syntax/pat_parse.h"
#include "syntax/path.h"
#include "syntax/ty.h"

namespace morvel::syntax::pat_parse {
namespace {

// Reads the start of one pattern into `out` and tells the caller through Then what is left to
// parse. parse_start picks a branch by the next tokens; a path goes on in parse_path_tail, which
// may hand a plain name to parse_ident, and literals, paths and leading dots share
// parse_range_rest. Nodes that end here get their tokens from leaf, which takes everything between
// a saved cursor and the present one, so `start` must be copied before anything is consumed. For
// Elems, Fields and Group the cursor stays in front of the group.
inline Status leaf(Pat& out, PatKind kind, const Cursor& start, const Cursor& c) {
  out.kind = kind;
  out.head = start.tokens_until(c);
  return tokens::success();
}

// Whether the next tokens can bound a range: a literal, `-` and a number, a
// path, a qualified path, or a fragment in an invisible group.
bool peek_range_bound(const Cursor& c) {
  if (peek_none_group(c)) return true;
  const TokenTree* t = c.peek();
  if (!t) return false;
  if (t->is_literal() || t->is_punct('-') || t->is_punct('<')) return true;
  return peek_path_start(c);
}

Status parse_range_bound(Cursor& c) {
  if (peek_none_group(c)) {
    c.next_tree();
    return tokens::success();
  }
  const TokenTree* t = c.peek();
  if (t && t->is_punct('<')) {
    MORVEL_CHECK(skip_qualified_path(c, PathStyle::Expr));
  } else if (t &&
             (t->is_literal() || t->is_punct('-') || t->is_ident("true") || t->is_ident("false"))) {
    MORVEL_CHECK(parse_lit(c));
  } else {
    MORVEL_CHECK(skip_path(c, PathStyle::Expr));
  }
  return tokens::success();
}

// After a range's start: `..=b`, `...b`, `..b` or `..` when `start..` is a
// range; the start is everything from `start` on.
Status parse_range_rest(Cursor& c, const Cursor& start, Pat& out) {
  const bool needs_end = c.peek_punct("..=") || c.peek_punct("...");
  // Taken before the operator is consumed, so that a missing end is reported at the operator and
  // not at whatever follows it.
  const Span op_span = c.span();
  // The cursor steps over one punctuation character at a time: three for `..=` and `...`, two for
  // `..`.
  for (int i = needs_end ? 3 : 2; i > 0; --i) c.next();
  if (peek_range_bound(c)) {
    MORVEL_CHECK(parse_range_bound(c));
  } else if (needs_end) {
    return Error::at(op_span, "inclusive range with no end");
  }
  return leaf(out, PatKind::Range, start, c);
}

}  // namespace

Result<Then> parse_ident(Cursor& c, Pat& out, bool allow_at) {
  out.kind = PatKind::Ident;
  if (c.peek_keyword("ref")) out.by_ref = c.next();
  if (c.peek_keyword("mut")) out.mutability = c.next();
  MORVEL_TRY(out.ident, c.expect_ident());
  // Without `allow_at` an `@` is left at the cursor for the caller to deal with.
  if (allow_at && c.peek_punct("@")) {
    out.at = c.next();
    return Then::Sub;
  }
  return Then::Done;
}

Result<Then> parse_path_tail(Cursor& c, const Cursor& start, bool allow_range, bool plain_name,
                             bool qualified, Pat& out) {
  const TokenTree* t = c.peek();
  if (!qualified && c.peek_punct("!") && !c.peek_punct("!=")) {
    const TokenTree* g = c.peek_nth(1);
    if (g && g->is_group() && !g->is_group(Delimiter::None)) {
      c.next();
      c.next();
      MORVEL_CHECK(leaf(out, PatKind::Macro, start, c));
      return Then::Done;
    }
  }
  // Comes before the `plain_name` test: in `Some(x)` the name alone would pass for a binding.
  // `head` gets the path only, as the group is still ahead.
  if (t && (t->is_group(Delimiter::Parenthesis) || t->is_group(Delimiter::Brace))) {
    out.head = start.tokens_until(c);
    if (t->is_group(Delimiter::Parenthesis)) {
      out.kind = PatKind::TupleStruct;
      return Then::Elems;
    }
    out.kind = PatKind::Struct;
    return Then::Fields;
  }
  // Also before the binding, so that `A..=9` takes `A` as a bound. Where ranges are not allowed,
  // `A` becomes a binding and the operator stays unread.
  if (allow_range && peek_range_op(c)) {
    MORVEL_CHECK(parse_range_rest(c, start, out));
    return Then::Done;
  }
  if (plain_name) {
    // Goes back to the name so that parse_ident stores it in `ident`, with `head` left empty, and
    // sees an `@` after it.
    c = start;
    return parse_ident(c, out);
  }
  MORVEL_CHECK(leaf(out, PatKind::Path, start, c));
  return Then::Done;
}

namespace {

// `..` alone (a rest), or the start of a range without a lower bound.
Status parse_dots(Cursor& c, bool allow_range, Pat& out) {
  const Cursor start = c;
  if (c.peek_punct("...")) return c.error_expected("pattern");
  const bool inclusive = c.peek_punct("..=");
  bool range = inclusive;
  if (!inclusive) {
    // Looks past the dots on a copy: in `[.., x]` a comma follows, which makes a rest, while `..9`
    // has a bound and makes a range.
    Cursor ahead = c;
    ahead.next();
    ahead.next();
    range = peek_range_bound(ahead);
  }
  if (allow_range && range) return parse_range_rest(c, start, out);
  if (inclusive) return c.error_expected("pattern");
  c.next();
  c.next();
  return leaf(out, PatKind::Rest, start, c);
}

}  // namespace

MORVEL_NOINLINE Result<Then> parse_start(Cursor& c, bool allow_range, Pat& out) {
  if (peek_none_group(c)) return Then::Group;
  const Cursor start = c;
  const TokenTree* t = c.peek();
  if (!t) return c.error_expected("pattern");
  if (t->is_ident("_")) {
    c.next();
    MORVEL_CHECK(leaf(out, PatKind::Wild, start, c));
    return Then::Done;
  }
  if (c.peek_punct("..")) {
    MORVEL_CHECK(parse_dots(c, allow_range, out));
    return Then::Done;
  }
  if (t->is_punct('&') || t->is_ident("box")) {
    // `&&p` arrives as two joined `&`: the second begins the inner pattern.
    out.kind = t->is_punct('&') ? PatKind::Reference : PatKind::Box;
    out.head.push(c.next());
    // In `&mut x` the `mut` belongs to the reference; left unread, it would turn the inner pattern
    // into a `mut x` binding.
    if (out.kind == PatKind::Reference && c.peek_keyword("mut")) out.mutability = c.next();
    return Then::SubNoRange;
  }
  // Neither `kind` nor `head` is set here, unlike for a tuple struct; the delimiter is still at
  // the cursor to tell a slice from parentheses.
  if (t->is_group(Delimiter::Parenthesis) || t->is_group(Delimiter::Bracket)) return Then::Elems;
  if (t->is_ident("const")) {
    c.next();
    MORVEL_CHECK(c.expect_group(Delimiter::Brace, "curly braces"));
    MORVEL_CHECK(leaf(out, PatKind::Const, start, c));
    return Then::Done;
  }
  if (t->is_ident("ref") || t->is_ident("mut")) return parse_ident(c, out);
  if (t->is_literal() || t->is_punct('-') || t->is_ident("true") || t->is_ident("false")) {
    MORVEL_CHECK(parse_lit(c));
    if (allow_range && peek_range_op(c)) {
      MORVEL_CHECK(parse_range_rest(c, start, out));
    } else {
      MORVEL_CHECK(leaf(out, PatKind::Lit, start, c));
    }
    return Then::Done;
  }
  if (t->is_punct('<')) {
    MORVEL_CHECK(skip_qualified_path(c, PathStyle::Expr));
    return parse_path_tail(c, start, allow_range, false, true, out);
  }
  if (peek_path_start(c)) {
    PathInfo info;
    MORVEL_CHECK(skip_path(c, PathStyle::Expr, &info));
    const TokenTree* name = info.ident;
    // `info.ident` is null for `a::b`, `::a` and `a::<T>`. A lone `Self` is a keyword and stays a
    // path, but `None` reads as a binding, since syntax cannot tell a constant from a new name.
    const bool plain_name = name && (name->is_raw() || !is_keyword(name->text()));
    return parse_path_tail(c, start, allow_range, plain_name, false, out);
  }
  return c.error_expected("pattern");
}

}  // namespace morvel::syntax::pat_parse
