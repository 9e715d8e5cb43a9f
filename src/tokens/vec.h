// Vec<T>: the core's growable array.
//
// Most of the core's records are arrays (of trees, attributes, segments,
// patterns), and an array's code is compiled again for every element type.
// This one holds only what the core uses: pointers for iterators, no
// allocator, growth by doubling, and elements moved, never copied, when the
// buffer grows (every element type here moves without throwing). Appending
// from the array itself is safe: new elements are made before old ones move.
// The buffer comes from the C allocator (tokens/alloc.h, which lists all the
// core takes from the standard library).
#pragma once

#include <initializer_list>

#include "tokens/alloc.h"
#include "tokens/libc.h"
#include "tokens/move.h"

namespace morvel::tokens {

template <class T>
class Vec {
 public:
  using value_type = T;

  Vec() = default;
  Vec(std::initializer_list<T> init) { append(init.begin(), init.end()); }
  explicit Vec(size_t n) { resize(n); }
  Vec(size_t n, const T& value) { resize(n, value); }
  Vec(const Vec& other) { append(other.begin(), other.end()); }
  Vec(Vec&& other) noexcept : data_(other.data_), size_(other.size_), capacity_(other.capacity_) {
    other.data_ = nullptr;
    other.size_ = other.capacity_ = 0;
  }
  Vec& operator=(const Vec& other) {
    if (this != &other) {
      clear();
      append(other.begin(), other.end());
    }
    return *this;
  }
  Vec& operator=(Vec&& other) noexcept {
    Vec old(tokens::move(*this));
    data_ = other.data_;
    size_ = other.size_;
    capacity_ = other.capacity_;
    other.data_ = nullptr;
    other.size_ = other.capacity_ = 0;
    return *this;
  }
  ~Vec() {
    clear();
    heap_free(data_);
  }

  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  T* data() { return data_; }
  const T* data() const { return data_; }
  T* begin() { return data_; }
  T* end() { return data_ + size_; }
  const T* begin() const { return data_; }
  const T* end() const { return data_ + size_; }
  T& operator[](size_t i) { return data_[i]; }
  const T& operator[](size_t i) const { return data_[i]; }
  T& front() { return data_[0]; }
  const T& front() const { return data_[0]; }
  T& back() { return data_[size_ - 1]; }
  const T& back() const { return data_[size_ - 1]; }

  void push_back(const T& value) { emplace_back(value); }
  void push_back(T&& value) { emplace_back(tokens::move(value)); }
  template <class... Args>
  T& emplace_back(Args&&... args) {
    if (size_ == capacity_) return grow_with(tokens::forward<Args>(args)...);
    new (data_ + size_, Place{}) T(tokens::forward<Args>(args)...);
    return data_[size_++];
  }
  void pop_back() { data_[--size_].~T(); }

  // Appends copies of [first, last), converted to T.
  template <class U>
  void append(const U* first, const U* last) {
    size_t n = static_cast<size_t>(last - first);
    if (size_ + n > capacity_) return grow_with_copies(first, n);
    // In place of <type_traits>: see tokens/move.h.
    if constexpr (is_same<T, U> && __is_trivially_copyable(T)) {
      if (n > 0) tokens::memcpy(data_ + size_, first, n * sizeof(T));
      size_ += n;
    } else {
      for (; first != last; ++first, ++size_) new (data_ + size_, Place{}) T(*first);
    }
  }

  void reserve(size_t n) {
    if (n > capacity_) adopt(allocate(n), n);
  }
  void resize(size_t n) {
    reserve(n);
    for (; size_ < n; ++size_) new (data_ + size_, Place{}) T();
    while (size_ > n) pop_back();
  }
  void resize(size_t n, const T& value) {
    reserve(n);
    for (; size_ < n; ++size_) new (data_ + size_, Place{}) T(value);
    while (size_ > n) pop_back();
  }
  void assign(size_t n, const T& value) {
    clear();
    resize(n, value);
  }
  void clear() {
    // A trivially copyable type also has a trivial destructor.
    if constexpr (!__is_trivially_copyable(T)) {
      for (T *p = data_, *e = data_ + size_; p != e; ++p) p->~T();
    }
    size_ = 0;
  }

  friend bool operator==(const Vec& a, const Vec& b) {
    if (a.size_ != b.size_) return false;
    for (size_t i = 0; i < a.size_; ++i) {
      if (!(a.data_[i] == b.data_[i])) return false;
    }
    return true;
  }

 private:
  // Frees a fresh buffer, and what was made in it past the old elements,
  // when making a new element throws (the core has no exceptions; the
  // tests' element types may throw).
  struct Guard {
    T* buffer;
    size_t made = 0;
    size_t from = 0;
    ~Guard() {
      if (!buffer) return;
      for (size_t i = 0; i < made; ++i) buffer[from + i].~T();
      heap_free(buffer);
    }
  };

  static T* allocate(size_t n) { return heap_alloc_array<T>(n); }

  // The capacity to grow to for room for `needed` elements: doubling, at
  // least 4.
  size_t grown(size_t needed) const {
    size_t capacity = capacity_ == 0 ? 4 : capacity_ * 2;
    return capacity > needed ? capacity : needed;
  }

  // Growth is kept out of the callers' code: it is the rare path.
  template <class... Args>
  [[gnu::noinline]] T& grow_with(Args&&... args) {
    size_t capacity = grown(size_ + 1);
    T* fresh = allocate(capacity);
    Guard guard{fresh};
    new (fresh + size_, Place{}) T(tokens::forward<Args>(args)...);
    guard.buffer = nullptr;
    adopt(fresh, capacity);
    return data_[size_++];
  }

  template <class U>
  [[gnu::noinline]] void grow_with_copies(const U* first, size_t n) {
    size_t capacity = grown(size_ + n);
    T* fresh = allocate(capacity);
    Guard guard{fresh, 0, size_};
    for (; guard.made < n; ++guard.made)
      new (fresh + size_ + guard.made, Place{}) T(first[guard.made]);
    guard.buffer = nullptr;
    adopt(fresh, capacity);
    size_ += n;
  }

  // Moves the elements into `fresh`, which has room for `capacity`, and
  // frees the old buffer.
  void adopt(T* fresh, size_t capacity) {
    if constexpr (__is_trivially_copyable(T)) {
      if (size_ > 0) tokens::memcpy(fresh, data_, size_ * sizeof(T));
    } else {
      for (size_t i = 0; i < size_; ++i) {
        new (fresh + i, Place{}) T(tokens::move(data_[i]));
        data_[i].~T();
      }
    }
    heap_free(data_);
    data_ = fresh;
    capacity_ = capacity;
  }

  T* data_ = nullptr;
  size_t size_ = 0;
  size_t capacity_ = 0;
};

}  // namespace morvel::tokens

// The members of Vec<T> that units call rather than inline (growth, moving
// to a new buffer, teardown). For an element type that many units use, its
// header declares them with `how` = `extern template` and one source
// defines them with `how` = `template`, so that they are compiled once (the
// units may still inline them). With the same for Opt and Result, this took
// about 0.7 G of the 13.3 G compiler instructions of the 15 units with g++.
#define MORVEL_VEC_CALLED_MEMBERS(how, T) \
  how T* heap_alloc_array<T>(size_t);     \
  how T& Vec<T>::emplace_back(T&&);       \
  how T& Vec<T>::grow_with(T&&);          \
  how void Vec<T>::adopt(T*, size_t);     \
  how Vec<T>::Guard::~Guard();            \
  how void Vec<T>::reserve(size_t);       \
  how void Vec<T>::clear();               \
  how Vec<T>::~Vec()
