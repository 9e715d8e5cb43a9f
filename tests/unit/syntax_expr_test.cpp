/*
 * Checks how Rust expression text, lexed into tokens, becomes an Expr tree. The tests walk tables
 * of cases and hand the text to one of three parser wrappers: the full grammar, the grammar
 * without struct literals, or the statement form. From there the fixture helpers check tokens and
 * spans, the unread rest, or the message and place of an error. Grouping is checked through
 * shape(), which walks children, op and tokens recursively and writes the tree as a parenthesized
 * string. Invisible groups cannot be typed as text, so none_group() builds them, and the last test
 * probes the limit on nesting.
 */
#include <gtest/gtest.h>

#include <string>

#include "syntax/expr.h"
#include "syntax_fixture.h"

namespace morvel::syntax {
namespace {

using fixture::expect_round_trip;
using fixture::rejection;
using fixture::rest_after;
using K = Expr::Kind;

// The fixture templates deduce the parser's type from the argument, so the entry points are
// wrapped in lambdas that take a Cursor and return the parse result.
auto parse_e = [](Cursor& c) { return parse_expr(c); };
auto parse_ns = [](Cursor& c) { return parse_expr_no_struct(c); };
auto parse_stmt = [](Cursor& c) { return parse_expr_stmt(c); };
// Fixes the argument type to Expr, so that expect_round_trip can deduce a printer type even where
// print is an overload set.
void print_e(const Expr& e, TokenStream& out) { print(e, out); }

// The first `n` tokens of `e` (or all but the last `drop`), as text.
std::string head_text(const Expr& e, size_t drop) {
  TokenStream head;
  // Adding drop to i, rather than subtracting it from size(), avoids unsigned wraparound when drop
  // exceeds the token count; the result is then empty. With 5 tokens and a drop of 3, tokens 0 and
  // 1 are kept.
  for (size_t i = 0; i + drop < e.tokens.size(); ++i) head.push(e.tokens[i]);
  return std::string(tokens::to_string(head));
}

// Tokens side by side without spaces: `.f::<u8>`, `..=`.
std::string compact(const TokenStream& s) {
  std::string out;
  // Each tree is printed on its own, so the spacing that to_string puts between neighbouring trees
  // never comes in. Inside a group tree it still applies.
  for (const TokenTree& t : s) out += tokens::to_string(t);
  return out;
}

// The grouping the parser chose, with a pair of parentheses around every
// operator node; leaves print as their tokens.
std::string shape(const Expr& e) {
  // Recurses without a bounds check, so a case may call it only for a child that its kind is known
  // to have.
  auto kid = [&](size_t i) { return shape(e.children[i]); };
  auto op = [&] { return compact(e.op); };
  switch (e.kind) {
    case K::Binary:
      return "(" + kid(0) + " " + op() + " " + kid(1) + ")";
    case K::Unary:
    case K::Reference:
    case K::RawAddr:
      return "(" + op() + " " + kid(0) + ")";
    case K::Cast: {
      // The type is what follows the operand and `as`.
      TokenStream ty;
      // The type has no child node, so it is cut out of the node's tokens. In `x as u8` the
      // operand has 1 token, `as` sits at index 1, and the type starts at index 2. For the outer
      // cast of `-x as u8 as u16` the operand has 4 tokens and the type starts at index 5.
      for (size_t i = e.children[0].tokens.size() + 1; i < e.tokens.size(); ++i) {
        ty.push(e.tokens[i]);
      }
      return std::string("(" + kid(0) + " as " + tokens::to_string(ty) + ")");
    }
    case K::Range: {
      std::string out = "(";
      // Index of the next child to print. Both `a..` and `..b` have one child, so has_start is
      // needed to tell which side it belongs to: for `..b` the index stays 0 and child 0 is
      // printed after the operator.
      size_t i = 0;
      if (e.has_start) out += kid(i++);
      out += op();
      if (i < e.children.size()) out += kid(i);
      return out + ")";
    }
    // Here op carries the dot together with the name, so `x.y` gives `(x.y)` with no separator
    // added.
    case K::Field:
    case K::Await:
      return "(" + kid(0) + op() + ")";
    case K::Try:
      return "(" + kid(0) + "?)";
    case K::Call:
    case K::MethodCall: {
      // Child 0 is the callee or the receiver, and the arguments start at child 1. For a method
      // call op holds the dot, the name and any turbofish, so `x.f(a, b)` becomes `(x.f(a, b))`.
      // Two parentheses are opened here, which is why the return closes two.
      std::string out = "(" + kid(0) + (e.kind == K::MethodCall ? op() : "") + "(";
      for (size_t i = 1; i < e.children.size(); ++i) out += (i > 1 ? ", " : "") + kid(i);
      return out + "))";
    }
    case K::Index:
      return "(" + kid(0) + "[" + kid(1) + "])";
    case K::Paren:
      return "(" + kid(0) + ")";
    // Angle brackets set an invisible group apart from written parentheses, so `<(1 + 1)>` in an
    // expected shape means a group holding a sum.
    case K::Group:
      return "<" + kid(0) + ">";
    case K::Closure:
    case K::Let:
    case K::Return:
    case K::Break:
    case K::Yield:
      // The node's own tokens up to its last sub-expression.
      if (e.children.empty()) return std::string(tokens::to_string(e.tokens));
      // Relies on the last child's tokens being the tail of the node's own. `return a + b` has 4
      // tokens and its child 3, so the head is `return` and the result is `(return (a + b))`.
      return "(" + head_text(e, e.children.back().tokens.size()) + " " + shape(e.children.back()) +
             ")";
    // Kinds without a case of their own print as flat tokens, so a shape says nothing about
    // grouping inside an `if`, an array or a struct literal.
    default:
      return std::string(tokens::to_string(e.tokens));
  }
}

std::string shape_of(const char* text) {
  TokenStream s = TokenStream::parse(text);
  auto r = parse_all(s, parse_e);
  // A parse error becomes part of the returned string, so a table comparison fails with the
  // message in view and the result is never dereferenced without a value.
  if (!r) return std::string("(error: " + r.error().message + ")");
  return shape(*r);
}

// Two checks per text: printing the parsed node gives back the same tokens with the same spans,
// and the root node has the expected kind. The kind says nothing of the nodes below the root.
TEST(SyntaxExpr, RoundTripsEveryForm) {
  struct Case {
    const char* text;
    K kind;
  };
  // Some kinds are easy to mistake. Plain and compound assignments are Binary, `-1` is Unary and
  // not a literal, a label or an outer attribute leaves the kind of what it precedes, and a
  // one-element parenthesis is a Tuple only with its trailing comma.
  const Case cases[] = {
      {"42", K::Lit},
      {"\"s\"", K::Lit},
      {"b'x'", K::Lit},
      {"true", K::Lit},
      {"1.5e3f64", K::Lit},
      {"x", K::Path},
      {"::std::mem::swap", K::Path},
      {"Vec::<u8>::with_capacity", K::Path},
      {"<T as Default>::default", K::Path},
      {"<[u8]>::len", K::Path},
      {"self", K::Path},
      {"Self::new", K::Path},
      {"-x", K::Unary},
      {"!*x", K::Unary},
      {"&x", K::Reference},
      {"&mut x", K::Reference},
      {"&&x", K::Reference},
      {"&raw const x", K::RawAddr},
      {"&raw mut x.field", K::RawAddr},
      {"&raw", K::Reference},  // a reference to a variable named `raw`
      {"a + b * c - d / e % f", K::Binary},
      {"a << 1 >> 2 & b | c ^ d", K::Binary},
      {"a == b && c != d || e <= f && g >= h", K::Binary},
      {"a < b", K::Binary},
      {"x = y", K::Binary},
      {"x += 1", K::Binary},
      {"x <<= 1", K::Binary},
      {"x >>= 1", K::Binary},
      {"x |= y", K::Binary},
      {"(a, b) = (b, a)", K::Binary},
      {"_ = f()", K::Binary},
      {"x as u8", K::Cast},
      {"&x as *const T as usize", K::Cast},
      {"x as fn(u8) -> u8", K::Cast},
      {"a..b", K::Range},
      {"a..", K::Range},
      {"..b", K::Range},
      {"..", K::Range},
      {"a..=b", K::Range},
      {"..=b", K::Range},
      {"f()", K::Call},
      {"f(a, b,)", K::Call},
      {"f(#[cfg(x)] a)", K::Call},
      {"x.f()", K::MethodCall},
      {"x.collect::<Vec<_>>()", K::MethodCall},
      {"x.f::<u8, 3>(1, 2)", K::MethodCall},
      {"x.field", K::Field},
      {"x.0", K::Field},
      {"x.0.1", K::Field},
      {"x.r#type", K::Field},
      {"x[0]", K::Index},
      {"x[1..]", K::Index},
      {"x?", K::Try},
      {"f().await", K::Await},
      {"|| 1", K::Closure},
      {"| | 1", K::Closure},
      {"|x| x + 1", K::Closure},
      {"|x: u8, (a, b): (u8, u8), &c, mut d, _| a", K::Closure},
      {"|#[attr] x, Point { y, .. }: Point| y", K::Closure},
      {"move |x| -> Vec<u8> { vec![x] }", K::Closure},
      {"async |x| x.await", K::Closure},
      {"async move || {}", K::Closure},
      {"for<'a> |x: &'a u8| -> &'a u8 { x }", K::Closure},
      {"static || yield", K::Closure},
      {"const move |x| x", K::Closure},
      {"for<'a> const |x: &'a u8| -> u8 { *x }", K::Closure},
      {"|a| |b| a + b", K::Closure},
      {"{ let x = 1; x }", K::Block},
      {"'a: { break 'a 1 }", K::Block},
      {"async { 1 }", K::Async},
      {"async move { x }", K::Async},
      {"unsafe { *p }", K::Unsafe},
      {"const { 1 + 1 }", K::Const},
      {"if a { b }", K::If},
      {"if a { b } else if c { d } else { e }", K::If},
      {"if let Some(x) = y { x } else { 0 }", K::If},
      {"if let Some(x) = a && let Ok(y) = x && y > 0 { y }", K::If},
      {"if let A | B = x {}", K::If},
      {"if x == y {}", K::If},
      {"if (S { a: 1 }) == x {}", K::If},
      {"match x {}", K::Match},
      {"match x { _ => 1 }", K::Match},
      {"match x { A => 1, B => 2, }", K::Match},
      {"match x { A | B if c => {} C => {} _ => () }", K::Match},
      {"match x { | A => if a { 1 } else { 2 } _ => loop {} }", K::Match},
      {"match x { #![attr] #[cfg(x)] Some(ref y) => y, None => unsafe { z } }", K::Match},
      {"match x { A => {}.len(), B => m!{}, C => async {}, D => 0..=9 }", K::Match},
      {"match x { S { a, .. } if let Some(_) = a => 1, _ => 2 }", K::Match},
      {"match (S {}) {}", K::Match},
      {"loop {}", K::Loop},
      {"'outer: loop { continue 'outer; }", K::Loop},
      {"while x < 10 { x += 1 }", K::While},
      {"while let Some(x) = it.next() {}", K::While},
      {"'a: while true {}", K::While},
      {"for x in 0..10 {}", K::For},
      {"for (i, x) in v.iter().enumerate() {}", K::For},
      {"for A | B in it {}", K::For},
      {"'a: for _ in 0.. {}", K::For},
      {"break", K::Break},
      {"break 'a", K::Break},
      {"break 5", K::Break},
      {"break 'a x + 1", K::Break},
      {"continue", K::Continue},
      {"continue 'a", K::Continue},
      {"return", K::Return},
      {"return Some(x)", K::Return},
      {"yield", K::Yield},
      {"yield x", K::Yield},
      {"()", K::Tuple},
      {"(a,)", K::Tuple},
      {"(a, b, c)", K::Tuple},
      {"(a)", K::Paren},
      {"(..)", K::Paren},
      {"[]", K::Array},
      {"[a]", K::Array},
      {"[a, b, c,]", K::Array},
      {"[0u8; 4]", K::Repeat},
      {"[[0; N]; M * 2]", K::Repeat},
      {"S {}", K::Struct},
      {"S { a, b: 1, ..base }", K::Struct},
      {"S { a, .. }", K::Struct},
      {"a::S::<T> { 0: x, 1: y }", K::Struct},
      {"<T as Tr>::Assoc { x }", K::Struct},
      {"S { #[cfg(x)] a: 1, ..Default::default() }", K::Struct},
      {"m!()", K::Macro},
      {"try!(x)", K::Macro},
      {"vec![1, 2]", K::Macro},
      {"a::m! { x }", K::Macro},
      {"_", K::Infer},
      {"let x = y", K::Let},
      {"let Some(x) | None = y", K::Let},
      {"#[attr] x", K::Path},
      {"-1", K::Unary},
      {"x != y", K::Binary},  // not a macro `x!`
  };
  for (const Case& k : cases) {
    expect_round_trip(k.text, parse_e, print_e);
    // expect_round_trip keeps its node to itself, so the text is parsed again to look at the kind.
    TokenStream s = TokenStream::parse(k.text);
    auto e = parse_all(s, parse_e);
    // Must be fatal, because the next line dereferences the result. The streamed message is
    // evaluated only on failure, so error() is not called on a successful parse.
    ASSERT_TRUE(e.ok()) << k.text << ": " << e.error().message;
    EXPECT_EQ(e->kind, k.kind) << k.text;
  }
}

// Expected shapes follow Rust and not C: `a & b == c` groups as `((a & b) == c)`. Assignments
// group to the right and arithmetic to the left, a range binds looser than `||` but tighter than
// `=`, and postfix forms bind tighter than prefix operators. Closures and `return` take everything
// to their right, while the value of a `let` stops before `&&`.
TEST(SyntaxExpr, PrecedenceAndAssociativity) {
  struct Case {
    const char* text;
    const char* shape;
  };
  // Written parentheses are nodes too, so `(a + b) * c` shows three opening ones: for the product,
  // the Paren and the sum.
  const Case cases[] = {
      {"1 + 2 * 3", "(1 + (2 * 3))"},
      {"1 * 2 + 3", "((1 * 2) + 3)"},
      {"a - b - c", "((a - b) - c)"},
      {"a / b * c % d", "(((a / b) * c) % d)"},
      {"a = b = c", "(a = (b = c))"},
      {"a += b -= c", "(a += (b -= c))"},
      {"a = b + c", "(a = (b + c))"},
      {"a + b = c", "((a + b) = c)"},
      {"a | b ^ c & d << e + f * g", "(a | (b ^ (c & (d << (e + (f * g))))))"},
      {"a || b && c", "(a || (b && c))"},
      {"a && b || c", "((a && b) || c)"},
      {"a == b && c < d", "((a == b) && (c < d))"},
      {"a & b == c", "((a & b) == c)"},
      {"a < -b", "(a < (- b))"},
      {"a && &b", "(a && (& b))"},
      {"a & &b", "(a & (& b))"},
      {"a - -1", "(a - (- 1))"},
      {"a..b || c", "(a..(b || c))"},
      {"a || b..c", "((a || b)..c)"},
      {"x = a..b", "(x = (a..b))"},
      {"..a + b", "(..(a + b))"},
      {"..=a", "(..=a)"},
      {"a == b..c", "((a == b)..c)"},
      {"-x as u8 as u16", "(((- x) as u8) as u16)"},
      {"x as u8 + 1", "((x as u8) + 1)"},
      {"c as u32 <= 0x7F", "((c as u32) <= 0x7F)"},  // `<=` opens no generic arguments
      {"c as u64 <<= 1", "((c as u64) <<= 1)"},
      {"a * b as f64", "(a * (b as f64))"},
      {"&x as *const u8", "((& x) as * const u8)"},
      {"*x.y", "(* (x.y))"},
      {"-x.f()?", "(- ((x.f())?))"},
      {"!a.b", "(! (a.b))"},
      {"&mut *x", "(&mut (* x))"},
      {"&&x", "(& (& x))"},
      {"a.0.1", "((a.0).1)"},
      {"a.0.1.2", "(((a.0).1).2)"},
      {"f(a)(b)[c]", "(((f(a))(b))[c])"},
      {"x.f(a, b).g()", "((x.f(a, b)).g())"},
      {"x?.y?", "(((x?).y)?)"},
      {"f().await?", "(((f()).await)?)"},
      {"|x| x + 1", "(| x | (x + 1))"},
      {"a = |x| x = 1", "(a = (| x | (x = 1)))"},
      {"return a + b", "(return (a + b))"},
      {"a || return b", "(a || (return b))"},
      {"let Some(x) = a && b", "((let Some (x) = a) && b)"},
      {"let x = a == b", "(let x = (a == b))"},
      {"if a { 1 } else { 2 } + 3", "(if a {1} else {2} + 3)"},
      {"S { a: 1 }.b", "(S {a : 1}.b)"},
      {"(a + b) * c", "(((a + b)) * c)"},
  };
  for (const Case& k : cases) EXPECT_EQ(shape_of(k.text), k.shape) << k.text;
}

// The parser is run on a cursor and not through parse_all, so leftover tokens are the expected
// outcome here and not an error.
TEST(SyntaxExpr, StopsWhereTheExpressionEnds) {
  struct Case {
    const char* text;
    const char* rest;
  };
  // A top-level comma ends an attribute value, `=>` a guard, `;` a
  // statement.
  const Case cases[] = {
      {"a + b, c", ", c"},         {"f(a, b), c", ", c"}, {"|x| x, y", ", y"},
      {"S { a: 1, b }, z", ", z"}, {"[a, b], c", ", c"},  {"x if y", "if y"},
      {"a => b", "=> b"},          {"a; b", "; b"},       {"return, x", ", x"},
      {"break; x", "; x"},         {"a.. , b", ", b"},    {"x else { y }", "else {y}"},
      {"a ... b", "... b"},
  };
  // The rest is printed from tokens, so the expected text follows to_string's spacing: `{ y }` in
  // the input is `{y}` here.
  for (const Case& k : cases) EXPECT_EQ(rest_after(k.text, parse_e), k.rest) << k.text;
}

// Runs both grammars over the same text. Without struct literals, a brace after a path is left for
// the block that follows; inside parentheses or call arguments the literal is allowed again, as in
// `f(S {}) {}`. The condition of an `if` and the operand of a `match` apply the restriction
// themselves, so for those the two columns agree.
TEST(SyntaxExpr, StructLiteralsAreNotTakenWhereABlockFollows) {
  struct Case {
    const char* text;
    const char* rest_no_struct;
    const char* rest_full;
  };
  // In the second row the restricted parse stops at `{b}` and never meets the second `==`. The
  // full parse takes `S { b }` as an operand, goes on, and fails on the chained comparison;
  // rest_after returns that error as text.
  const Case cases[] = {
      {"x {}", "{}", ""},
      {"a == S { b } == c", "{b} == c", "(error: comparison operators cannot be chained)"},
      {"(S {}) {}", "{}", "{}"},
      {"f(S {}) {}", "{}", "{}"},
      {"a..b {}", "{}", ""},
      {"x.y {}", "{}", "{}"},
      {"break {}", "{}", ""},
      {"let P = x {}", "{}", ""},
      {"if S {} {}", "{}", "{}"},
      {"match x {} {}", "{}", "{}"},
  };
  for (const Case& k : cases) {
    EXPECT_EQ(rest_after(k.text, parse_ns), k.rest_no_struct) << k.text;
    EXPECT_EQ(rest_after(k.text, parse_e), k.rest_full) << k.text;
  }
}

// A block-like expression at the start ends the statement, so the `- 1` after `{}` is left unread.
// A following `.` or `?` carries the expression on, after which binary operators are accepted as
// well. `async {}` and `m! {}` do not end it, nor does a block that is merely an operand, as in `a
// + {} - 1`.
TEST(SyntaxExpr, StatementPositionEndsAtABlock) {
  struct Case {
    const char* text;
    const char* rest;
    // Expected is_block_like() of the node returned. It is false where the parse went on past a
    // block, since the root is then an operator or postfix node.
    bool block_like;
  };
  const Case cases[] = {
      {"{} - 1", "- 1", true},
      {"if a {} else {} (b)", "(b)", true},
      {"match x {} [0]", "[0]", true},
      {"loop {} as u8", "as u8", true},
      {"unsafe { f() } * 2", "* 2", true},
      {"'a: for x in y {} + 1", "+ 1", true},
      {"match x {}.unwrap() + 1", "", false},
      {"{ x }? + 1", "", false},
      {"async {} + 1", "", false},
      {"m! {} + 1", "", false},
      {"a + {} - 1", "", false},
  };
  for (const Case& k : cases) {
    EXPECT_EQ(rest_after(k.text, parse_stmt), k.rest) << k.text;
    // rest_after returns text only, so a second parse supplies the node that is_block_like needs.
    TokenStream s = TokenStream::parse(k.text);
    Cursor c(s);
    auto e = parse_expr_stmt(c);
    ASSERT_TRUE(e.ok()) << k.text;
    EXPECT_EQ(is_block_like(*e), k.block_like) << k.text;
  }
}

// Pins both the wording and the place of errors. Running out of tokens at the top level is
// reported at `<end>`, but running out inside a group points at the whole group, which is why `S {
// 0 }` expects `{0}`.
TEST(SyntaxExpr, RejectsAtTheOffendingToken) {
  struct Case {
    const char* text;
    const char* message;
    // Text of the single tree the error starts at. Operators are lexed one character per tree, so
    // a stray `==` or `..` shows up as `=` or `.`.
    const char* at;
  };
  const Case cases[] = {
      {"", "unexpected end of input, expected expression", "<end>"},
      {"1 +", "unexpected end of input, expected expression", "<end>"},
      {"a < b > c", "comparison operators cannot be chained", ">"},
      {"a..b..c", "unexpected token", "."},
      {"a.. == b", "unexpected token", "="},
      {"..b = c", "unexpected token", "="},
      {"match x { A => m! {} B => 1 }", "expected `,`", "B"},
      {"match x { A => async {} B => 1 }", "expected `,`", "B"},
      {"..=", "inclusive range with no end", "."},
      {"x[a..=]", "inclusive range with no end", "."},
      {"x.", "unexpected end of input, expected identifier or integer after `.`", "<end>"},
      {"x.\"s\"", "expected identifier or integer after `.`", "\"s\""},
      {"x.0u8", "expected identifier or integer after `.`", "0u8"},
      {"x.1e3", "expected identifier or integer after `.`", "1e3"},
      {"x.f::<u8>", "unexpected end of input, expected `(`", "<end>"},
      {"x.f::<u8>.g()", "expected `(`", "."},
      {"'a: x", "expected `while`, `for`, `loop` or `{` after a label", "x"},
      {"'a loop {}", "expected `:` after a label", "loop"},
      {"if x {} else y", "expected `{` or `if` after `else`", "y"},
      {"if x y", "expected curly braces", "y"},
      {"match x { A => 1 B => 2 }", "expected `,`", "B"},
      {"match x { A 1 }", "expected `=>`", "1"},
      {"|x x| x", "expected `,` or `|`", "x"},
      {"(a b)", "expected `,`", "b"},
      {"[a; 1, 2]", "unexpected token", ","},
      {"S { a: 1, ..b, }", "unexpected token", ","},
      {"S { 0 }", "unexpected end of input, expected `:`", "{0}"},
      {"x? y", "unexpected token", "y"},
      {"...", "expected expression", "."},
      {"let x == y", "expected `=`", "="},
      {"else", "expected expression", "else"},
      {"a as", "unexpected end of input, expected type", "<end>"},
      {"for x y {}", "expected `in`", "y"},
  };
  for (const Case& k : cases) {
    // If the text is accepted by mistake, the helper returns `(accepted)` with an empty location,
    // so both comparisons below fail and name the case.
    fixture::Rejection r = rejection(k.text, parse_e);
    EXPECT_EQ(r.message, k.message) << k.text;
    EXPECT_EQ(r.at, k.at) << k.text;
  }
}

// Wraps the parsed text in one group with no visible delimiters, the form in which a macro passes
// on a captured fragment. The span belongs to the group itself and not to the tokens inside.
TokenStream none_group(const char* text, uint32_t span = 90) {
  TokenStream s;
  s.push(TokenTree::group(Delimiter::None, TokenStream::parse(text), Span{span}));
  return s;
}

// as_lit() has to find a literal through invisible groups while the node's own kind stays Group. A
// `-1` inside a group counts as a literal, but a bare `-1` or a parenthesized `(4)` does not.
TEST(SyntaxExpr, LiteralsLookThroughInvisibleGroups) {
  struct Case {
    TokenStream stream;
    const char* value;  // nullptr: not a literal
    K kind;
  };
  TokenStream nested;
  // Two layers, so looking through just one group would not reach the `4`. The outer span differs
  // from the inner default of 90.
  nested.push(TokenTree::group(Delimiter::None, none_group("4"), Span{91}));
  Case cases[] = {
      {TokenStream::parse("4"), "4", K::Lit},
      {none_group("4"), "4", K::Group},    // `$e:expr` holding `4`
      {none_group("-1"), "-1", K::Group},  // `$n:literal` holding `-1`
      {nested, "4", K::Group},
      {none_group("\"multi_thread\""), "multi_thread", K::Group},
      {TokenStream::parse("-1"), nullptr, K::Unary},
      {TokenStream::parse("(4)"), nullptr, K::Paren},
      {none_group("1 + 2"), nullptr, K::Group},
      {none_group("x"), nullptr, K::Group},
  };
  for (Case& k : cases) {
    const std::string text(tokens::to_string(k.stream));
    auto e = parse_all(k.stream, parse_e);
    ASSERT_TRUE(e.ok()) << text << ": " << e.error().message;
    EXPECT_EQ(e->kind, k.kind) << text;
    const Lit* lit = e->as_lit();
    if (k.value == nullptr) {
      EXPECT_EQ(lit, nullptr) << text;
    } else {
      // Fatal, since the pointer is dereferenced on the next line.
      ASSERT_NE(lit, nullptr) << text;
      EXPECT_EQ(lit->value, k.value) << text;
    }
    // The group is printed as the one tree it came as.
    TokenStream out;
    print(*e, out);
    // Counts top-level trees. A printer that spilled the contents of the group around `-1` would
    // give 2 trees here and not 1.
    EXPECT_EQ(out.size(), k.stream.size()) << text;
    EXPECT_EQ(tokens::to_string(out), text);
  }
}

// An invisible group acts as one operand whatever it contains. Read as flat tokens, `1 + 1 * 2`
// would multiply first; with the group around `1 + 1` the sum stays the left operand of the
// product.
TEST(SyntaxExpr, InvisibleGroupsAreOperands) {
  // `$a * 2` with `$a` = `1 + 1`, `$p { x: 1 }` with a path, `$e.f()`.
  TokenStream product = none_group("1 + 1");
  product.append(TokenStream::parse("* 2"));
  // A path that arrives in a group can still start a struct literal with the braces that follow
  // it.
  TokenStream lit = none_group("S");
  lit.append(TokenStream::parse("{ x: 1 }"));
  TokenStream call = none_group("a + b");
  call.append(TokenStream::parse(".f()"));
  struct Case {
    TokenStream stream;
    const char* shape;
    K kind;
  };
  // The struct literal's shape is flat token text, in which the group leaves no mark, so its kind
  // is compared as well.
  Case cases[] = {
      {product, "(<(1 + 1)> * 2)", K::Binary},
      {lit, "S {x : 1}", K::Struct},
      {call, "(<(a + b)>.f())", K::MethodCall},
  };
  for (Case& k : cases) {
    auto e = parse_all(k.stream, parse_e);
    ASSERT_TRUE(e.ok()) << tokens::to_string(k.stream) << ": " << e.error().message;
    EXPECT_EQ(shape(*e), k.shape);
    EXPECT_EQ(e->kind, k.kind);
  }
}

TEST(SyntaxExpr, DeepInputIsRefusedNotOverflowed) {
  // Nested parentheses, built without recursion.
  TokenStream deep = TokenStream::parse("x");
  // Builds from the inside out: each round moves the stream so far into a new parenthesis group,
  // giving 100000 levels without copying the inner ones.
  for (int i = 0; i < 100000; ++i) {
    TokenStream outer;
    outer.push(TokenTree::group(Delimiter::Parenthesis, std::move(deep), Span{1}));
    deep = std::move(outer);
  }
  // Chains that a loop builds are refused past a few thousand links.
  std::string prefix, chain = "a", sum = "1";
  // Three ways to get a deep tree: prefix operators nest to the right, while field accesses and
  // sums nest to the left, each link holding the previous ones as its first child.
  for (int i = 0; i < 20000; ++i) prefix += "- ";
  for (int i = 0; i < 20000; ++i) chain += ".b";
  for (int i = 0; i < 20000; ++i) sum += " + 1";
  const TokenStream cases[] = {deep, TokenStream::parse(prefix + "x"), TokenStream::parse(chain),
                               TokenStream::parse(sum)};
  for (const TokenStream& s : cases) {
    auto e = parse_all(s, parse_e);
    // Fatal, because error() on the next line needs a failed result.
    ASSERT_FALSE(e.ok());
    EXPECT_EQ(e.error().message, "nesting is too deep for this macro");
  }
  // A few thousand links of each chain parse, and a hundred levels of
  // parentheses (which take several frames a level), and wide input.
  std::string parens = "1", unary = "x", refs = "x", fields = "a", sums = "1";
  // Runs 2000 rounds for the chains, but the parentheses stop growing after the first 100.
  for (int i = 0; i < 2000; ++i) {
    if (i < 100) parens = "(" + parens + ")";
    // Prepends, alternating the operators: round 0 gives `!x`, round 1 gives `- !x`. The line
    // below does the same with `&raw const` and `&mut`, so that Reference and RawAddr nodes both
    // occur in one chain.
    unary = (i % 2 ? "- " : "!") + unary;
    refs = (i % 2 ? "&mut " : "&raw const ") + refs;
    fields += ".b";
    sums += " + 1";
  }
  for (const std::string& text : {parens, unary, refs, fields, sums}) {
    // The stream is a temporary that is gone after this statement, so the result must not depend
    // on it when its tokens are read below.
    auto e = parse_all(TokenStream::parse(text), parse_e);
    ASSERT_TRUE(e.ok()) << text.substr(0, 20) << ": " << e.error().message;
    // Both sides pass through to_string, so spacing cannot differ; this shows that no link was
    // lost or reordered.
    EXPECT_EQ(std::string(tokens::to_string(e->tokens)),
              std::string(tokens::to_string(TokenStream::parse(text))));
  }
  std::string wide = "[";
  // As many elements as the refused chains have links, but side by side at one level, so the limit
  // must measure depth and not size. The trailing comma is valid in an array.
  for (int i = 0; i < 20000; ++i) wide += "1, ";
  wide += "]";
  EXPECT_TRUE(parse_all(TokenStream::parse(wide), parse_e).ok());
}

}  // namespace
}  // namespace morvel::syntax
