// Rectangle layout of a widget inside its parent's rectangle: anchors (fractions of the
// parent's rectangle), a pivot (the widget's own reference point), an anchored position
// (the pivot's offset from the anchors' reference point) and a size delta (the size
// beyond what the anchors span). Drives the object's local position as an interface
// editor would: local position = parent rectangle's anchor point + anchored position,
// measured from the parent's pivot; writing the local position moves the anchored
// position to match. Units are canvas units; the canvas maps them to window pixels.
// A rect transform whose fields are never set keeps the local position its object had.
#pragma once

#include <vector>

#include "engine/core/component.h"
#include "engine/core/registry.h"
#include "engine/math/rect.h"
#include "engine/math/vec.h"
#include "engine/ui/ui_kind.h"

namespace engine {

class Canvas;

// Where an element is on the screen: window pixels of its pivot and the pixel size of
// one of its local units on each axis.
struct ScreenFrame {
  Vec2 origin;
  Vec2 scale{1, 1};
};

// An interface component of an object, as the layout pass sees it.
struct UiPart {
  Component* component;
  UiKind kind;
};

class RectTransform final : public Component {
 public:
  enum class Axis { Horizontal, Vertical };
  enum class Edge { Left, Right, Top, Bottom };

  Vec2 anchor_min() const { return anchor_min_; }
  Vec2 anchor_max() const { return anchor_max_; }
  Vec2 pivot() const { return pivot_; }
  Vec2 anchored_position() const;
  Vec2 size_delta() const { return size_delta_; }
  void set_anchor_min(Vec2 v);
  void set_anchor_max(Vec2 v);
  void set_anchors(Vec2 min, Vec2 max);
  void set_pivot(Vec2 v);
  void set_anchored_position(Vec2 v);
  void set_size_delta(Vec2 v);
  // Offsets of the lower-left and upper-right corners from their anchors.
  Vec2 offset_min() const;
  Vec2 offset_max() const;
  void set_offset_min(Vec2 v);
  void set_offset_max(Vec2 v);
  // Sets the size along one axis, keeping the anchors.
  void set_size_with_current_anchors(Axis axis, float size);
  // Anchors to one edge of the parent at an inset with a size (the pivot stays).
  void set_inset_and_size_from_parent_edge(Edge edge, float inset, float size);
  // Fills the parent: anchors at its corners, no offsets.
  void stretch_to_parent();

  // The rectangle in its own local units, relative to the pivot (x, y is the lower-left
  // corner). Always current: computed from the parents on demand.
  Rect rect() const;
  Vec2 size() const;
  // The rectangle in window pixels (origin at the bottom-left), computed on demand.
  Rect screen_rect() const;
  ScreenFrame screen_frame() const;
  // Window pixels of a point given in this element's local units, and back.
  Vec2 local_to_screen(Vec2 local) const;
  Vec2 screen_to_local(Vec2 screen) const;

  // The canvas this element is on (itself for a canvas); null when it is on none.
  Canvas* canvas() const;
  RectTransform* parent_rect() const;
  static RectTransform* of(const GameObject& object);
  // The object's rect transform, added when it has none.
  static RectTransform& ensure(GameObject& object);

  // ---- for the layout pass ----------------------------------------------------------
  // Brings the transform's local position in line (adopting a local position that code
  // wrote directly) and returns the local offset of the pivot in the parent's frame.
  Vec2 sync_local_position(Vec2 parent_size, Vec2 parent_pivot);
  // A canvas sizes its own rectangle from the window.
  void drive_from_canvas(Vec2 size, Vec2 screen_center, float scale);
  // What the last layout pass computed (raycasts and drawing use it).
  Rect laid_out_screen_rect() const { return laid_out_rect_; }
  void set_laid_out(Rect screen, ScreenFrame frame) { laid_out_rect_ = screen; laid_out_frame_ = frame; }
  ScreenFrame laid_out_frame() const { return laid_out_frame_; }
  // The object's interface components in order (kept until its components change).
  const std::vector<UiPart>& ui_parts() const;

  void on_create() override;

  static void describe(ClassBuilder<RectTransform>& c);

 private:
  Vec2 parent_size() const;
  Vec2 parent_pivot() const;
  Vec2 anchor_reference(Vec2 parent_size, Vec2 parent_pivot) const;
  // Adopts a local position written by someone else.
  void pull() const;
  void push();

  Vec2 anchor_min_{0.5f, 0.5f}, anchor_max_{0.5f, 0.5f}, pivot_{0.5f, 0.5f};
  mutable Vec2 anchored_position_;
  Vec2 size_delta_{100, 100};
  mutable bool pushed_ = false;
  mutable Vec2 last_pushed_local_;
  bool canvas_driven_ = false;
  Rect laid_out_rect_;
  ScreenFrame laid_out_frame_;
  mutable std::vector<HandleId> part_ids_;  // every component of the object when the parts were listed
  mutable std::vector<UiPart> parts_;
};

}  // namespace engine
