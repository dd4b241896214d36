// Two-dimensional drawing on top of the 3D frame, in window pixels with the origin at the
// bottom-left. The interface (widgets, immediate-mode labels) queues batches of triangles
// each frame; the renderer draws them after the scene, in queue order; the null device
// drops them. Images are CPU-side pixels (engine/math/pixel_image.h) that the renderer
// uploads when their revision changes, so the interface never touches the graphics API.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/math/color.h"
#include "engine/math/pixel_image.h"
#include "engine/math/rect.h"
#include "engine/math/vec.h"

namespace engine {

class Engine;

struct OverlayVertex {
  Vec2 position;  // pixels
  Vec2 uv;        // 0..1 in the batch's image; ignored without an image
  Color color;
};

// The overlay draws pixel images (widgets' pictures, font atlases).
using OverlayImage = PixelImage;

struct OverlayBatch {
  std::vector<OverlayVertex> triangles;  // three vertices per triangle
  std::shared_ptr<const OverlayImage> image;  // null: vertex colours only
  bool clip = false;
  Rect clip_rect;  // pixels, when `clip`
};

// The batches queued for this frame. Cleared by the renderer after drawing.
class OverlayQueue {
 public:
  void add(OverlayBatch batch) { batches_.push_back(std::move(batch)); }
  const std::vector<OverlayBatch>& batches() const { return batches_; }
  void clear() { batches_.clear(); }
  std::size_t triangle_count() const;

 private:
  std::vector<OverlayBatch> batches_;
};

// The engine's queue for its next drawn frame.
OverlayQueue& overlay_queue(Engine& engine);

}  // namespace engine
