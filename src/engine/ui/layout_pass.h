// One pass over the canvases in drawing order: places every rect transform (window
// pixels), gathers the graphics the pointer can hit, and, when asked, builds the
// overlay batches (one per run of the same image and clip rectangle).
#pragma once

#include <memory>
#include <vector>

#include "engine/core/object.h"
#include "engine/math/rect.h"
#include "engine/render/overlay.h"

namespace engine {

class Canvas;
class Dropdown;
class GameObject;
class Graphic;
class RectTransform;
class Screen;

struct HitTarget {
  Handle<Graphic> graphic;
  Rect rect;   // window pixels
  Rect clip;   // window pixels; the whole window when not clipped
};

class LayoutPass {
 public:
  // Over the whole of `screen`; `popup` is drawn last, above every canvas.
  void run(const Screen& screen, const std::vector<Canvas*>& canvases, Dropdown* popup,
           std::vector<OverlayBatch>* batches);
  // Back to front.
  const std::vector<HitTarget>& hits() const { return hits_; }
  std::size_t graphics_drawn() const { return graphics_; }

 private:
  struct Inherited {
    float alpha = 1;
    bool interactable = true;
    bool blocks = true;
    Rect clip;
  };
  // A run of vertices that share a clip rectangle.
  struct Span {
    std::size_t begin, end;
    bool clipped;
    Rect clip;
    std::shared_ptr<const OverlayImage> picture;  // null: the glyph and shape atlas
  };
  void visit(GameObject& object, RectTransform& rt, Vec2 origin, Vec2 scale, Vec2 size, const Inherited& parent);
  // Where the next triangles go: the frame's vertex list, under `clip`, sampling
  // `picture` (or the atlas).
  std::vector<OverlayVertex>& target(Rect clip, std::shared_ptr<const OverlayImage> picture = nullptr);
  void close_span();
  void make_batches();

  std::vector<HitTarget> hits_;
  std::vector<OverlayBatch>* batches_ = nullptr;
  // Kept from frame to frame so that building a frame allocates only the batches.
  std::vector<OverlayVertex> vertices_;
  std::vector<Span> spans_;
  bool span_open_ = false;
  Span open_{};
  Rect window_;
  std::size_t graphics_ = 0;
};

}  // namespace engine
