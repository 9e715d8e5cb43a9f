// Opt<T>: a value or nothing, for the optional parts of the core's records
// (a pattern's `ref`, a signature's `async`, a literal's parsed value).
//
// The value sits in a union beside a flag. std::optional builds the same
// thing out of several layers of base classes, each instantiated for every
// type it holds; the records hold many, and this is all each of them needs.
// An empty Opt is written `{}`.
#pragma once

#include "tokens/libc.h"
#include "tokens/move.h"

namespace morvel::tokens {

template <class T>
class Opt {
 public:
  Opt() noexcept {}
  // NOLINTBEGIN(google-explicit-constructor): a value converts, as it does
  // to std::optional
  Opt(const T& value) : value_(value), full_(true) {}
  Opt(T&& value) : value_(tokens::move(value)), full_(true) {}
  // NOLINTEND(google-explicit-constructor)
  Opt(const Opt& other) : full_(other.full_) {
    if (full_) new (&value_, Place{}) T(other.value_);
  }
  Opt(Opt&& other) noexcept : full_(other.full_) {
    if (full_) new (&value_, Place{}) T(tokens::move(other.value_));
  }
  Opt& operator=(const Opt& other) {
    if (this != &other) {
      reset();
      if (other.full_) emplace(other.value_);
    }
    return *this;
  }
  Opt& operator=(Opt&& other) noexcept {
    if (this != &other) {
      reset();
      if (other.full_) emplace(tokens::move(other.value_));
    }
    return *this;
  }
  ~Opt() { reset(); }

  bool has_value() const { return full_; }
  explicit operator bool() const { return full_; }

  T& operator*() { return value_; }
  const T& operator*() const { return value_; }
  T* operator->() { return &value_; }
  const T* operator->() const { return &value_; }

  template <class... Args>
  T& emplace(Args&&... args) {
    reset();
    new (&value_, Place{}) T(tokens::forward<Args>(args)...);
    full_ = true;
    return value_;
  }
  void reset() {
    if (full_) {
      value_.~T();
      full_ = false;
    }
  }

 private:
  union {
    T value_;
  };
  bool full_ = false;
};

}  // namespace morvel::tokens

// The members of Opt<T> that units call rather than inline, for types that
// many units use: declared and defined as with MORVEL_VEC_CALLED_MEMBERS.
#define MORVEL_OPT_CALLED_MEMBERS(how, T) \
  how T& Opt<T>::emplace(T&&);            \
  how Opt<T>& Opt<T>::operator=(Opt<T>&&) noexcept
