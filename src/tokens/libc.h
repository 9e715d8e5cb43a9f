// What the core takes from the C library and the compiler: sizes and
// fixed-width integers, the memory and string functions memcpy, memmove,
// memcmp, memset, memchr, strchr, the C allocator's malloc and free,
// abort, and a placement new of the core's own. Every core file includes
// this header instead of the standard ones.
//
// GCC and clang (clang-cl too) have all of it built in: the integer types
// are their predefined type macros, the same types the C library names, and
// the functions are their builtins, which compile to the same calls. The
// standard headers cost more to parse than most of a small unit: <cstddef>,
// <cstdint>, <cstring>, <cstdlib> and <new> together are 60 M instructions
// of g++'s work per unit, 55 M of clang's. Any other compiler (MSVC)
// includes them; tests/stand-in-libc/ declares exactly what that branch
// uses.
#pragma once

#if defined(__GNUC__) || defined(__clang__)

typedef __SIZE_TYPE__ size_t;
typedef __PTRDIFF_TYPE__ ptrdiff_t;
typedef __INT32_TYPE__ int32_t;
typedef __INT64_TYPE__ int64_t;
typedef __INTPTR_TYPE__ intptr_t;
typedef __UINT8_TYPE__ uint8_t;
typedef __UINT32_TYPE__ uint32_t;
typedef __UINT64_TYPE__ uint64_t;
typedef __UINTPTR_TYPE__ uintptr_t;

namespace morvel::tokens {

#define MORVEL_LIBC [[gnu::always_inline]] inline
MORVEL_LIBC void* memcpy(void* to, const void* from, size_t n) {
  return __builtin_memcpy(to, from, n);
}
MORVEL_LIBC void* memmove(void* to, const void* from, size_t n) {
  return __builtin_memmove(to, from, n);
}
MORVEL_LIBC int memcmp(const void* a, const void* b, size_t n) { return __builtin_memcmp(a, b, n); }
MORVEL_LIBC void* memset(void* to, int c, size_t n) { return __builtin_memset(to, c, n); }
MORVEL_LIBC const void* memchr(const void* s, int c, size_t n) { return __builtin_memchr(s, c, n); }
MORVEL_LIBC const char* strchr(const char* s, int c) { return __builtin_strchr(s, c); }
MORVEL_LIBC void* malloc(size_t n) { return __builtin_malloc(n); }
MORVEL_LIBC void free(void* p) { __builtin_free(p); }
[[noreturn]] MORVEL_LIBC void abort() { __builtin_abort(); }
#undef MORVEL_LIBC

}  // namespace morvel::tokens

#else

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace morvel::tokens {
using std::abort;
using std::free;
using std::malloc;
using std::memchr;
using std::memcmp;
using std::memcpy;
using std::memmove;
using std::memset;
using std::strchr;
}  // namespace morvel::tokens

#endif

namespace morvel::tokens {
// The tag of the core's placement new, which can never clash with <new>'s
// in a file that includes both.
struct Place {};
}  // namespace morvel::tokens

// Makes a value in storage the caller owns: `new (at, Place{}) T(...)`. Not
// noexcept, so that no check for a null result comes with every use.
inline void* operator new(size_t, void* at, morvel::tokens::Place) { return at; }
inline void operator delete(void*, void*, morvel::tokens::Place) noexcept {}
