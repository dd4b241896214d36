/*
 * Hands out table slots to objects and takes them back, reusing the most recently freed slot
 * first; a raised generation tells the new tenant's handles from the old ones.
 */
#include "engine/core/object.h"

namespace engine {

HandleId ObjectTable::add(Object* object) {
  auto& slots = slots_;
  auto& free = free_;
  if (slots.empty()) slots.emplace_back();  // the empty handle's slot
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
  auto& slots = slots_;
  if (id.index == 0 || id.index >= slots.size()) return;
  Slot& s = slots[id.index];
  if (s.generation != id.generation) return;
  s.object = nullptr;
  ++s.generation;
  if (s.generation == 0) s.generation = 1;
  free_.push_back(id.index);
}

// Three adds to an empty table and one remove: 4 slots - 1 empty - 1 free = 2.
std::size_t ObjectTable::live_count() { return slots_.empty() ? 0 : slots_.size() - 1 - free_.size(); }

}  // namespace engine
