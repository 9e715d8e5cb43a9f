// A cheap, copyable position in a token stream, and the parse helpers built
// on it.
//
// Every group's contents are their own array (a TokenStream), so skipping a
// group is one step. Invisible (None-delimited) groups, which the compiler
// wraps around every fragment that `macro_rules!` captured, are stepped into
// transparently wherever a token or a delimited group is expected, and
// stepped out of at their end. Copying a Cursor is a look-ahead: parse on the
// copy, and assign it back to commit.
//
// The streams a cursor walks must outlive it. Parse functions take a
// `Cursor&`, advance it past what they consumed on success, and return the
// first error otherwise (the cursor is then unspecified).
#pragma once

#include "tokens/libc.h"

#if defined(_MSC_VER) && !defined(__clang__)
#include <intrin.h>  // _AddressOfReturnAddress
#endif

#include "tokens/error.h"
#include "tokens/opt.h"
#include "tokens/str.h"
#include "tokens/text.h"
#include "tokens/tokens.h"

namespace morvel::syntax {

using tokens::Delimiter;
using tokens::Error;
using tokens::Result;
using tokens::Spacing;
using tokens::Span;
using tokens::Status;
using tokens::TokenStream;
using tokens::TokenTree;

// How deep the parsers may go is a budget of machine stack, not a count of
// levels: a level of the user's nesting costs the parsers a few frames or
// one, as its shape decides. The stack grows down on every host we build for
// (x86-64 and aarch64, Linux, macOS and Windows), so the stack used is the
// address of the frame where the root cursor was made minus the current
// frame's.
//
// rustc calls a macro on its compiler thread, whose stack is 8 MiB; when a
// macro is called, 7.4 MiB of it are free (measured with a probe macro that
// read its thread's mapping: rustc 1.95, 7.0 MiB on nightly 1.97, 7.9 MiB on
// 1.63). One MiB leaves most of that to the compiler, which recurses over
// our output after us, and to the core's own frames outside the guard.
// AddressSanitizer pads every frame with red zones, and the recursive paths
// take about twice the stack (832 bytes a level of generic arguments against
// 448 as build.rs compiles them), so sanitizer builds get three times the
// budget and parse as deep as the product does, with room to spare; that
// still fits the 8 MiB main thread the tests run on. So do unoptimized
// builds of g++ and clang (a Debug build of the tests: 976 bytes a level of
// generic arguments), and so does what build.rs builds with clang, whose
// light level, the parsers', is -O0 (1,296 bytes a level of generic
// arguments, 2,427 levels in the budget, against 448 bytes and 2,340 levels
// at g++'s -Og). A unit compiled at another level than the parsers sees
// another budget: the build may set MORVEL_STACK_SCALE for all of them.
#ifndef MORVEL_STACK_SCALE
#if defined(__SANITIZE_ADDRESS__)
#define MORVEL_STACK_SCALE 3
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define MORVEL_STACK_SCALE 3
#endif
#endif
#if !defined(MORVEL_STACK_SCALE) && defined(__GNUC__) && !defined(__OPTIMIZE__)
#define MORVEL_STACK_SCALE 3
#endif
#ifndef MORVEL_STACK_SCALE
#define MORVEL_STACK_SCALE 1
#endif
#endif
inline constexpr size_t stack_budget = (size_t{1} << 20) * MORVEL_STACK_SCALE;

// The address of the current frame, or near it.
#if defined(__GNUC__) || defined(__clang__)
#define MORVEL_FRAME_ADDRESS() reinterpret_cast<uintptr_t>(__builtin_frame_address(0))
#elif defined(_MSC_VER)
#define MORVEL_FRAME_ADDRESS() reinterpret_cast<uintptr_t>(_AddressOfReturnAddress())
#else
#error "no way to read the frame address with this compiler"
#endif

// Keeps a function's locals out of its callers' frames, for the branches of
// the recursive parsers: only the branch a level takes is then on the stack
// (with the parsers' other changes for depth, a level of generic arguments
// went from 1,280 bytes to 432 at -O3; the README has every shape).
#if defined(_MSC_VER) && !defined(__clang__)
#define MORVEL_NOINLINE __declspec(noinline)
#else
#define MORVEL_NOINLINE __attribute__((noinline))
#endif

// Invisible groups nested deeper than this are not stepped into: each one
// entered is a link in the cursor's chain, and the chain is released by
// recursion. They nest only as deep as macros pass fragments on to macros,
// which rustc stops at 128 levels unless told otherwise.
inline constexpr int max_invisible_nesting = 256;

struct Frame;

class Cursor {
 public:
  // At the start of `stream`, whose end is the end of the scope.
  explicit Cursor(const TokenStream& stream);
  // The same, with `scope` as the span reported at the end of the scope.
  Cursor(const TokenStream& stream, Span scope);
  // Out of line: the parsers copy and drop cursors everywhere, and these
  // would otherwise be compiled again in each of their units.
  Cursor(const Cursor&);
  Cursor(Cursor&&) noexcept;
  Cursor& operator=(const Cursor&);
  Cursor& operator=(Cursor&&) noexcept;
  ~Cursor();

  // True at the end of the scope (after leaving any invisible groups that end
  // here).
  bool eof() const;
  // The next tree, stepping into invisible groups first; nullptr at eof.
  const TokenTree* peek() const;
  // The tree `n` places ahead (0 = peek()), or nullptr.
  const TokenTree* peek_nth(size_t n) const;
  // The next tree as it stands, without entering an invisible group.
  const TokenTree* peek_tree() const;
  // Consumes and returns peek() / peek_tree(). Precondition: not eof.
  const TokenTree& next();
  const TokenTree& next_tree();

