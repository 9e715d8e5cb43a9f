// Str: a borrowed run of bytes (a view into a Text, a literal or the host's
// buffer), the core's string view.
//
// The core's own rather than std::string_view: in C++20 mode <string_view>
// brings the ranges and concepts machinery along, which was more than half of
// what every unit's front end spent before a line of the core's own code.
// Out-of-range positions clamp instead of throwing.
#pragma once

#include "tokens/libc.h"
#include "tokens/move.h"

namespace morvel::tokens {

class Str;

// std::string_view and the like, for the tests and the fuzz drivers: any
// trivially copyable type built from a pointer and a length, other than Str
// itself. Str and Text convert to them.
template <class V>
concept ViewLike = __is_trivially_copyable(V) && !is_same<V, Str> && requires {
  V(static_cast<const char*>(nullptr), size_t{});
};

class Str {
 public:
  static constexpr size_t npos = static_cast<size_t>(-1);

  constexpr Str() = default;
  constexpr Str(const char* data, size_t size) : data_(data), size_(size) {}
  // NOLINTBEGIN(google-explicit-constructor): literals and strings convert
  constexpr Str(const char* s) : data_(s), size_(__builtin_strlen(s)) {}
  // Any contiguous string with `data()` and `size()` (std::string and
  // std::string_view in the tests and the fuzz drivers).
  template <class S,
            class = decltype(static_cast<const char*>(static_cast<const S*>(nullptr)->data()))>
  constexpr Str(const S& s) : data_(s.data()), size_(s.size()) {}
  // NOLINTEND(google-explicit-constructor)

  template <ViewLike V>
  operator V() const {  // NOLINT(google-explicit-constructor)
    return V(data_, size_);
  }

  constexpr size_t size() const { return size_; }
  constexpr bool empty() const { return size_ == 0; }
  constexpr const char* data() const { return data_; }
  constexpr const char* begin() const { return data_; }
  constexpr const char* end() const { return data_ + size_; }
  constexpr char operator[](size_t i) const { return data_[i]; }
  constexpr char front() const { return data_[0]; }
  constexpr char back() const { return data_[size_ - 1]; }

  constexpr Str substr(size_t pos, size_t n = npos) const {
    if (pos > size_) pos = size_;
    if (n > size_ - pos) n = size_ - pos;
    return Str(data_ + pos, n);
  }
  constexpr void remove_prefix(size_t n) {
    if (n > size_) n = size_;
    data_ += n;
    size_ -= n;
  }
  size_t find(char c, size_t from = 0) const {
    if (from >= size_) return npos;
    const void* at = tokens::memchr(data_ + from, c, size_ - from);
    return at ? static_cast<size_t>(static_cast<const char*>(at) - data_) : npos;
  }
  size_t find(Str needle, size_t from = 0) const;  // in text.cpp
  bool starts_with(Str prefix) const {
    return prefix.size_ <= size_ &&
           (prefix.size_ == 0 || tokens::memcmp(data_, prefix.data_, prefix.size_) == 0);
  }
  bool starts_with(char c) const { return size_ != 0 && data_[0] == c; }
  bool ends_with(Str suffix) const {
    return suffix.size_ <= size_ &&
           (suffix.size_ == 0 ||
            tokens::memcmp(data_ + size_ - suffix.size_, suffix.data_, suffix.size_) == 0);
  }

  friend constexpr bool operator==(Str a, Str b) {
    if (a.size_ != b.size_) return false;
    if (a.size_ == 0) return true;
    if (!__builtin_is_constant_evaluated()) return tokens::memcmp(a.data_, b.data_, a.size_) == 0;
    for (size_t i = 0; i < a.size_; ++i) {
      if (a.data_[i] != b.data_[i]) return false;
    }
    return true;
  }

 private:
  const char* data_ = "";
  size_t size_ = 0;
};

}  // namespace morvel::tokens
