// A value in a range, shown by a fill and a handle that the pointer drags: minimum,
// maximum, whole numbers (rounded half to even), the value itself, and "on value
// changed" calls that get the new value whenever it changes.
#pragma once

#include "engine/ui/axis.h"
#include "engine/ui/selectable.h"

namespace engine {

class Slider final : public Selectable {
 public:
  Handle<RectTransform> fill_rect;
  Handle<RectTransform> handle_rect;
  SlideDirection direction = SlideDirection::LeftToRight;
  UiEvent<float> on_value_changed;

  float value() const { return value_; }
  void set_value(float v) { set(v, true); }
  void set_value_without_notify(float v) { set(v, false); }
  float min_value() const { return min_; }
  float max_value() const { return max_; }
  bool whole_numbers() const { return whole_; }
  // Changing the range or rounding re-clamps the value (which may notify).
  void set_min_value(float v);
  void set_max_value(float v);
  void set_whole_numbers(bool on);
  float normalized_value() const;
  void set_normalized_value(float t);

  std::uint32_t pointer_events() const override {
    return Selectable::pointer_events() | kPointerDrag | kPointerDragAtOnce;
  }
  void on_pointer_down(const PointerEvent& e) override;
  void on_drag(const PointerEvent& e) override;

  void on_enable() override;
  static void describe(ClassBuilder<Slider>& c);

 private:
  float clamp_value(float v) const;
  void set(float v, bool notify);
  void update_visuals();
  void update_drag(Vec2 screen_point);
  RectTransform* click_rect() const;
  int axis() const;
  bool reversed() const;

  // Stored as a scene file sets them; the live setters above clamp and notify.
  float stored_value() const { return value_; }
  void set_stored_value(float v);
  void set_stored_min(float v);
  void set_stored_max(float v);
  void set_stored_whole(bool on);
  std::vector<PersistentCall> calls() const { return on_value_changed.calls; }
  void set_calls(std::vector<PersistentCall> c) { on_value_changed.calls = std::move(c); }

  float value_ = 0, min_ = 0, max_ = 1;
  bool whole_ = false;
  float drag_offset_ = 0;
};

}  // namespace engine
