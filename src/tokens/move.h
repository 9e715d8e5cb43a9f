// move, forward, swap and declval for the core, without <utility>.
//
// <utility> brings <type_traits>, <compare> and the whole of pair and tuple's
// machinery into every unit that includes it; that was about 6% of each
// unit's compile (counted in the compiler's instructions), and every build
// of a crate that uses the macros compiles the core once. The core needs
// these four, each a cast or a few moves, and a few type tests that the
// compiler answers itself (`__is_trivially_copyable`, `__is_same`, as GCC
// and clang both provide them).
#pragma once

namespace morvel::tokens {

template <class T>
struct Unref {
  using type = T;
};
template <class T>
struct Unref<T&> {
  using type = T;
};
template <class T>
struct Unref<T&&> {
  using type = T;
};

template <class T>
[[nodiscard, gnu::always_inline]] constexpr typename Unref<T>::type&& move(T&& value) noexcept {
  return static_cast<typename Unref<T>::type&&>(value);
}

template <class T>
[[nodiscard, gnu::always_inline]] constexpr T&& forward(typename Unref<T>::type& value) noexcept {
  return static_cast<T&&>(value);
}

template <class T>
[[nodiscard, gnu::always_inline]] constexpr T&& forward(typename Unref<T>::type&& value) noexcept {
  return static_cast<T&&>(value);
}

template <class T>
constexpr void swap(T& a, T& b) noexcept {
  T t(tokens::move(a));
  a = tokens::move(b);
  b = tokens::move(t);
}

// Only for unevaluated operands (`decltype`), as std::declval.
template <class T>
T&& declval() noexcept;

}  // namespace morvel::tokens
