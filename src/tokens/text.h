// Text: the core's owned string (an identifier's name, a literal's source
// form or value, a message).
//
// Up to 16 bytes sit inside the value, longer texts on the heap. Whether the
// bytes are inline is read from the capacity, not from a pointer into the
// value itself, so a Text moves as its bytes do. Everything but the accessors
// is compiled once, in text.cpp: std::string's members are instantiated and
// optimized again in every unit that uses them, and the core uses strings in
// every file. Texts are not NUL-terminated.
#pragma once

#include "tokens/libc.h"
#include "tokens/str.h"

namespace morvel::tokens {

class Text {
 public:
  Text() noexcept : small_{} {}
  // NOLINTBEGIN(google-explicit-constructor): text converts, as to std::string
  Text(Str s);
  Text(const char* s);
  // NOLINTEND(google-explicit-constructor)
  Text(size_t n, char c);
  Text(const Text& other) : Text(other.view()) {}
  Text(Text&& other) noexcept : size_(other.size_), capacity_(other.capacity_) {
    tokens::memcpy(&small_, &other.small_, sizeof small_);
    other.size_ = other.capacity_ = 0;
  }
  Text& operator=(const Text& other);
  Text& operator=(Text&& other) noexcept;
  ~Text() {
    if (capacity_ != 0) release();
  }

  // The decimal digits of `value`.
  static Text decimal(uint64_t value);

  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  const char* data() const { return capacity_ == 0 ? small_.bytes : heap_.bytes; }
  char* data() { return capacity_ == 0 ? small_.bytes : heap_.bytes; }
  Str view() const { return {data(), size_}; }
  // Converts to Str through Str's constructor from any string, and to
  // std::string_view as Str does.
  template <ViewLike V>
  operator V() const {  // NOLINT(google-explicit-constructor)
    return V(data(), size_);
  }
  const char* begin() const { return data(); }
  const char* end() const { return data() + size_; }

  char operator[](size_t i) const { return data()[i]; }
  char& operator[](size_t i) { return data()[i]; }
  char front() const { return data()[0]; }
  char back() const { return data()[size_ - 1]; }

  void push_back(char c) {
    if (size_ == room()) grow(size_ + 1);
    data()[size_++] = c;
  }
  void pop_back() { --size_; }
  // Appends the UTF-8 form of code point `cp`.
  void push_utf8(uint32_t cp);
  Text& append(Str s);
  Text& operator+=(Str s) { return append(s); }
  Text& operator+=(char c) {
    push_back(c);
    return *this;
  }
  void reserve(size_t n) {
    if (n > room()) grow(n);
  }
  void clear() { size_ = 0; }

  friend bool operator==(const Text& a, Str b);
  friend bool operator==(const Text& a, const Text& b) { return a.view() == b.view(); }
  friend bool operator==(const Text& a, const char* b);

 private:
  static constexpr size_t inline_room = 16;
  size_t room() const { return capacity_ == 0 ? inline_room : capacity_; }
  // Makes room for at least `n` bytes, keeping the text and writing `tail`
  // after it (for the caller to count), which may lie in the text itself.
  void grow(size_t n, Str tail = {});
  void release() noexcept;

  struct Small {
    char bytes[inline_room];
  };
  struct Heap {
    char* bytes;
  };
  union {
    Small small_;
    Heap heap_;
  };
  size_t size_ = 0;
  size_t capacity_ = 0;  // 0 while the bytes are inline
};

// Concatenation, for messages. Out of line, like the rest of Text.
Text operator+(Str a, const Text& b);
Text operator+(const Text& a, Str b);
Text operator+(const Text& a, const Text& b);
Text operator+(const Text& a, const char* b);
Text operator+(const char* a, const Text& b);
Text operator+(Text&& a, Str b);
Text operator+(Text&& a, const Text& b);
Text operator+(Text&& a, const char* b);

}  // namespace morvel::tokens
