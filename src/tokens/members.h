// Special members defined out of line, for records with many members: their
// inline copies, moves and destructors would otherwise be compiled again in
// every file that uses the record. MORVEL_OUT_OF_LINE_MEMBERS(T) declares
// them inside the record; MORVEL_DEFINE_OUT_OF_LINE_MEMBERS(T) defaults them
// in one source file, in the record's namespace.
#pragma once

#define MORVEL_OUT_OF_LINE_MEMBERS(T) \
  T();                                \
  T(const T&);                        \
  T(T&&) noexcept;                    \
  T& operator=(const T&);             \
  T& operator=(T&&) noexcept;         \
  ~T()

#define MORVEL_DEFINE_OUT_OF_LINE_MEMBERS(T) \
  T::T() = default;                          \
  T::T(const T&) = default;                  \
  T::T(T&&) noexcept = default;              \
  T& T::operator=(const T&) = default;       \
  T& T::operator=(T&&) noexcept = default;   \
  T::~T() = default
