/*
 * Keeps one overlay queue per engine and counts the triangles waiting in it, three vertices to
 * each.
 */
#include "engine/render/overlay.h"

#include "engine/core/engine.h"

namespace engine {

std::size_t OverlayQueue::triangle_count() const {
  std::size_t n = 0;
  for (const auto& b : batches_) n += b.triangles.size() / 3;
  return n;
}

OverlayQueue& overlay_queue(Engine& engine) { return engine.local<OverlayQueue>(); }

}  // namespace engine
