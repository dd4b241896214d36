// A scroll view: a content rectangle moved inside a viewport by dragging, the wheel or
// its scrollbars; horizontal and vertical, with clamped, elastic or free movement and
// inertia (on real time). Its normalised position runs 0..1 (left to right, bottom to
// top) and "on value changed" gets it whenever the content moves.
#pragma once

#include "engine/core/component.h"
#include "engine/core/registry.h"
#include "engine/math/rect.h"
#include "engine/ui/pointer.h"
#include "engine/ui/ui_event.h"

namespace engine {

class RectTransform;
class Scrollbar;

class ScrollRect final : public Component, public PointerHandler {
 public:
  enum class MovementType { Unrestricted, Elastic, Clamped };

  Handle<RectTransform> content;
  Handle<RectTransform> viewport;  // its own rectangle when empty
  bool horizontal = true;
  bool vertical = true;
  MovementType movement_type = MovementType::Elastic;
  float elasticity = 0.1f;
  bool inertia = true;
  float deceleration_rate = 0.135f;
  float scroll_sensitivity = 30;  // canvas units per wheel step
  UiEvent<Vec2> on_value_changed;

  Handle<Scrollbar> horizontal_scrollbar() const { return horizontal_bar_; }
  Handle<Scrollbar> vertical_scrollbar() const { return vertical_bar_; }
  void set_horizontal_scrollbar(Handle<Scrollbar> bar);
  void set_vertical_scrollbar(Handle<Scrollbar> bar);

  Vec2 normalized_position() const;
  void set_normalized_position(Vec2 p);
  float horizontal_normalized_position() const { return normalized_position().x; }
  float vertical_normalized_position() const { return normalized_position().y; }
  void set_horizontal_normalized_position(float v) { set_axis(0, v); }
  void set_vertical_normalized_position(float v) { set_axis(1, v); }
  Vec2 velocity() const { return velocity_; }
  void stop_movement() { velocity_ = {}; }
  bool dragging() const { return dragging_; }

  std::uint32_t pointer_events() const override { return kPointerDrag | kPointerScroll; }
  void on_begin_drag(const PointerEvent& e) override;
  void on_drag(const PointerEvent& e) override;
  void on_end_drag(const PointerEvent& e) override;
  void on_scroll(const PointerEvent& e) override;

  void on_create() override;
  void on_enable() override;
  void on_disable() override;
  void on_late_frame() override;

  static void describe(ClassBuilder<ScrollRect>& c);

 private:
  struct Bounds {
    Vec2 min, max;
    Vec2 size() const { return max - min; }
    Vec2 center() const { return (min + max) * 0.5f; }
    bool operator==(const Bounds&) const = default;
  };
  RectTransform* view() const;
  Bounds view_bounds() const;
  // The content's rectangle in the viewport's units, at least as large as the view.
  Bounds content_bounds() const;
  Vec2 calculate_offset(Vec2 delta) const;
  void set_content_position(Vec2 p);
  void set_axis(int axis, float value);
  void update_scrollbars(Vec2 offset);
  void listen(Scrollbar* bar, int axis);
  void unlisten();
  std::vector<PersistentCall> calls() const { return on_value_changed.calls; }
  void set_calls(std::vector<PersistentCall> c) { on_value_changed.calls = std::move(c); }

  Handle<Scrollbar> horizontal_bar_, vertical_bar_;
  int horizontal_listener_ = 0, vertical_listener_ = 0;
  Handle<Scrollbar> listened_horizontal_, listened_vertical_;
  bool dragging_ = false, updating_bars_ = false;
  Vec2 pointer_start_, content_start_, velocity_;
  Vec2 previous_position_;
  Bounds previous_view_, previous_content_;
  bool has_previous_ = false;
};

}  // namespace engine
