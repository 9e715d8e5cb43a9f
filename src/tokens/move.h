// move, forward, swap and declval for the core, without <utility>.
//
// <utility> brings <type_traits>, <compare> and the whole of pair and tuple's
// machinery into every unit that includes it; that was about 6% of each
// unit's compile (counted in the compiler's instructions), and every build
// of a crate that uses the macros compiles the core once. The core needs
// these four, each a cast or a few moves, `is_same`, and one type test that
// the compiler answers itself (`__is_trivially_copyable`, which GCC, clang
// and MSVC all provide; `__is_same` is not MSVC's, so `is_same` is ours).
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

template <class T, class U>
inline constexpr bool is_same = false;
template <class T>
inline constexpr bool is_same<T, T> = true;

// Only for unevaluated operands (`decltype`), as std::declval.
template <class T>
T&& declval() noexcept;

}  // namespace morvel::tokens
