#include "syntax/pat.h"

#include "syntax/attr.h"
#include "syntax/lit.h"
#include "syntax/path.h"
#include "syntax/tree.h"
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

// A new, empty sub-pattern of `parent`, with the tokens printed before it.
Pat& add(Pat& parent, TokenStream before) {
  parent.before.push_back(tokens::move(before));
  parent.after.emplace_back();
  return parent.elems.emplace_back();
}

// The same with nothing before it. Not a default argument: the callers are
// on the recursive paths, and the empty stream would take room in each of
// their frames.
Pat& add(Pat& parent) {
  parent.before.emplace_back();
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

// What parse_single does once parse_start has read the start of a node.
// The split keeps the frames that stay on the stack while a sub-pattern is
// parsed small: everything that needs no recursion (look-ahead cursors,
// paths, literals, tokens kept for printing) is done in parse_start, and the
// recursion goes on from parse_single, which keeps nothing of its own.
enum class Then {
  Done,        // the node is complete
  Sub,         // its one sub-pattern follows (`x @ p`)
  SubNoRange,  // its one sub-pattern follows, which is no range (`&p`, `box p`)
  Elems,       // the group at the cursor holds its elements (tuple, slice, tuple struct)
  Fields,      // the braces at the cursor hold its fields (struct)
  Group,       // an invisible group is at the cursor
};

// `ref mut name @` after the caller saw `ref`, `mut` or a name: Sub when
// `@` and a sub-pattern follow. A struct field's shorthand has no `@ sub`.
Result<Then> parse_ident(Cursor& c, Pat& out, bool allow_at = true) {
  out.kind = PatKind::Ident;
  if (c.peek_keyword("ref")) out.by_ref = c.next();
  if (c.peek_keyword("mut")) out.mutability = c.next();
  MORVEL_TRY(out.ident, c.expect_ident());
  if (allow_at && c.peek_punct("@")) {
    out.at = c.next();
    return Then::Sub;
  }
  return Then::Done;
}

// The `,` after an element or a field, kept in `out`.
MORVEL_NOINLINE Status expect_comma(Cursor& in, TokenStream& out) {
  MORVEL_TRY(out, in.expect_punct(","));
  return tokens::success();
}

// The elements of a tuple, tuple struct or slice, in the group at the
// cursor: patterns that may hold alternatives, separated by commas. Sets the
// kind of a tuple (or parenthesised pattern) or slice.
Status parse_elems(Cursor& c, Pat& p) {
  Cursor in = c;
  const TokenTree* group = nullptr;
  c.group(c.peek()->delimiter(), in, &group);
  p.group = *group;
  bool trailing = false;
  while (!in.eof()) {
    MORVEL_CHECK(parse_multi(in, add(p)));
    trailing = false;
    if (!in.eof()) {
      MORVEL_CHECK(expect_comma(in, p.after.back()));
      trailing = true;
    }
  }
  if (p.kind == PatKind::TupleStruct) return tokens::success();
  if (group->is_group(Delimiter::Bracket)) {
    p.kind = PatKind::Slice;
  } else {
    // `(..)` is a tuple with a rest, `(p)` without a comma is no tuple.
    const bool paren = p.elems.size() == 1 && !trailing && p.elems[0].kind != PatKind::Rest;
    p.kind = paren ? PatKind::Paren : PatKind::Tuple;
  }
  return tokens::success();
}

// The start of a struct pattern's field, from its attributes on: the
// sub-pattern to parse next for `name: p`, else nullptr (a shorthand field,
// parsed whole, or the rest `..`, which must come last).
MORVEL_NOINLINE Result<Pat*> parse_field_start(Cursor& in, Pat& p) {
  const Cursor field_start = in;
  MORVEL_CHECK(parse_outer_attributes(in));
  if (peek_dot2(in)) {
    in.next();
    in.next();
    p.tail = field_start.tokens_until(in);
    MORVEL_CHECK(in.expect_eof());
    return nullptr;
  }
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
    return &add(p, field_start.tokens_until(in));
  }
  Pat& field = add(p, field_start.tokens_until(in));
  // Shorthand `box ref mut name`: the field's own binding.
  if (in.peek_keyword("box")) {
    field.kind = PatKind::Box;
    field.head.push(in.next());
    MORVEL_CHECK(parse_ident(in, add(field), false));
  } else {
    MORVEL_CHECK(parse_ident(in, field, false));
  }
  return nullptr;
}

// The braces of a struct pattern, at the cursor.
Status parse_fields(Cursor& c, Pat& p) {
  Cursor in = c;
  const TokenTree* group = nullptr;
  c.group(Delimiter::Brace, in, &group);
  p.group = *group;
  while (!in.eof()) {
    MORVEL_TRY(Pat* const field, parse_field_start(in, p));
    if (field) MORVEL_CHECK(parse_multi(in, *field));
    if (!in.eof()) MORVEL_CHECK(expect_comma(in, p.after.back()));
  }
  return tokens::success();
}

// A path's continuation: `Path(..)`, `Path { .. }`, `m!(..)`, a range, or
// the path (a single plain name is a binding). The path began at `start`.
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
  if (t && (t->is_group(Delimiter::Parenthesis) || t->is_group(Delimiter::Brace))) {
    out.head = start.tokens_until(c);
    if (t->is_group(Delimiter::Parenthesis)) {
      out.kind = PatKind::TupleStruct;
      return Then::Elems;
    }
    out.kind = PatKind::Struct;
    return Then::Fields;
  }
  if (allow_range && peek_range_op(c)) {
    MORVEL_CHECK(parse_range_rest(c, start, out));
    return Then::Done;
  }
  if (plain_name) {
    c = start;
    return parse_ident(c, out);
  }
  MORVEL_CHECK(leaf(out, PatKind::Path, start, c));
  return Then::Done;
}

