// A push button: a click (press and release over it) while it is interactable runs its
// "on click" calls by name and its listeners.
#pragma once

#include "engine/ui/selectable.h"

namespace engine {

class Button final : public Selectable {
 public:
  UiEvent<NoValue> on_click;

  // Runs the click as if the pointer had clicked (when active and interactable).
  bool press();

  std::uint32_t pointer_events() const override { return Selectable::pointer_events() | kPointerClick; }
  bool on_pointer_click(const PointerEvent&) override { return press(); }

  std::vector<PersistentCall> on_click_calls() const { return on_click.calls; }
  void set_on_click_calls(std::vector<PersistentCall> calls) { on_click.calls = std::move(calls); }

  static void describe(ClassBuilder<Button>& c);
};

}  // namespace engine
