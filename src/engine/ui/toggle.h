// On/off controls: a toggle flips on click and shows its check graphic while on; the
// toggles of one group keep at most one on (exactly one unless switching off is
// allowed). Each change runs the toggle's "on value changed" calls with the new state.
#pragma once

#include <vector>

#include "engine/ui/selectable.h"

namespace engine {

class Toggle;

class ToggleGroup final : public Component {
 public:
  bool allow_switch_off = false;

  bool any_toggles_on() const;
  std::vector<Toggle*> active_toggles() const;
  void set_all_toggles_off();

  // Toggles join and leave as they are enabled and disabled.
  void add(Toggle& t);
  void remove(Toggle& t);
  // A member was switched on: the others go off (their events fire).
  void notify_toggle_on(Toggle& on, bool send_callback);

  static void describe(ClassBuilder<ToggleGroup>& c);

 private:
  std::vector<Handle<Toggle>> toggles_;
};

class Toggle final : public Selectable {
 public:
  Handle<Graphic> graphic;  // the check mark
  UiEvent<bool> on_value_changed;

  bool is_on() const { return is_on_; }
  void set_is_on(bool on) { set(on, true); }
  void set_is_on_without_notify(bool on) { set(on, false); }
  Handle<ToggleGroup> group() const { return group_; }
  void set_group(Handle<ToggleGroup> group);

  std::uint32_t pointer_events() const override { return Selectable::pointer_events() | kPointerClick; }
  bool on_pointer_click(const PointerEvent&) override;

  void on_enable() override;
  void on_disable() override;

  static void describe(ClassBuilder<Toggle>& c);

 private:
  void set(bool on, bool notify);
  void show_graphic(bool instant);
  bool stored_is_on() const { return is_on_; }
  void set_stored_is_on(bool on);
  std::vector<PersistentCall> calls() const { return on_value_changed.calls; }
  void set_calls(std::vector<PersistentCall> c) { on_value_changed.calls = std::move(c); }

  bool is_on_ = true;
  Handle<ToggleGroup> group_;
};

}  // namespace engine