// An invisible group holding a pattern fragment, possibly followed by what
// continues a path fragment (`$p(..)`, `$p { .. }`) or a range bound.
MORVEL_NOINLINE Result<Then> parse_group(Cursor& c, bool allow_range, Pat& out) {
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
  if (!continued) return Then::Done;
  // The group is the path or the start of a range: the node is what follows.
  clear(out);
  return parse_path_tail(c, start, allow_range, false, true, out);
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

// The start of one pattern, up to where its sub-patterns begin (see Then).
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
    if (out.kind == PatKind::Reference && c.peek_keyword("mut")) out.mutability = c.next();
    return Then::SubNoRange;
  }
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
    const bool plain_name = name && (name->is_raw() || !is_keyword(name->text()));
    return parse_path_tail(c, start, allow_range, plain_name, false, out);
  }
  return c.error_expected("pattern");
}

Status parse_single(Cursor& c, bool allow_range, Pat& out) {
  if (c.too_deep()) return c.error_too_deep();
  MORVEL_TRY(Then then, parse_start(c, allow_range, out));
  if (then == Then::Group) {
    MORVEL_TRY(then, parse_group(c, allow_range, out));
  }
  switch (then) {
    case Then::Sub:
      return parse_single(c, true, add(out));
    case Then::SubNoRange:
      return parse_single(c, false, add(out));
    case Then::Elems:
      return parse_elems(c, out);
    case Then::Fields:
      return parse_fields(c, out);
    case Then::Done:
    case Then::Group:
      break;
  }
  return tokens::success();
}

bool peek_bar(const Cursor& c) {
  return c.peek_punct("|") && !c.peek_punct("||") && !c.peek_punct("|=");
}

// Alternatives after the first, which is already in `out`.
MORVEL_NOINLINE Status parse_alternatives(Cursor& c, Pat& out) {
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

// `| A | B`: an Or node even with one alternative, to keep the `|`.
MORVEL_NOINLINE Status parse_leading_bar(Cursor& c, Pat& out) {
  out.kind = PatKind::Or;
  out.head.push(c.next());
  do {
    MORVEL_CHECK(parse_single(c, true, add(out)));
    if (peek_bar(c)) out.after.back().push(c.next());
  } while (!out.after.back().empty());
  return tokens::success();
}

Status parse_multi(Cursor& c, Pat& out) {
  if (peek_bar(c)) return parse_leading_bar(c, out);
  MORVEL_CHECK(parse_single(c, true, out));
  if (peek_bar(c)) return parse_alternatives(c, out);
  return tokens::success();
}

}  // namespace

Result<Pat> parse_pat_single(Cursor& c) {
  return parsed<Pat>(c, [](Cursor& c, Pat& out) { return parse_single(c, true, out); });
}

Result<Pat> parse_pat_multi(Cursor& c) { return parsed<Pat>(c, parse_multi); }

Result<Pat> parse_pat_typed(Cursor& c) {
  MORVEL_TRY(Pat pat, parse_pat_single(c));
  if (!peek_colon(c)) return pat;
  const Cursor colon = c;
  c.next();
  MORVEL_CHECK(skip_type(c));
  Pat typed;
  typed.kind = PatKind::Typed;
  typed.tail = colon.tokens_until(c);
  add(typed) = tokens::move(pat);
  return typed;
}

// Without recursion, like the teardown below: a pattern nests as deep as the
// parser's stack budget allowed, and the printer should not need as much
// again. Groups print into streams of their own, innermost last.
void print(const Pat& pat, TokenStream& out) {
  struct Level {
    const Pat* pat;
    size_t next;  // the sub-pattern to print next
  };
  tokens::Vec<Level> stack;
  tokens::Vec<TokenStream> groups;
  auto sink = [&]() -> TokenStream& { return groups.empty() ? out : groups.back(); };
  auto enter = [&](const Pat& p) {
    TokenStream& s = sink();
    s.append(p.head);
    if (p.by_ref) s.push(*p.by_ref);
    if (p.mutability) s.push(*p.mutability);
    if (p.ident) s.push(*p.ident);
    if (p.at) s.push(*p.at);
    if (p.group) groups.emplace_back();
    stack.push_back(Level{&p, 0});
  };
  enter(pat);
  while (!stack.empty()) {
    Level& top = stack.back();
    const Pat& p = *top.pat;
    if (top.next < p.elems.size()) {
      const size_t i = top.next++;
      sink().append(p.before[i]);
      enter(p.elems[i]);
      continue;
    }
    sink().append(p.tail);
    if (p.group) {
      TokenStream inner = tokens::move(groups.back());
      groups.pop_back();
      sink().push(TokenTree::group(p.group->delimiter(), tokens::move(inner), p.group->span()));
    }
    stack.pop_back();
    if (!stack.empty()) {
      const Level& parent = stack.back();
      sink().append(parent.pat->after[parent.next - 1]);
    }
  }
}

Pat::Pat() = default;
Pat::Pat(Pat&&) noexcept = default;
Pat& Pat::operator=(Pat&&) noexcept = default;

Pat::~Pat() { drop_children<Pat, &Pat::elems>(*this); }

}  // namespace morvel::syntax
