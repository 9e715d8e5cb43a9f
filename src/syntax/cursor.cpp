/*
 * Walks a token stream as if invisible groups were not there, yet can still take such a group
 * whole. settle runs after each move and steps into and out of groups through a chain of frames,
 * which copies of a cursor share. Look-ahead past the current token works on such copies, so
 * peeking leaves the cursor itself alone. The cursor holds bare pointers into the stream's trees,
 * so the stream must outlive it.
 */
#include "syntax/cursor.h"

#include "tokens/text.h"

namespace morvel::syntax {

// One invisible group the cursor stepped into: where its contents begin, and
// where the enclosing level goes on after it.
struct Frame {
  const TokenTree* group = nullptr;
  // Compared with the position to tell whether the cursor still stands at the start of the group.
  const TokenTree* begin = nullptr;
  const TokenTree* resume = nullptr;
  const TokenTree* resume_end = nullptr;
  tokens::Shared<const Frame> parent;
  int level = 0;
};

namespace {

const TokenTree* begin_of(const TokenStream& s) { return s.trees().data(); }
const TokenTree* end_of(const TokenStream& s) { return s.trees().data() + s.size(); }

}  // namespace

Cursor::Cursor(const TokenStream& stream) : Cursor(stream, Span::call_site()) {}

Cursor::Cursor(const TokenStream& stream, Span scope)
    : ptr_(begin_of(stream)),
      end_(end_of(stream)),
      scope_(scope),
      stack_root_(MORVEL_FRAME_ADDRESS()) {
  settle();
}

Cursor::Cursor(const Cursor&) = default;
Cursor::Cursor(Cursor&&) noexcept = default;
Cursor& Cursor::operator=(const Cursor&) = default;
Cursor& Cursor::operator=(Cursor&&) noexcept = default;
Cursor::~Cursor() = default;

// Restores the invariant after a move: `ptr_` is at a visible tree, at a group beyond the nesting
// limit, or at `end_` with no frame left. For `a`, an invisible group holding `b`, then `c`,
// next() on `a` lands on `b`, and next() on `b` leaves the group and lands on `c`. It loops
// because several groups can open or close at one place.
void Cursor::settle() {
  for (;;) {
    if (ptr_ == end_) {
      if (!frame_) return;
      ptr_ = frame_->resume;
      end_ = frame_->resume_end;
      frame_ = frame_->parent;
      continue;
    }
    if (!ptr_->is_group(Delimiter::None)) return;
    const TokenStream& inner = ptr_->stream();
    if (inner.empty()) {
      ++ptr_;
      continue;
    }
    // Read before the frame is built below, which moves `frame_` away.
    const int level = frame_ ? frame_->level + 1 : 1;
    // Past the limit the group stays opaque: the parser then meets a group
    // where it expected a token and reports it there, and the frame chain
    // (released by recursion) stays short.
    if (level > max_invisible_nesting) return;
    auto frame = tokens::Shared<const Frame>::make(
        Frame{ptr_, begin_of(inner), ptr_ + 1, end_, tokens::move(frame_), level});
    ptr_ = begin_of(inner);
    end_ = end_of(inner);
    frame_ = tokens::move(frame);
  }
}

// Counts the invisible groups that open exactly here, from the innermost outwards. Take an outer
// group holding an inner group of `x`, then `y`: at `x` the count is 2, since `x` begins the inner
// group and the inner group begins the outer one; at `y` it is 0.
size_t Cursor::frames_at_start() const {
  size_t n = 0;
  const TokenTree* pos = ptr_;
  for (const Frame* f = frame_.get(); f && pos == f->begin; f = f->parent.get()) {
    ++n;
    pos = f->group;
  }
  return n;
}

bool Cursor::eof() const { return ptr_ == end_; }

const TokenTree* Cursor::peek() const { return ptr_ == end_ ? nullptr : ptr_; }

const TokenTree* Cursor::peek_nth(size_t n) const {
  if (n == 0) return peek();
  Cursor ahead = *this;
  for (size_t i = 0; i < n; ++i) {
    if (ahead.eof()) return nullptr;
    ahead.next();
  }
  return ahead.peek();
}

const TokenTree* Cursor::peek_tree() const {
  size_t n = frames_at_start();
  if (n == 0) return peek();
  const Frame* f = frame_.get();
  for (size_t i = 1; i < n; ++i) f = f->parent.get();
  return f->group;
}

// Must not be called at the end, since it reads `*ptr_` unchecked. The result refers into the
// stream, so it stays valid after the cursor moves on.
const TokenTree& Cursor::next() {
  const TokenTree& t = *ptr_;
  prev_ = ptr_;
  ++ptr_;
  settle();
  return t;
}

// `n` is at least 1 and at most frames_at_start(); the n-th frame outwards is the group taken.
const TokenTree& Cursor::skip_frames(size_t n) {
  const Frame* f = frame_.get();
  for (size_t i = 1; i < n; ++i) f = f->parent.get();
  const TokenTree& group = *f->group;
  ptr_ = f->resume;
  end_ = f->resume_end;
  frame_ = f->parent;  // copies the parent link before `f` may be released
  prev_ = &group;
  settle();
  return group;
}

const TokenTree& Cursor::next_tree() {
  size_t n = frames_at_start();
  if (n == 0) return next();
  return skip_frames(n);
}

bool Cursor::is_inside(const TokenTree* group) const {
  for (const Frame* f = frame_.get(); f; f = f->parent.get()) {
    if (f->group == group) return true;
  }
  return false;
}

// `end` is a later position in the same stream; if it is not met, everything up to the end is
// copied. For an invisible group of `a b` followed by `c`, an `end` at `c` yields the group whole,
// while an `end` at `b` yields just `a`.
TokenStream Cursor::tokens_until(const Cursor& end) const {
  TokenStream out;
  Cursor c = *this;
  while (!c.eof() && c.ptr_ != end.ptr_) {
    // Take the outermost invisible group that opens here and that `end`
    // does not stand in; else the next token.
    size_t n = c.frames_at_start();
    for (; n > 0; --n) {
      const Frame* f = c.frame_.get();
      for (size_t i = 1; i < n; ++i) f = f->parent.get();
      if (!end.is_inside(f->group)) break;
    }
    out.push(n > 0 ? c.skip_frames(n) : c.next());
  }
  return out;
}

// At the end of a group's contents this is the group's own span, which group() passes as the
// scope.
Span Cursor::span() const { return ptr_ == end_ ? scope_ : ptr_->span(); }

Span Cursor::prev_span() const { return prev_ ? prev_->span() : span(); }

bool Cursor::group(Delimiter delimiter, Cursor& inside, const TokenTree** tree) {
  // settle has already stepped into an invisible group, so peek() would show its first token;
  // peek_tree() looks back out to the group.
  const TokenTree* t = delimiter == Delimiter::None ? peek_tree() : peek();
  if (!t || !t->is_group(delimiter)) return false;
  if (delimiter == Delimiter::None) {
    next_tree();
  } else {
    next();
  }
  Cursor in(t->stream(), t->span());
  in.stack_root_ = stack_root_;
  inside = tokens::move(in);
  if (tree) *tree = t;
  return true;
}

Result<Cursor> Cursor::expect_group(Delimiter delimiter, tokens::Str what, const TokenTree** tree) {
  Cursor inside = *this;
  if (!group(delimiter, inside, tree)) return error_expected(what);
  return inside;
}

tokens::Failure Cursor::error_expected(tokens::Str what) const {
  tokens::Text message = eof() ? "unexpected end of input, expected " : "expected ";
  message += what;
  return tokens::Failure(Error::at(span(), tokens::move(message)));
}

Error Cursor::error_unexpected() const { return Error::at(span(), "unexpected token"); }

Status Cursor::expect_eof() const {
  if (eof()) return tokens::success();
  return error_unexpected();
}

// Matches a prefix: `=` also matches the start of `==`, so a caller that cares must rule out the
// longer operator. Characters before the last must be Joint, so `= =` is not `==`.
bool Cursor::peek_punct(tokens::Str op) const {
  if (op.empty()) return false;
  // The common one-character case needs no look-ahead copy.
  const TokenTree* t = peek();
  if (!t || !t->is_punct(op[0])) return false;
  if (op.size() == 1) return true;
  Cursor ahead = *this;
  for (size_t i = 0; i < op.size(); ++i) {
    t = ahead.peek();
    if (!t || !t->is_punct(op[i])) return false;
    if (i + 1 < op.size() && t->spacing() != Spacing::Joint) return false;
    ahead.next();
  }
  return true;
}

bool Cursor::eat_punct(tokens::Str op, TokenStream* out) {
  // Checked whole before anything is consumed, so a failed call leaves the cursor and `out` as
  // they were.
  if (!peek_punct(op)) return false;
  for (size_t i = 0; i < op.size(); ++i) {
    const TokenTree& t = next();
    if (out) out->push(t);
  }
  return true;
}

Result<TokenStream> Cursor::expect_punct(tokens::Str op) {
  TokenStream out;
  if (!eat_punct(op, &out)) {
    tokens::Text what = "`";
    what += op;
    what += '`';
    return error_expected(what);
  }
  return out;
}

bool Cursor::peek_keyword(tokens::Str word) const {
  const TokenTree* t = peek();
  return t && t->is_ident(word);
}

bool Cursor::eat_keyword(tokens::Str word, TokenStream* out) {
  if (!peek_keyword(word)) return false;
  const TokenTree& t = next();
  if (out) out->push(t);
  return true;
}

Status Cursor::expect_keyword(tokens::Str word, TokenStream* out) {
  if (eat_keyword(word, out)) return tokens::success();
  tokens::Text what = "`";
  what += word;
  what += '`';
  return error_expected(what);
}

bool Cursor::peek_lifetime() const {
  const TokenTree* t = peek();
  if (!t || !t->is_punct('\'')) return false;
  const TokenTree* name = peek_nth(1);
  return name && name->is_ident();
}

Status Cursor::expect_lifetime(TokenStream& out) {
  if (!peek_lifetime()) return error_expected("lifetime");
  out.push(next());
  out.push(next());
  return tokens::success();
}

Result<TokenTree> Cursor::expect_ident() {
  const TokenTree* t = peek();
  // `r#type` passes where `type` is refused. `_` is in the keyword list, so it is refused too.
  if (!t || !t->is_ident() || (!t->is_raw() && is_keyword(t->text()))) {
    return error_expected("identifier");
  }
  return next();
}

tokens::Failure Cursor::error_too_deep() const {
  return tokens::Failure(Error::at(span(), too_deep_message));
}

bool peek_none_group(const Cursor& c) {
  const TokenTree* t = c.peek_tree();
  return t && t->is_group(Delimiter::None);
}

bool peek_colon(const Cursor& c) { return c.peek_punct(":") && !c.peek_punct("::"); }

bool is_keyword(tokens::Str word) {
  static constexpr tokens::Str words[] = {
      "_",        "abstract", "as",     "async",    "await", "become", "box",    "break",  "const",
      "continue", "crate",    "do",     "dyn",      "else",  "enum",   "extern", "false",  "final",
      "fn",       "for",      "if",     "impl",     "in",    "let",    "loop",   "macro",  "match",
      "mod",      "move",     "mut",    "override", "priv",  "pub",    "ref",    "return", "self",
      "Self",     "static",   "struct", "super",    "trait", "true",   "try",    "type",   "typeof",
      "unsafe",   "unsized",  "use",    "virtual",  "where", "while",  "yield",
  };
  // The match is exact and case-sensitive; contextual words such as `union` are not listed, so
  // expect_ident accepts them.
  for (tokens::Str w : words) {
    if (w == word) return true;
  }
  return false;
}

}  // namespace morvel::syntax

namespace morvel::tokens {
MORVEL_RESULT_CALLED_MEMBERS(template, TokenTree);
MORVEL_RESULT_CALLED_MEMBERS(template, syntax::Cursor);
MORVEL_OPT_CALLED_MEMBERS(template, TokenTree);
}  // namespace morvel::tokens