  // Span of the next token, or of the end of the scope (the closing
  // delimiter's span, or the call site at the top level).
  Span span() const;
  // The span of the last tree consumed, or span() when none was.
  Span prev_span() const;

  // The contents of the next group if it has the delimiter; advances past it.
  // Returns false (cursor unchanged) otherwise. Asking for Delimiter::None
  // takes the next invisible group itself instead of stepping into it.
  bool group(Delimiter delimiter, Cursor& inside, const TokenTree** tree = nullptr);
  // group(), or the located "expected {what}" error.
  Result<Cursor> expect_group(Delimiter delimiter, tokens::Str what,
                              const TokenTree** tree = nullptr);

  // The trees between this position and `end`, a later position of a copy
  // of this cursor: the tokens a parse consumed. An invisible group that
  // lies wholly in the range is kept as the group, so `$e:expr` captures
  // keep their grouping when a node prints them back.
  TokenStream tokens_until(const Cursor& end) const;

  // True when the parse has used more than stack_budget bytes of stack
  // since the root cursor (the first of its copies and nested cursors) was
  // made: where a recursive parse function stops, with error_too_deep().
  // Both ends are frame addresses, not addresses of locals, which
  // AddressSanitizer may keep on a heap of its own.
  // Root cursors are made by the drivers, a few frames below the C ABI
  // entry, never inside a parse.
  bool too_deep() const {
    // Signed: a frame above the root (none should be) is not too deep.
    return static_cast<intptr_t>(stack_root_ - MORVEL_FRAME_ADDRESS()) >
           static_cast<intptr_t>(stack_budget);
  }
  // "nesting is too deep for this macro" at the next token. A Failure, which
  // converts to any Result: the recursive parsers return it, and as an Error
  // by value it would take room in each of their frames.
  tokens::Failure error_too_deep() const;

  // Errors in the compiler's manner at the next token: "expected {what}", or
  // "unexpected end of input, expected {what}" at eof. A Failure, as for
  // error_too_deep().
  tokens::Failure error_expected(tokens::Str what) const;
  // "unexpected token" at the next token (the check that a parse consumed
  // everything).
  Error error_unexpected() const;
  // Succeeds only at eof, else error_unexpected().
  Status expect_eof() const;

  // Punctuation and keyword helpers. `op` is one or more punct characters,
  // e.g. "::", "->", "=": they must be Joint up to the last one. The last
  // one may be followed by more punctuation, so `>` matches the start of
  // `>>` (which closes two generic lists); test longer operators first.
  bool peek_punct(tokens::Str op) const;
  bool eat_punct(tokens::Str op, TokenStream* out = nullptr);
  Result<TokenStream> expect_punct(tokens::Str op);
  bool peek_keyword(tokens::Str word) const;
  bool eat_keyword(tokens::Str word, TokenStream* out = nullptr);
  // The keyword `word`, appended to `out` when given, or "expected `word`".
  Status expect_keyword(tokens::Str word, TokenStream* out = nullptr);
  // `'` (Joint) followed by an identifier.
  bool peek_lifetime() const;
  // Consumes a lifetime (two trees) into `out`, or "expected lifetime".
  Status expect_lifetime(TokenStream& out);
  // An identifier that is not a keyword (raw identifiers are fine), or
  // "expected identifier".
  Result<TokenTree> expect_ident();

 private:
  // Steps into invisible groups at the position and out of those that end.
  void settle();
  // Number of frames at their start (the invisible groups that begin here).
  size_t frames_at_start() const;
  // Leaves the `n` innermost frames, as if their outermost group had been
  // consumed whole, and returns that group.
  const TokenTree& skip_frames(size_t n);
  // True when this cursor stands inside the invisible group `group`.
  bool is_inside(const TokenTree* group) const;

  const TokenTree* ptr_ = nullptr;
  const TokenTree* end_ = nullptr;
  const TokenTree* prev_ = nullptr;
  Span scope_ = Span::call_site();
  // The frame where the root cursor was made: where the stack the parse
  // uses is counted from. Copies and nested cursors keep it.
  uintptr_t stack_root_ = 0;
  // Invisible groups entered transparently, innermost first. The chain is
  // immutable and shared by copies, so a copy is a few words and a count.
  tokens::Shared<const Frame> frame_;
};

// The message of error_too_deep(), and whether `error` carries it.
inline constexpr tokens::Str too_deep_message = "nesting is too deep for this macro";
inline bool is_too_deep(const Error& error) { return error.message == too_deep_message; }

// An invisible group (a captured fragment) is next.
bool peek_none_group(const Cursor& c);

// `:` that is not part of `::`.
bool peek_colon(const Cursor& c);

// Strict and reserved keywords of the 2021 edition and later, which are not
// identifiers unless written raw.
bool is_keyword(tokens::Str word);

// Parses the whole stream with `parse`, then requires eof.
template <class F>
auto parse_all(const TokenStream& stream, F parse) -> decltype(parse(tokens::declval<Cursor&>())) {
  Cursor c(stream);
  auto r = parse(c);
  if (!r) return r;
  if (auto s = c.expect_eof(); !s) return tokens::move(s).failure();
  return r;
}

}  // namespace morvel::syntax

// Compiled once, in syntax/cursor.cpp.
namespace morvel::tokens {
MORVEL_RESULT_CALLED_MEMBERS(extern template, TokenTree);
MORVEL_RESULT_CALLED_MEMBERS(extern template, syntax::Cursor);
MORVEL_OPT_CALLED_MEMBERS(extern template, TokenTree);
}  // namespace morvel::tokens
