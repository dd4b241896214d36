/*
 * Gives objects handles made of a slot index and a generation, reusing freed slots while old
 * handles to them stop matching.
 */
#include "engine/core/object.h"

namespace engine {

std::vector<ObjectTable::Slot>& ObjectTable::table() {
  static std::vector<Slot> slots(1);  // slot 0 is the empty handle
  return slots;
}

std::vector<std::uint32_t>& ObjectTable::free_list() {
  static std::vector<std::uint32_t> free;
  return free;
}

HandleId ObjectTable::add(Object* object) {
  auto& slots = table();
  auto& free = free_list();
  std::uint32_t index;
  if (!free.empty()) {
    index = free.back();
    free.pop_back();
  } else {
    index = std::uint32_t(slots.size());
    slots.emplace_back();
  }
  slots[index].object = object;
  return {index, slots[index].generation};
}

void ObjectTable::remove(HandleId id) {
  auto& slots = table();
  if (id.index == 0 || id.index >= slots.size()) return;
  Slot& s = slots[id.index];
  // A stale handle must not free a slot that now belongs to another object.
  if (s.generation != id.generation) return;
  s.object = nullptr;
  ++s.generation;
  // Generation 0 is skipped when the counter wraps.
  if (s.generation == 0) s.generation = 1;
  free_list().push_back(id.index);
}

// Leaves out slot 0: ten slots with two free mean seven live objects.
std::size_t ObjectTable::live_count() { return table().size() - 1 - free_list().size(); }

}  // namespace engine
