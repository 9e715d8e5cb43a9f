// Shared<T>: one heap value shared by counted references, for the parts of
// the core's trees that copies share (a group's contents, a path segment's
// arguments, a cursor's chain of invisible groups).
//
// The count is a plain integer, not an atomic one: every value lives inside
// one expansion, and an expansion runs on one thread. A reference is one
// pointer to a box that knows how to free itself, so copying and dropping a
// reference need T only where the value is made or read, and cost an
// increment or a decrement wherever they are written.
#pragma once

#include "tokens/alloc.h"
#include "tokens/libc.h"
#include "tokens/move.h"

namespace morvel::tokens {

struct SharedBox {
  size_t refs = 1;
  void (*destroy)(SharedBox*) = nullptr;
};

template <class T>
class Shared {
 public:
  Shared() = default;

  template <class... Args>
  static Shared make(Args&&... args) {
    Shared s;
    s.box_ = heap_new<Boxed>(tokens::forward<Args>(args)...);
    return s;
  }

  Shared(const Shared& other) noexcept : box_(other.box_) {
    if (box_) ++box_->refs;
  }
  Shared(Shared&& other) noexcept : box_(other.box_) { other.box_ = nullptr; }
  Shared& operator=(Shared other) noexcept {
    tokens::swap(box_, other.box_);
    return *this;
  }
  ~Shared() {
    if (box_ && --box_->refs == 0) box_->destroy(box_);
  }

  explicit operator bool() const { return box_ != nullptr; }
  friend bool operator==(const Shared& s, decltype(nullptr)) { return s.box_ == nullptr; }
  // True when this is the only reference to the value.
  bool unique() const { return box_ && box_->refs == 1; }

  T* get() const { return box_ ? &static_cast<Boxed*>(box_)->value : nullptr; }
  T& operator*() const { return static_cast<Boxed*>(box_)->value; }
  T* operator->() const { return &static_cast<Boxed*>(box_)->value; }

 private:
  struct Boxed : SharedBox {
    template <class... Args>
    explicit Boxed(Args&&... args) : value(tokens::forward<Args>(args)...) {
      destroy = [](SharedBox* box) { heap_delete(static_cast<Boxed*>(box)); };
    }
    T value;
  };

  SharedBox* box_ = nullptr;
};

}  // namespace morvel::tokens
