/*
 * Keeps each toggle's on/off flag in step with its group. The setters go through Toggle::set,
 * which writes the flag, lets the group switch the others off, then fades the graphic and reports
 * the change. The group switches a member off through that member's own setter, so the two classes
 * call into each other, and the order of steps in set keeps this from looping. A toggle belongs to
 * its group's list only while it is enabled.
 */
#include "engine/ui/toggle.h"

#include <algorithm>

#include "engine/core/game_object.h"

namespace engine {

// ---- ToggleGroup ---------------------------------------------------------------------

void ToggleGroup::add(Toggle& t) {
  if (std::find(toggles_.begin(), toggles_.end(), Handle<Toggle>(&t)) == toggles_.end()) toggles_.emplace_back(&t);
}

void ToggleGroup::remove(Toggle& t) { std::erase(toggles_, Handle<Toggle>(&t)); }

bool ToggleGroup::any_toggles_on() const { return !active_toggles().empty(); }

std::vector<Toggle*> ToggleGroup::active_toggles() const {
  std::vector<Toggle*> out;
  for (const auto& h : toggles_)
    if (Toggle* t = h.get(); t && t->is_on()) out.push_back(t);
  return out;
}

// Switching off is allowed for the duration, since Toggle::set would otherwise turn the last
// member back on.
void ToggleGroup::set_all_toggles_off() {
  const bool allow = allow_switch_off;
  allow_switch_off = true;
  // A copy, because the calls run by set_is_on may add or remove members during the loop.
  const auto members = toggles_;
  const Handle<ToggleGroup> alive(this);
  for (const auto& h : members)
    if (Toggle* t = h.get()) t->set_is_on(false);
  // Those calls may also destroy the group, so the setting is put back only while it still exists.
  if (alive) allow_switch_off = allow;
}

// `on` must already have its flag set. With A on and B just switched on, A's set(false) finds B on
// through any_toggles_on, so A stays off and does not notify the group again.
void ToggleGroup::notify_toggle_on(Toggle& on, bool send_callback) {
  const auto members = toggles_;
  for (const auto& h : members) {
    Toggle* t = h.get();
    if (!t || t == &on) continue;
    if (send_callback) t->set_is_on(false);
    else t->set_is_on_without_notify(false);
  }
}

void ToggleGroup::describe(ClassBuilder<ToggleGroup>& c) { c.field("allow_switch_off", &ToggleGroup::allow_switch_off); }

// ---- Toggle ------------------------------------------------------------------------------

void Toggle::set(bool on, bool notify) {
  if (on == is_on_) return;
  const bool was = is_on_;
  is_on_ = on;
  ToggleGroup* g = group_.get();
  if (g && g->is_active_and_enabled() && is_active_and_enabled()) {
    // Reached when switching on, or when switching off the last one is not allowed. In the second
    // case the flag goes true to false and back to true, so it equals `was` below and no event
    // fires.
    if (is_on_ || (!g->any_toggles_on() && !g->allow_switch_off)) {
      is_on_ = true;
      // The others' calls run first and may end this toggle with its scene.
      const Handle<Toggle> alive(this);
      g->notify_toggle_on(*this, notify);
      if (!alive) return;
    }
  }
  show_graphic(false);
  // A group that keeps its last toggle on undoes the change: nothing to report.
  if (notify && is_on_ != was) on_value_changed.invoke(*this, "on_value_changed", is_on_);
}

void Toggle::show_graphic(bool instant) {
  if (Graphic* g = graphic.get()) g->cross_fade_alpha(is_on_ ? 1.0f : 0.0f, instant ? 0.0f : 0.1f, true);
}

// A toggle that is not active only stores the group here; on_enable does the joining.
void Toggle::set_group(Handle<ToggleGroup> group) {
  if (group == group_) return;
  if (ToggleGroup* old = group_.get()) old->remove(*this);
  group_ = group;
  if (ToggleGroup* g = group_.get(); g && is_active_and_enabled()) {
    g->add(*this);
    if (is_on_) g->notify_toggle_on(*this, true);
  }
}

bool Toggle::on_pointer_click(const PointerEvent&) {
  if (!is_active_and_enabled() || !is_interactable()) return false;
  ToggleGroup* g = group_.get();
  // The click still counts as handled, but without a sound or a change.
  if (is_on_ && g && g->is_active_and_enabled() && !g->allow_switch_off) return true;  // stays on
  play_click_sound();
  set_is_on(!is_on_);
  return true;
}

// When not live, only the flag is written, with no group rule, fade or event; on_enable applies
// the rule and shows the graphic later.
void Toggle::set_stored_is_on(bool on) {
  if (live()) set_is_on(on);
  else is_on_ = on;
}

void Toggle::on_enable() {
  Selectable::on_enable();
  if (ToggleGroup* g = group_.get()) {
    // Joins before counting, so the list includes this toggle and a size above 1 means another one
    // is on too.
    g->add(*this);
    // A group keeps one on: a second toggle that starts on goes off quietly.
    if (is_on_ && g->active_toggles().size() > 1) is_on_ = false;
  }
  show_graphic(true);
}

void Toggle::on_disable() {
  Selectable::on_disable();
  if (ToggleGroup* g = group_.get()) g->remove(*this);
}

void Toggle::describe(ClassBuilder<Toggle>& c) {
  c.property("is_on", &Toggle::stored_is_on, &Toggle::set_stored_is_on)
      .field("graphic", &Toggle::graphic)
      .property("group", &Toggle::group, &Toggle::set_group)
      .property("on_value_changed", &Toggle::calls, &Toggle::set_calls)
      .op("set_is_on", &Toggle::set_is_on);
}

}  // namespace engine
