// The core's heap: the C library's malloc and free.
//
// The core is freestanding C++20 and links no C++ runtime library: no
// exceptions, no RTTI, no operator new or delete, no global objects that need
// constructing or destroying, no guarded statics, no thread-local state. What
// it takes from the C library and the compiler is in tokens/libc.h (sizes,
// fixed-width integers, the memory and string functions, malloc, free,
// abort, a placement new of its own); the only standard header it includes
// is <initializer_list>. tests/stand-in-libc/ declares exactly what the
// core uses, and the compile-only checks build every source against it alone.
// The core's own containers and helpers (Vec, Opt, Str, Text, Shared,
// move/forward, Result) stand in for the rest of the standard library, so
// that the core needs nothing but a C allocator.
#pragma once

#include "tokens/libc.h"
#include "tokens/move.h"

namespace morvel::tokens {

// No object may be larger than the difference of two pointers can count.
inline constexpr size_t heap_most = static_cast<size_t>(-1) / 2;

// A failed allocation ends the process, as Rust's own allocator does: no
// caller could recover, and the compiler would abort the same way.
inline void* heap_alloc(size_t bytes) {
  if (bytes > heap_most) tokens::abort();
  void* p = tokens::malloc(bytes == 0 ? 1 : bytes);
  if (p == nullptr) tokens::abort();
  return p;
}

// Room for `n` values of T (uninitialized).
template <class T>
T* heap_alloc_array(size_t n) {
  if (n > heap_most / sizeof(T)) tokens::abort();
  return static_cast<T*>(heap_alloc(n * sizeof(T)));
}

inline void heap_free(void* p) noexcept { tokens::free(p); }

// One value of T made on the heap, and its end.
template <class T, class... Args>
T* heap_new(Args&&... args) {
  return new (heap_alloc(sizeof(T)), Place{}) T(tokens::forward<Args>(args)...);
}

template <class T>
void heap_delete(T* p) noexcept {
  if (p == nullptr) return;
  p->~T();
  heap_free(p);
}

}  // namespace morvel::tokens
