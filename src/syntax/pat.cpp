#include "syntax/pat.h"

#include "syntax/attr.h"
#include "syntax/lit.h"
#include "syntax/pat_parse.h"
#include "syntax/tree.h"
#include "syntax/ty.h"

namespace morvel::syntax {
namespace pat_parse {
namespace {

// `..` that is neither `...` nor `..=`.
inline bool peek_dot2(const Cursor& c) {
  return c.peek_punct("..") && !c.peek_punct("...") && !c.peek_punct("..=");
}

Status parse_single(Cursor& c, bool allow_range, Pat& out);
Status parse_multi(Cursor& c, Pat& out);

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
}  // namespace pat_parse

Result<Pat> parse_pat_single(Cursor& c) {
  return parsed<Pat>(c, [](Cursor& c, Pat& out) { return pat_parse::parse_single(c, true, out); });
}

Result<Pat> parse_pat_multi(Cursor& c) { return parsed<Pat>(c, pat_parse::parse_multi); }

Result<Pat> parse_pat_typed(Cursor& c) {
  MORVEL_TRY(Pat pat, parse_pat_single(c));
  if (!peek_colon(c)) return pat;
  const Cursor colon = c;
  c.next();
  MORVEL_CHECK(skip_type(c));
  Pat typed;
  typed.kind = Pat::Kind::Typed;
  typed.tail = colon.tokens_until(c);
  pat_parse::add(typed) = tokens::move(pat);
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

namespace morvel::tokens {
MORVEL_RESULT_CALLED_MEMBERS(template, syntax::Pat);
}  // namespace morvel::tokens
