// A value that the server replicates to every client: assigning it raises its dirty
// bit only when the value changes, so a write of the same value sends nothing. A class
// lists its replicated values in describe() with ClassBuilder::replicated(), which
// fixes their order on the wire and their bits in the dirty mask (the first is 0x01).
#pragma once

#include <utility>

namespace engine::net {

template <class T>
class Replicated {
 public:
  using value_type = T;

  Replicated() = default;
  Replicated(T initial) : value_(std::move(initial)) {}
  Replicated(const Replicated&) = default;
  Replicated& operator=(const Replicated& other) {
    set(other.value_);
    return *this;
  }

  const T& get() const { return value_; }
  operator const T&() const { return value_; }
  // Assigns; true (and the dirty bit raised) only when the value changed.
  bool set(const T& value) {
    if (value_ == value) return false;
    value_ = value;
    dirty_ = true;
    return true;
  }
  Replicated& operator=(const T& value) {
    set(value);
    return *this;
  }

  bool dirty() const { return dirty_; }
  void clear_dirty() { dirty_ = false; }
  // Sends the current value with the next update even though it did not change.
  void mark_dirty() { dirty_ = true; }

 private:
  T value_{};
  bool dirty_ = false;
};

}  // namespace engine::net
