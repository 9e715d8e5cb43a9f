// Located errors and their compile-error output.
//
// An Error is one message over a span range. Fallible steps return
// Result<T>: a value or the first error met. An error becomes exactly one
// `::core::compile_error!{"message"}` invocation, whose path carries the start
// span and whose brace group carries the end span, so the compiler underlines
// the whole range.
#pragma once

#include "tokens/libc.h"
#include "tokens/move.h"
#include "tokens/text.h"
#include "tokens/tokens.h"

namespace morvel::tokens {

struct Error {
  Text message;
  Span start;
  Span end;

  static Error at(Span span, Text message) { return Error{tokens::move(message), span, span}; }
  // Over a run of trees: first to last; the call site for an empty run.
  static Error spanning(const TokenStream& tokens, Text message);
};

// The error of a failed Result, held behind one pointer: a failure is rare,
// and a pointer is all that every Result's move and destructor has to handle
// inline, wherever a Result is made, passed on or dropped.
class [[nodiscard]] Failure {
 public:
  explicit Failure(Error error);
  Failure(Failure&& other) noexcept : error_(other.error_) { other.error_ = nullptr; }
  Failure& operator=(Failure&&) = delete;
  ~Failure() {
    if (error_) release(error_);
  }

  const Error& error() const { return *error_; }
  Error& error() { return *error_; }

 private:
  Failure() = default;
  static void release(Error* error) noexcept;
  template <class T>
  friend class Result;

  Error* error_ = nullptr;
};

// The value sits in a union beside the failure and a flag: a Result is
// made and dropped at every step of every parser, and the union's few lines
// are all that each of its types instantiates.
template <class T>
class [[nodiscard]] Result {
 public:
  // NOLINTBEGIN(google-explicit-constructor): a value or an error converts
  Result(T value) : value_(tokens::move(value)), ok_(true) {}
  Result(Error error) : failure_(tokens::move(error)) {}
  Result(Failure&& failure) : failure_(tokens::move(failure)) {}
  // NOLINTEND(google-explicit-constructor)
  Result(Result&& other) noexcept : failure_(tokens::move(other.failure_)), ok_(other.ok_) {
    if (ok_) new (&value_, Place{}) T(tokens::move(other.value_));
  }
  Result& operator=(Result&&) = delete;
  ~Result() {
    if (ok_) value_.~T();
  }

  bool ok() const { return ok_; }
  explicit operator bool() const { return ok(); }

  T& value() & { return value_; }
  const T& value() const& { return value_; }
  T&& value() && { return tokens::move(value_); }
  T* operator->() { return &value_; }
  const T* operator->() const { return &value_; }
  T& operator*() & { return value_; }
  T&& operator*() && { return tokens::move(value_); }

  const Error& error() const& { return failure_.error(); }
  Error&& error() && { return tokens::move(failure_.error()); }
  // Hands the error on as it is held, to a Result of another type.
  Failure&& failure() && { return tokens::move(failure_); }

 private:
  union {
    T value_;
  };
  Failure failure_;
  bool ok_ = false;  // whether `value_` holds a value, also once the failure was handed on
};

// For steps that produce nothing but may fail.
struct Unit {};
using Status = Result<Unit>;
inline Status success() { return Unit{}; }

// The members of Result<T> that units call rather than inline, for types
// that many units use: declared and defined as with MORVEL_VEC_CALLED_MEMBERS.
#define MORVEL_RESULT_CALLED_MEMBERS(how, T) \
  how Result<T>::Result(Error);              \
  how Result<T>::~Result()

// Compiled once, in error.cpp.
MORVEL_RESULT_CALLED_MEMBERS(extern template, Unit);
MORVEL_RESULT_CALLED_MEMBERS(extern template, bool);
MORVEL_RESULT_CALLED_MEMBERS(extern template, TokenStream);

// The eight trees of `::core::compile_error!{"message"}`.
TokenStream to_compile_error(const Error& error);

}  // namespace morvel::tokens

// Propagates the error of a Result-returning expression, else binds its value.
#define MORVEL_TRY_CAT2(a, b) a##b
#define MORVEL_TRY_CAT(a, b) MORVEL_TRY_CAT2(a, b)
#define MORVEL_TRY(decl, expr)                                            \
  auto MORVEL_TRY_CAT(morvel_try_, __LINE__) = (expr);                    \
  if (!MORVEL_TRY_CAT(morvel_try_, __LINE__))                             \
    return tokens::move(MORVEL_TRY_CAT(morvel_try_, __LINE__)).failure(); \
  decl = tokens::move(MORVEL_TRY_CAT(morvel_try_, __LINE__)).value()
#define MORVEL_CHECK(expr)                                            \
  do {                                                                \
    auto morvel_check_ = (expr);                                      \
    if (!morvel_check_) return tokens::move(morvel_check_).failure(); \
  } while (0)
