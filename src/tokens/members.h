// Special members defined out of line, for records with many members: their
// inline copies, moves and destructors would otherwise be compiled again in
// every file that uses the record. MORVEL_OUT_OF_LINE_MEMBERS(T) declares
// them inside the record; MORVEL_DEFINE_OUT_OF_LINE_MEMBERS(T) defaults them
// in one source file, in the record's namespace.
//
// MORVEL_OUT_OF_LINE_MOVES(T) and MORVEL_DEFINE_OUT_OF_LINE_MOVES(T) do the
// same for all but the copies, which are defaulted inline: for records that
// the macros never copy (only the tests do), so that no copy of them is
// compiled into the macro crate at all. A record that the core starts
// copying then costs its copy in each unit that copies it.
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

#define MORVEL_OUT_OF_LINE_MOVES(T) \
  T();                              \
  T(const T&) = default;            \
  T(T&&) noexcept;                  \
  T& operator=(const T&) = default; \
  T& operator=(T&&) noexcept;       \
  ~T()

#define MORVEL_DEFINE_OUT_OF_LINE_MOVES(T) \
  T::T() = default;                        \
  T::T(T&&) noexcept = default;            \
  T& T::operator=(T&&) noexcept = default; \
  T::~T() = default
