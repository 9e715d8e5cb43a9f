#include "syntax/pat.h"

#include "syntax/attr.h"
#include "syntax/lit.h"
#include "syntax/path.h"
#include "syntax/ty.h"

namespace morvel::syntax {
namespace {

using Kind = Pat::Kind;

Result<Pat> parse_single(Cursor& c, bool allow_range);
Result<Pat> parse_multi(Cursor& c);

Pat leaf(Kind kind, TokenStream tokens) {
  Pat p;
  p.kind = kind;
  p.head = std::move(tokens);
  return p;
}

void add(Pat& parent, Pat child, TokenStream before = {}, TokenStream after = {}) {
  parent.elems.push_back(std::move(child));
  parent.before.push_back(std::move(before));
  parent.after.push_back(std::move(after));
}

bool peek_none_group(const Cursor& c) {
  const TokenTree* t = c.peek_tree();
  return t && t->is_group(Delimiter::None);
}

bool peek_colon(const Cursor& c) { return c.peek_punct(":") && !c.peek_punct("::"); }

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
Result<Pat> parse_range_rest(Cursor& c, const Cursor& start) {
  const bool needs_end = c.peek_punct("..=") || c.peek_punct("...");
  const Span op_span = c.span();
  for (int i = needs_end ? 3 : 2; i > 0; --i) c.next();
  if (peek_range_bound(c)) {
    MORVEL_CHECK(parse_range_bound(c));
  } else if (needs_end) {
    return Error::at(op_span, "inclusive range with no end");
  }
  return leaf(Kind::Range, start.tokens_until(c));
}

bool peek_range_op(const Cursor& c) { return c.peek_punct(".."); }

// `ref mut name @ sub` after the caller saw `ref`, `mut` or a name; a
// struct field's shorthand has no `@ sub`.
Result<Pat> parse_ident(Cursor& c, bool allow_at = true) {
  Pat p;
  p.kind = Kind::Ident;
  if (c.peek_keyword("ref")) p.by_ref = c.next();
  if (c.peek_keyword("mut")) p.mutability = c.next();
  MORVEL_TRY(p.ident, c.expect_ident());
  if (allow_at && c.peek_punct("@")) {
    p.at = c.next();
    MORVEL_TRY(Pat sub, parse_single(c, true));
    add(p, std::move(sub));
  }
  return p;
}

// The elements of a tuple, tuple struct or slice: patterns that may hold
// alternatives, separated by commas. Returns whether a comma came last.
Result<bool> parse_elems(Cursor& in, Pat& p) {
  bool trailing = false;
  while (!in.eof()) {
    MORVEL_TRY(Pat elem, parse_multi(in));
    TokenStream comma;
    trailing = false;
    if (!in.eof()) {
      MORVEL_TRY(comma, in.expect_punct(","));
      trailing = true;
    }
    add(p, std::move(elem), {}, std::move(comma));
  }
  return trailing;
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
    const TokenTree* t = in.peek();
    Pat field;
    TokenStream before;
    bool named = false;
    if (t && (t->is_ident() || t->is_literal())) {
      Cursor ahead = in;
      ahead.next();
      named = peek_colon(ahead);
    }
    if (named) {
      if (t->is_literal()) {
        std::optional<Lit> lit = classify_lit(*t);
        if (!lit || lit->kind != LitKind::Int || !lit->suffix.empty()) {
          return in.error_expected("field name");
        }
        in.next();
      } else {
        MORVEL_CHECK(in.expect_ident());
      }
      in.next();  // `:`
      before = field_start.tokens_until(in);
      MORVEL_TRY(field, parse_multi(in));
    } else {
      before = field_start.tokens_until(in);
      // Shorthand `box ref mut name`: the field's own binding.
      if (in.peek_keyword("box")) {
        Pat boxed;
        boxed.kind = Kind::Box;
        boxed.head.push(in.next());
        MORVEL_TRY(Pat binding, parse_ident(in, false));
        add(boxed, std::move(binding));
        field = std::move(boxed);
      } else {
        MORVEL_TRY(field, parse_ident(in, false));
      }
    }
    TokenStream comma;
    if (!in.eof()) {
      MORVEL_TRY(comma, in.expect_punct(","));
    }
    add(p, std::move(field), std::move(before), std::move(comma));
  }
  return tokens::success();
}

// A path's continuation: `Path(..)`, `Path { .. }`, `m!(..)`, a range, or
// the path (a single plain name is a binding). `head` holds the path.
Result<Pat> parse_path_tail(Cursor& c, const Cursor& start, bool allow_range, bool plain_name,
                            bool qualified) {
  const TokenTree* t = c.peek();
  if (!qualified && c.peek_punct("!") && !c.peek_punct("!=")) {
    const TokenTree* g = c.peek_nth(1);
    if (g && g->is_group() && !g->is_group(Delimiter::None)) {
      c.next();
      c.next();
      return leaf(Kind::Macro, start.tokens_until(c));
    }
  }
  if (t && (t->is_group(Delimiter::Parenthesis) || t->is_group(Delimiter::Brace))) {
    Pat p;
    p.head = start.tokens_until(c);
    Cursor in = c;
    const TokenTree* group = nullptr;
    c.group(t->delimiter(), in, &group);
    p.group = *group;
    if (t->is_group(Delimiter::Parenthesis)) {
      p.kind = Kind::TupleStruct;
      MORVEL_CHECK(parse_elems(in, p));
    } else {
      p.kind = Kind::Struct;
      MORVEL_CHECK(parse_fields(in, p));
    }
    return p;
  }
  if (allow_range && peek_range_op(c)) return parse_range_rest(c, start);
  if (plain_name) {
    c = start;
    return parse_ident(c);
  }
  return leaf(Kind::Path, start.tokens_until(c));
}

// `(p)` or a tuple.
Result<Pat> parse_paren(Cursor& c) {
  Pat p;
  Cursor in = c;
  const TokenTree* group = nullptr;
  c.group(Delimiter::Parenthesis, in, &group);
  p.group = *group;
  MORVEL_TRY(bool trailing, parse_elems(in, p));
  // `(..)` is a tuple with a rest, `(p)` without a comma is no tuple.
  const bool paren = p.elems.size() == 1 && !trailing && p.elems[0].kind != Kind::Rest;
  p.kind = paren ? Kind::Paren : Kind::Tuple;
  return p;
}

Result<Pat> parse_slice(Cursor& c) {
  Pat p;
  p.kind = Kind::Slice;
  Cursor in = c;
  const TokenTree* group = nullptr;
  c.group(Delimiter::Bracket, in, &group);
  p.group = *group;
  MORVEL_CHECK(parse_elems(in, p));
  return p;
}

// An invisible group holding a pattern fragment, possibly followed by what
// continues a path fragment (`$p(..)`, `$p { .. }`) or a range bound.
Result<Pat> parse_group(Cursor& c, bool allow_range) {
  const Cursor start = c;
  Cursor in = c;
  const TokenTree* group = nullptr;
  c.group(Delimiter::None, in, &group);
  MORVEL_TRY(Pat inner, parse_multi(in));
  MORVEL_CHECK(in.expect_eof());
  const bool path_like = inner.kind == Kind::Path || (inner.kind == Kind::Ident && !inner.by_ref &&
                                                      !inner.mutability && !inner.at);
  const TokenTree* t = c.peek();
  if (path_like && t && (t->is_group(Delimiter::Parenthesis) || t->is_group(Delimiter::Brace))) {
    return parse_path_tail(c, start, false, false, true);
  }
  if (allow_range && peek_range_op(c) && (path_like || inner.kind == Kind::Lit)) {
    return parse_range_rest(c, start);
  }
  Pat p;
  p.kind = Kind::Group;
  p.group = *group;
  add(p, std::move(inner));
  return p;
}

Result<Pat> parse_single(Cursor& c, bool allow_range) {
  Nest nest(c);
  if (nest.too_deep()) return nest.error();
  if (peek_none_group(c)) return parse_group(c, allow_range);
  const Cursor start = c;
  const TokenTree* t = c.peek();
  if (!t) return c.error_expected("pattern");
  if (t->is_ident("_")) {
    c.next();
    return leaf(Kind::Wild, start.tokens_until(c));
  }
  if (c.peek_punct("..")) {
    if (c.peek_punct("...")) return c.error_expected("pattern");
    const bool inclusive = c.peek_punct("..=");
    if (allow_range && (inclusive || (peek_dot2(c) && [&] {
                          Cursor ahead = c;
                          ahead.next();
                          ahead.next();
                          return peek_range_bound(ahead);
                        }()))) {
      return parse_range_rest(c, start);
    }
    if (inclusive) return c.error_expected("pattern");
    c.next();
    c.next();
    return leaf(Kind::Rest, start.tokens_until(c));
  }
  if (t->is_punct('&')) {
    Pat p;
    p.kind = Kind::Reference;
    // `&&p` arrives as two joined `&`: the second begins the inner pattern.
    p.head.push(c.next());
    if (c.peek_keyword("mut")) p.mutability = c.next();
    MORVEL_TRY(Pat inner, parse_single(c, false));
    add(p, std::move(inner));
    return p;
  }
  if (t->is_group(Delimiter::Parenthesis)) return parse_paren(c);
  if (t->is_group(Delimiter::Bracket)) return parse_slice(c);
  if (t->is_ident("box")) {
    Pat p;
    p.kind = Kind::Box;
    p.head.push(c.next());
    MORVEL_TRY(Pat inner, parse_single(c, false));
    add(p, std::move(inner));
    return p;
  }
  if (t->is_ident("const")) {
    c.next();
    MORVEL_CHECK(c.expect_group(Delimiter::Brace, "curly braces"));
    return leaf(Kind::Const, start.tokens_until(c));
  }
  if (t->is_ident("ref") || t->is_ident("mut")) return parse_ident(c);
  if (t->is_literal() || t->is_punct('-') || t->is_ident("true") || t->is_ident("false")) {
    MORVEL_CHECK(parse_lit(c));
    if (allow_range && peek_range_op(c)) return parse_range_rest(c, start);
    return leaf(Kind::Lit, start.tokens_until(c));
  }
  if (t->is_punct('<')) {
    MORVEL_CHECK(parse_qualified_path(c, PathStyle::Expr));
    return parse_path_tail(c, start, allow_range, false, true);
  }
  if (peek_path_start(c)) {
    MORVEL_TRY(Path path, parse_path(c, PathStyle::Expr));
    const TokenTree* name = path.get_ident();
    const bool plain_name = name && (name->is_raw() || !is_keyword(name->text()));
    return parse_path_tail(c, start, allow_range, plain_name, false);
  }
  return c.error_expected("pattern");
}

Result<Pat> parse_multi(Cursor& c) {
  const auto peek_bar = [&] {
    return c.peek_punct("|") && !c.peek_punct("||") && !c.peek_punct("|=");
  };
  Pat p;
  p.kind = Kind::Or;
  if (peek_bar()) p.head.push(c.next());
  for (;;) {
    MORVEL_TRY(Pat alt, parse_single(c, true));
    TokenStream bar;
    if (peek_bar()) bar.push(c.next());
    const bool more = !bar.empty();
    add(p, std::move(alt), {}, std::move(bar));
    if (!more) break;
  }
  if (p.elems.size() == 1 && p.head.empty()) return std::move(p.elems[0]);
  return p;
}

void print_elems(const Pat& p, TokenStream& out) {
  for (size_t i = 0; i < p.elems.size(); ++i) {
    out.append(p.before[i]);
    print(p.elems[i], out);
    out.append(p.after[i]);
  }
  out.append(p.tail);
}

}  // namespace

Result<Pat> parse_pat_single(Cursor& c) { return parse_single(c, true); }

Result<Pat> parse_pat_multi(Cursor& c) { return parse_multi(c); }

Result<Pat> parse_pat_typed(Cursor& c) {
  MORVEL_TRY(Pat pat, parse_single(c, true));
  if (!peek_colon(c)) return pat;
  const Cursor colon = c;
  c.next();
  MORVEL_CHECK(parse_type(c));
  Pat typed;
  typed.kind = Kind::Typed;
  typed.tail = colon.tokens_until(c);
  add(typed, std::move(pat));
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
    out.push(TokenTree::group(pat.group->delimiter(), std::move(inner), pat.group->span()));
  } else {
    print_elems(pat, out);
  }
}

}  // namespace morvel::syntax
