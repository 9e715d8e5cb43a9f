// Located errors and their compile-error output.
//
// An Error is one message over a span range. Fallible steps return
// Result<T>: a value or the first error met. An error becomes exactly one
// `::core::compile_error!{"message"}` invocation, whose path carries the start
// span and whose brace group carries the end span, so the compiler underlines
// the whole range.
#pragma once

#include <optional>
#include <string>
#include <utility>

#include "tokens/tokens.h"

namespace morvel::tokens {

struct Error {
  std::string message;
  Span start;
  Span end;

  static Error at(Span span, std::string message) {
    return Error{std::move(message), span, span};
  }
  // Over a run of trees: first to last; the call site for an empty run.
  static Error spanning(const TokenStream& tokens, std::string message);
};

template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) : value_(std::move(value)) {}  // NOLINT(google-explicit-constructor)
  Result(Error error) : error_(std::move(error)) {}  // NOLINT(google-explicit-constructor)

  bool ok() const { return value_.has_value(); }
  explicit operator bool() const { return ok(); }

  T& value() & { return *value_; }
  const T& value() const& { return *value_; }
  T&& value() && { return std::move(*value_); }
  T* operator->() { return &*value_; }
  const T* operator->() const { return &*value_; }
  T& operator*() & { return *value_; }
  T&& operator*() && { return std::move(*value_); }

  const Error& error() const& { return *error_; }
  Error&& error() && { return std::move(*error_); }

 private:
  std::optional<T> value_;
  std::optional<Error> error_;
};

// For steps that produce nothing but may fail.
struct Unit {};
using Status = Result<Unit>;
inline Status success() { return Unit{}; }

// The eight trees of `::core::compile_error!{"message"}`.
TokenStream to_compile_error(const Error& error);

}  // namespace morvel::tokens

// Propagates the error of a Result-returning expression, else binds its value.
#define MORVEL_TRY_CAT2(a, b) a##b
#define MORVEL_TRY_CAT(a, b) MORVEL_TRY_CAT2(a, b)
#define MORVEL_TRY(decl, expr)                                    \
  auto MORVEL_TRY_CAT(morvel_try_, __LINE__) = (expr);             \
  if (!MORVEL_TRY_CAT(morvel_try_, __LINE__))                      \
    return std::move(MORVEL_TRY_CAT(morvel_try_, __LINE__)).error(); \
  decl = std::move(MORVEL_TRY_CAT(morvel_try_, __LINE__)).value()
#define MORVEL_CHECK(expr)                                        \
  do {                                                            \
    auto morvel_check_ = (expr);                                  \
    if (!morvel_check_) return std::move(morvel_check_).error();  \
  } while (0)
