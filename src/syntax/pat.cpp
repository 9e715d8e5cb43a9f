#include "syntax/pat.h"

#include "syntax/attr.h"
#include "syntax/lit.h"
#include "syntax/path.h"
#include "syntax/ty.h"

namespace morvel::syntax {
namespace {

// The parsers fill a node in place (`out`, which starts empty) rather than
// return one: a pattern nests by recursion, and a node on every level of the
// stack would cost far more than the node's place in its parent's vector.

using PatKind = Pat::Kind;

Status parse_single(Cursor& c, bool allow_range, Pat& out);
Status parse_multi(Cursor& c, Pat& out);

Status leaf(Pat& out, PatKind kind, const Cursor& start, const Cursor& c) {
  out.kind = kind;
  out.head = start.tokens_until(c);
  return tokens::success();
}

// Makes `p` an empty node again (after its contents moved elsewhere).
void clear(Pat& p) {
  p.kind = PatKind::Verbatim;
  p.head = TokenStream();
  p.by_ref.reset();
  p.mutability.reset();
  p.ident.reset();
  p.at.reset();
  p.group.reset();
  p.elems.clear();
  p.before.clear();
  p.after.clear();
  p.tail = TokenStream();
}

// A new, empty sub-pattern of `parent`.
Pat& add(Pat& parent, TokenStream before = {}) {
  parent.before.push_back(tokens::move(before));
  parent.after.emplace_back();
  return parent.elems.emplace_back();
}

// `..` that is neither `...` nor `..=`.
bool peek_dot2(const Cursor& c) {
  return c.peek_punct("..") && !c.peek_punct("...") && !c.peek_punct("..=");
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
    MORVEL_CHECK(parse_qualified_path(c, PathStyle::Expr));
  } else if (t &&
             (t->is_literal() || t->is_punct('-') || t->is_ident("true") || t->is_ident("false"))) {
    MORVEL_CHECK(parse_lit(c));
  } else {
    MORVEL_CHECK(parse_path(c, PathStyle::Expr));
  }
  return tokens::success();
}

// After a range's start: `..=b`, `...b`, `..b` or `..` when `start..` is a
// range; the start is everything from `start` on.
Status parse_range_rest(Cursor& c, const Cursor& start, Pat& out) {
  const bool needs_end = c.peek_punct("..=") || c.peek_punct("...");
  const Span op_span = c.span();
  for (int i = needs_end ? 3 : 2; i > 0; --i) c.next();
  if (peek_range_bound(c)) {
    MORVEL_CHECK(parse_range_bound(c));
  } else if (needs_end) {
    return Error::at(op_span, "inclusive range with no end");
  }
  return leaf(out, PatKind::Range, start, c);
}

bool peek_range_op(const Cursor& c) { return c.peek_punct(".."); }

// `ref mut name @ sub` after the caller saw `ref`, `mut` or a name; a
// struct field's shorthand has no `@ sub`.
Status parse_ident(Cursor& c, Pat& out, bool allow_at = true) {
  out.kind = PatKind::Ident;
  if (c.peek_keyword("ref")) out.by_ref = c.next();
  if (c.peek_keyword("mut")) out.mutability = c.next();
  MORVEL_TRY(out.ident, c.expect_ident());
  if (allow_at && c.peek_punct("@")) {
    out.at = c.next();
    MORVEL_CHECK(parse_single(c, true, add(out)));
  }
  return tokens::success();
}

// The elements of a tuple, tuple struct or slice: patterns that may hold
// alternatives, separated by commas. Sets `trailing` when a comma came last.
Status parse_elems(Cursor& in, Pat& p, bool* trailing = nullptr) {
  while (!in.eof()) {
    MORVEL_CHECK(parse_multi(in, add(p)));
    if (trailing) *trailing = false;
    if (!in.eof()) {
      MORVEL_TRY(p.after.back(), in.expect_punct(","));
      if (trailing) *trailing = true;
    }
  }
  return tokens::success();
}

// A struct pattern's field, after its attributes (from `field_start` on).
Status parse_field(Cursor& in, const Cursor& field_start, Pat& p) {
  const TokenTree* t = in.peek();
  bool named = false;
  if (t && (t->is_ident() || t->is_literal())) {
    Cursor ahead = in;
    ahead.next();
    named = peek_colon(ahead);
  }
  if (named) {
    if (t->is_literal()) {
      tokens::Opt<Lit> lit = classify_lit(*t);
      if (!lit || lit->kind != LitKind::Int || !lit->suffix.empty()) {
        return in.error_expected("field name");
      }
      in.next();
    } else {
      MORVEL_CHECK(in.expect_ident());
    }
    in.next();  // `:`
    return parse_multi(in, add(p, field_start.tokens_until(in)));
  }
  Pat& field = add(p, field_start.tokens_until(in));
  // Shorthand `box ref mut name`: the field's own binding.
  if (in.peek_keyword("box")) {
    field.kind = PatKind::Box;
    field.head.push(in.next());
    return parse_ident(in, add(field), false);
  }
  return parse_ident(in, field, false);
}

// The braces of a struct pattern.
Status parse_fields(Cursor& in, Pat& p) {
  while (!in.eof()) {
    const Cursor field_start = in;
    MORVEL_CHECK(parse_outer_attributes(in));
    if (peek_dot2(in)) {
      in.next();
      in.next();
      p.tail = field_start.tokens_until(in);
      return in.expect_eof();
    }
    MORVEL_CHECK(parse_field(in, field_start, p));
    if (!in.eof()) {
      MORVEL_TRY(p.after.back(), in.expect_punct(","));
    }
  }
  return tokens::success();
}

// A path's continuation: `Path(..)`, `Path { .. }`, `m!(..)`, a range, or
// the path (a single plain name is a binding). The path began at `start`.
Status parse_path_tail(Cursor& c, const Cursor& start, bool allow_range, bool plain_name,
                       bool qualified, Pat& out) {
  const TokenTree* t = c.peek();
  if (!qualified && c.peek_punct("!") && !c.peek_punct("!=")) {
    const TokenTree* g = c.peek_nth(1);
    if (g && g->is_group() && !g->is_group(Delimiter::None)) {
      c.next();
      c.next();
      return leaf(out, PatKind::Macro, start, c);
    }
  }
  if (t && (t->is_group(Delimiter::Parenthesis) || t->is_group(Delimiter::Brace))) {
    out.head = start.tokens_until(c);
    Cursor in = c;
    const TokenTree* group = nullptr;
    c.group(t->delimiter(), in, &group);
    out.group = *group;
    if (group->is_group(Delimiter::Parenthesis)) {
      out.kind = PatKind::TupleStruct;
      return parse_elems(in, out);
    }
    out.kind = PatKind::Struct;
    return parse_fields(in, out);
  }
  if (allow_range && peek_range_op(c)) return parse_range_rest(c, start, out);
  if (plain_name) {
    c = start;
    return parse_ident(c, out);
  }
  return leaf(out, PatKind::Path, start, c);
}

// `(p)` or a tuple, `[...]`.
Status parse_delimited(Cursor& c, Pat& out) {
  Cursor in = c;
  const TokenTree* group = nullptr;
  c.group(c.peek()->delimiter(), in, &group);
  out.group = *group;
  bool trailing = false;
  MORVEL_CHECK(parse_elems(in, out, &trailing));
  if (group->is_group(Delimiter::Bracket)) {
    out.kind = PatKind::Slice;
  } else {
    // `(..)` is a tuple with a rest, `(p)` without a comma is no tuple.
    const bool paren = out.elems.size() == 1 && !trailing && out.elems[0].kind != PatKind::Rest;
    out.kind = paren ? PatKind::Paren : PatKind::Tuple;
  }
  return tokens::success();
}

// An invisible group holding a pattern fragment, possibly followed by what
// continues a path fragment (`$p(..)`, `$p { .. }`) or a range bound.
Status parse_group(Cursor& c, bool allow_range, Pat& out) {
  const Cursor start = c;
  Cursor in = c;
  const TokenTree* group = nullptr;
  c.group(Delimiter::None, in, &group);
  out.kind = PatKind::Group;
  out.group = *group;
  Pat& inner = add(out);
  MORVEL_CHECK(parse_multi(in, inner));
  MORVEL_CHECK(in.expect_eof());
  const bool path_like =
      inner.kind == PatKind::Path ||
      (inner.kind == PatKind::Ident && !inner.by_ref && !inner.mutability && !inner.at);
  const bool bound = path_like || inner.kind == PatKind::Lit;
  const TokenTree* t = c.peek();
  const bool continued =
      (path_like && t && (t->is_group(Delimiter::Parenthesis) || t->is_group(Delimiter::Brace))) ||
      (allow_range && bound && peek_range_op(c));
  if (!continued) return tokens::success();
  // The group is the path or the start of a range: the node is what follows.
  clear(out);
  return parse_path_tail(c, start, allow_range, false, true, out);
}

// `&p`, `&mut p`, `box p`: the marker, then a pattern without a range.
Status parse_prefixed(Cursor& c, PatKind kind, Pat& out) {
  out.kind = kind;
  // `&&p` arrives as two joined `&`: the second begins the inner pattern.
  out.head.push(c.next());
  if (kind == PatKind::Reference && c.peek_keyword("mut")) out.mutability = c.next();
  return parse_single(c, false, add(out));
}

// `..` alone (a rest), or the start of a range without a lower bound.
Status parse_dots(Cursor& c, bool allow_range, Pat& out) {
  const Cursor start = c;
  if (c.peek_punct("...")) return c.error_expected("pattern");
  const bool inclusive = c.peek_punct("..=");
  bool range = inclusive;
  if (!inclusive) {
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

Status parse_single(Cursor& c, bool allow_range, Pat& out) {
  Nest nest(c);
  if (nest.too_deep()) return nest.error();
  if (peek_none_group(c)) return parse_group(c, allow_range, out);
  const Cursor start = c;
  const TokenTree* t = c.peek();
  if (!t) return c.error_expected("pattern");
  if (t->is_ident("_")) {
    c.next();
    return leaf(out, PatKind::Wild, start, c);
  }
  if (c.peek_punct("..")) return parse_dots(c, allow_range, out);
  if (t->is_punct('&')) return parse_prefixed(c, PatKind::Reference, out);
  if (t->is_ident("box")) return parse_prefixed(c, PatKind::Box, out);
  if (t->is_group(Delimiter::Parenthesis) || t->is_group(Delimiter::Bracket)) {
    return parse_delimited(c, out);
  }
  if (t->is_ident("const")) {
    c.next();
    MORVEL_CHECK(c.expect_group(Delimiter::Brace, "curly braces"));
    return leaf(out, PatKind::Const, start, c);
  }
  if (t->is_ident("ref") || t->is_ident("mut")) return parse_ident(c, out);
  if (t->is_literal() || t->is_punct('-') || t->is_ident("true") || t->is_ident("false")) {
    MORVEL_CHECK(parse_lit(c));
    if (allow_range && peek_range_op(c)) return parse_range_rest(c, start, out);
    return leaf(out, PatKind::Lit, start, c);
  }
  if (t->is_punct('<')) {
    MORVEL_CHECK(parse_qualified_path(c, PathStyle::Expr));
    return parse_path_tail(c, start, allow_range, false, true, out);
  }
  if (peek_path_start(c)) {
    MORVEL_TRY(Path path, parse_path(c, PathStyle::Expr));
    const TokenTree* name = path.get_ident();
    const bool plain_name = name && (name->is_raw() || !is_keyword(name->text()));
    return parse_path_tail(c, start, allow_range, plain_name, false, out);
  }
  return c.error_expected("pattern");
}

bool peek_bar(const Cursor& c) {
  return c.peek_punct("|") && !c.peek_punct("||") && !c.peek_punct("|=");
}

// Alternatives after the first, which is already in `out`.
Status parse_alternatives(Cursor& c, Pat& out) {
  // The first alternative moves into the new Or node by way of the heap.
  tokens::Vec<Pat> first(1);
  first[0] = tokens::move(out);
  clear(out);
  out.kind = PatKind::Or;
  out.elems = tokens::move(first);
  out.before.emplace_back();
  out.after.emplace_back();
  while (peek_bar(c)) {
    out.after.back().push(c.next());
    MORVEL_CHECK(parse_single(c, true, add(out)));
  }
  return tokens::success();
}

Status parse_multi(Cursor& c, Pat& out) {
  if (peek_bar(c)) {
    // `| A | B`: an Or node even with one alternative, to keep the `|`.
    out.kind = PatKind::Or;
    out.head.push(c.next());
    do {
      MORVEL_CHECK(parse_single(c, true, add(out)));
      if (peek_bar(c)) out.after.back().push(c.next());
    } while (!out.after.back().empty());
    return tokens::success();
  }
  MORVEL_CHECK(parse_single(c, true, out));
  if (peek_bar(c)) return parse_alternatives(c, out);
  return tokens::success();
}

void print_elems(const Pat& p, TokenStream& out) {
  for (size_t i = 0; i < p.elems.size(); ++i) {
    out.append(p.before[i]);
    print(p.elems[i], out);
    out.append(p.after[i]);
  }
  out.append(p.tail);
}

template <class Parse>
Result<Pat> parsed(Cursor& c, Parse parse) {
  Pat pat;
  MORVEL_CHECK(parse(c, pat));
  return pat;
}

}  // namespace

Result<Pat> parse_pat_single(Cursor& c) {
  return parsed(c, [](Cursor& c, Pat& out) { return parse_single(c, true, out); });
}

Result<Pat> parse_pat_multi(Cursor& c) { return parsed(c, parse_multi); }

Result<Pat> parse_pat_typed(Cursor& c) {
  MORVEL_TRY(Pat pat, parse_pat_single(c));
  if (!peek_colon(c)) return pat;
  const Cursor colon = c;
  c.next();
  MORVEL_CHECK(parse_type(c));
  Pat typed;
  typed.kind = PatKind::Typed;
  typed.tail = colon.tokens_until(c);
  add(typed) = tokens::move(pat);
  return typed;
}

void print(const Pat& pat, TokenStream& out) {
  out.append(pat.head);
  if (pat.by_ref) out.push(*pat.by_ref);
  if (pat.mutability) out.push(*pat.mutability);
  if (pat.ident) out.push(*pat.ident);
  if (pat.at) out.push(*pat.at);
  if (pat.group) {
    TokenStream inner;
    print_elems(pat, inner);
    out.push(TokenTree::group(pat.group->delimiter(), tokens::move(inner), pat.group->span()));
  } else {
    print_elems(pat, out);
  }
}

MORVEL_DEFINE_OUT_OF_LINE_MOVES(Pat);

}  // namespace morvel::syntax
