// Identity of everything a weak handle can point at (scene objects and components).
// A handle is an index into its thread's table plus a generation: once the target is
// destroyed the slot's generation moves on and every old handle reads as empty.
#pragma once

#include <cstdint>
#include <type_traits>
#include <vector>

namespace engine {

struct HandleId {
  std::uint32_t index = 0;  // 0 is the empty handle
  std::uint32_t generation = 0;
  constexpr bool operator==(const HandleId&) const = default;
};

class Object;

// The table behind the handles of one thread. Engines that take turns on a thread share
// it; an engine running on another thread has its own, so two engines on two threads
// never touch one table. An object and its handles belong to the thread that made it.
class ObjectTable {
 public:
  static HandleId add(Object* object);
  static void remove(HandleId id);
  static Object* get(HandleId id) {
    auto& slots = slots_;
    if (id.index == 0 || id.index >= slots.size()) return nullptr;
    const Slot& s = slots[id.index];
    return s.generation == id.generation ? s.object : nullptr;
  }
  static std::size_t live_count();

 private:
  struct Slot {
    Object* object = nullptr;
    std::uint32_t generation = 1;
  };
  // Slot 0 is the empty handle (made with the first object). Constant-initialised, so that
  // reading it costs no initialisation check.
  static inline thread_local std::vector<Slot> slots_;
  static inline thread_local std::vector<std::uint32_t> free_;
};

class Object {
 public:
  Object() : id_(ObjectTable::add(this)) {}
  // A copy is a new object with an identity of its own.
  Object(const Object&) : id_(ObjectTable::add(this)) {}
  Object& operator=(const Object&) { return *this; }
  virtual ~Object() { ObjectTable::remove(id_); }

  HandleId handle_id() const { return id_; }

 private:
  HandleId id_;
};

// A weak reference: reads as empty once its target is destroyed.
template <class T>
class Handle {
 public:
  Handle() = default;
  Handle(std::nullptr_t) {}
  Handle(const T* target) : id_(target ? target->handle_id() : HandleId{}) {}
  template <class U, class = std::enable_if_t<std::is_base_of_v<T, U>>>
  Handle(const Handle<U>& other) : id_(other.id()) {}

  static Handle from_id(HandleId id) {
    Handle h;
    h.id_ = id;
    return h;
  }

  T* get() const { return static_cast<T*>(ObjectTable::get(id_)); }
  T* operator->() const { return get(); }
  T& operator*() const { return *get(); }
  explicit operator bool() const { return get() != nullptr; }
  bool alive() const { return get() != nullptr; }
  HandleId id() const { return id_; }
  void reset() { id_ = {}; }

  bool operator==(const Handle& o) const { return id_ == o.id_; }
  bool operator==(const T* p) const { return get() == p; }
  bool operator==(std::nullptr_t) const { return get() == nullptr; }

 private:
  HandleId id_;
};

}  // namespace engine
