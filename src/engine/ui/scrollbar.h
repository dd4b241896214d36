// A scrollbar: a handle of a given size (0..1 of the track) at a value (0..1), dragged
// by the pointer or paged by pressing the track; optional steps. Scroll views drive it
// and follow it.
#pragma once

#include "engine/ui/selectable.h"
#include "engine/ui/slider.h"

namespace engine {

class Scrollbar final : public Selectable {
 public:
  Handle<RectTransform> handle_rect;
  SlideDirection direction = SlideDirection::LeftToRight;
  UiEvent<float> on_value_changed;

  float value() const { return value_; }
  void set_value(float v) { set(v, true); }
  void set_value_without_notify(float v) { set(v, false); }
  float size() const { return size_; }
  void set_size(float s);
  int number_of_steps() const { return steps_; }
  void set_number_of_steps(int n);

  std::uint32_t pointer_events() const override {
    return Selectable::pointer_events() | kPointerDrag | kPointerDragAtOnce;
  }
  void on_pointer_down(const PointerEvent& e) override;
  void on_drag(const PointerEvent& e) override;

  void on_enable() override;
  static void describe(ClassBuilder<Scrollbar>& c);

 private:
  float snapped(float v) const;
  void set(float v, bool notify);
  void update_visuals();
  int axis() const;
  bool reversed() const;
  RectTransform* container() const;
  void set_stored_value(float v);
  std::vector<PersistentCall> calls() const { return on_value_changed.calls; }
  void set_calls(std::vector<PersistentCall> c) { on_value_changed.calls = std::move(c); }

  float value_ = 0, size_ = 0.2f;
  int steps_ = 0;
  bool dragging_handle_ = false;
  Vec2 drag_offset_;
};

}  // namespace engine
