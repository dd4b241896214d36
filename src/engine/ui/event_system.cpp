/*
 * Turns each frame's input into widget events. For every pointer, move() settles hover and drag,
 * press() records which components own the press and the drag, and release() decides whether it
 * was a click; wheel and keyboard follow. An open drop-down list is asked first in each of these
 * pointer steps and hides what lies under it. Widget callbacks may destroy objects or change the
 * selection, so targets are held as handles and looked up again after such calls.
 */
#include "engine/ui/event_system.h"

#include <cmath>

#include "engine/core/game_object.h"
#include "engine/input/input.h"
#include "engine/ui/dropdown.h"
#include "engine/ui/selectable.h"

namespace engine {

namespace {

// held_for_ has one slot per key here, at the same index, so the two sizes must change together.
constexpr std::array<Key, 6> kRepeatingKeys = {Key::Left, Key::Right, Key::Backspace, Key::Delete, Key::Home, Key::End};

// The first active component at or above `from` that takes the events in `bit`.
Component* find_handler(GameObject* from, std::uint32_t bit) {
  // Parents are searched only when the object itself has no match, and a null start gives null.
  // Whatever is returned is a PointerHandler, which is why callers may cast it back without a
  // check.
  for (GameObject* o = from; o; o = o->parent())
    for (const auto& c : o->components()) {
      auto* h = dynamic_cast<PointerHandler*>(c.get());
      if (h && (h->pointer_events() & bit) && c->is_active_and_enabled()) return c.get();
    }
  return nullptr;
}

PointerHandler* handler(const Handle<Component>& h) {
  Component* c = h.get();
  return c ? dynamic_cast<PointerHandler*>(c) : nullptr;
}

}  // namespace

Selectable* EventSystem::selected() const { return dynamic_cast<Selectable*>(selected_.get()); }

void EventSystem::set_selected(Selectable* s) {
  Selectable* old = selected();
  if (old == s) return;
  // Stored before on_deselect() runs, so code called from there already sees the new selection.
  selected_ = Handle<Component>(s);
  // Ending an edit runs calls that may end the new one too (a scene loaded at once).
  if (old) old->on_deselect();
  if (Selectable* now = selected(); now && now == s) now->on_select();
}

void EventSystem::deselect_if(Selectable& s) {
  if (selected() != &s) return;
  // Cleared first, so a nested call for the same widget finds nothing to do.
  selected_.reset();
  s.on_deselect();
}

Dropdown* EventSystem::popup() const {
  auto* d = dynamic_cast<Dropdown*>(popup_.get());
  // A list that was closed or disabled counts as no popup even while the handle still points at
  // it.
  return d && d->is_expanded() && d->is_active_and_enabled() ? d : nullptr;
}

void EventSystem::set_popup(Dropdown* d) {
  Dropdown* old = popup();
  // Replaced before the old list is hidden, so popup_ already names the new one while hide() runs.
  popup_ = Handle<Component>(d);
  if (old && old != d) old->hide();
}

void EventSystem::forget_all() {
  // The pointers stay (a click's calls may load a scene while their state is in use);
  // only what they point at is forgotten.
  for (auto& [id, p] : pointers_) {
    p.hovered.reset();
    p.pressed.reset();
    p.drag.reset();
    // held is left alone, but without a drag target move() cannot start a drag, and release()
    // finds nothing to click.
    p.dragging = p.eligible_for_click = p.pressed_on_popup = p.consumed = false;
  }
  selected_.reset();
  popup_.reset();
  scroll_ = {};
  held_for_.fill(0);
}

PointerEvent EventSystem::event_for(int id, const Pointer& p, GameObject* target) const {
  PointerEvent e;
  e.pointer_id = id;
  e.position = p.position;
  e.press_position = p.press_position;
  e.target = target;
  return e;
}

void EventSystem::move(int id, Pointer& p, Vec2 position, bool hover) {
  const Vec2 delta = position - p.position;
  p.position = position;
  Dropdown* list = popup();
  const bool on_list = list && list->list_rect().contains(position);
  if (list) list->hover_item(list->item_at(position));
  // Over the list nothing is hit, so widgets beneath it get no hover.
  GameObject* hit = on_list ? nullptr : raycast_(position);
  PointerEvent e = event_for(id, p, hit);
  e.delta = delta;
  if (hover) {
    Component* now = on_list ? nullptr : find_handler(hit, kPointerHover);
    // Exit is sent before enter, and neither is sent while the pointer stays on the same
    // component.
    if (now != p.hovered.get()) {
      if (PointerHandler* old = handler(p.hovered)) old->on_pointer_exit(e);
      p.hovered = Handle<Component>(now);
      if (PointerHandler* h = handler(p.hovered)) h->on_pointer_enter(e);
    }
  }
  if (p.held && p.drag && !p.dragging && delta.sqr_length() > 0) {
    // Measured from the press, not from the last move. After a press at (100, 100), moving to
    // (106, 100) gives 6 and no drag; moving on to (112, 100) gives 12, so on_begin_drag and then
    // on_drag run in this same call.
    const float distance = (position - p.press_position).length();
    if (p.drag_at_once || distance >= kDragThreshold) {
      p.dragging = true;
      if (PointerHandler* d = handler(p.drag)) d->on_begin_drag(e);
      // A drag that another component takes (a scroll view under a button) ends the press.
      if (p.pressed && p.pressed != p.drag) {
        if (PointerHandler* pr = handler(p.pressed)) pr->on_pointer_up(e);
        p.pressed.reset();
        p.eligible_for_click = false;
      }
    }
  }
  if (p.dragging && delta.sqr_length() > 0)
    if (PointerHandler* d = handler(p.drag)) d->on_drag(e);
}

void EventSystem::press(int id, Pointer& p) {
  p.held = true;
  p.press_position = p.position;
  p.eligible_for_click = true;
  p.dragging = false;
  p.pressed_on_popup = false;
  p.consumed = false;
  if (Dropdown* list = popup()) {
    if (list->list_rect().contains(p.position)) {
      // The choice is left to release(), so the pointer can still slide to another row.
      p.pressed_on_popup = true;
      return;
    }
    // A press anywhere else closes the list and goes no further.
    list->hide();
    popup_.reset();
    // Makes release() skip the widgets under the pointer, so closing the list does not also click
    // something.
    p.consumed = true;
    return;
  }
  GameObject* hit = raycast_(p.position);
  const Handle<GameObject> hit_alive(hit);
  const PointerEvent e = event_for(id, p, hit);
  // Selecting, and pressing a slider, run calls that may end what was hit.
  set_selected(dynamic_cast<Selectable*>(find_handler(hit, kPointerSelect)));
  if (hit && !hit_alive) return;
  Component* pressed = find_handler(hit, kPointerPress);
  // A component that takes clicks but not presses must still be recorded, since release() compares
  // the click target with it.
  if (!pressed) pressed = find_handler(hit, kPointerClick);
  p.pressed = Handle<Component>(pressed);
  if (PointerHandler* h = handler(p.pressed)) h->on_pointer_down(e);
  if (hit && !hit_alive) return;
  Component* drag = find_handler(hit, kPointerDrag);
  p.drag = Handle<Component>(drag);
  p.drag_at_once = drag && (dynamic_cast<PointerHandler*>(drag)->pointer_events() & kPointerDragAtOnce);
}

bool EventSystem::release(int id, Pointer& p, bool hover_after) {
  bool clicked = false;
  if (p.pressed_on_popup) {
    if (Dropdown* list = popup()) {
      // The row under the release counts, not the one pressed. Releasing on the padding or outside
      // gives -1 and leaves the list open.
      const int item = list->item_at(p.position);
      if (item >= 0) {
        list->choose_item(item);
        clicked = true;
      }
    }
  } else if (!p.consumed) {
    GameObject* hit = raycast_(p.position);
    const PointerEvent e = event_for(id, p, hit);
    if (PointerHandler* h = handler(p.pressed)) h->on_pointer_up(e);
    // The click goes through only if the release lands on the component that took the press;
    // sliding off cancels it. The order is up, click, then end of drag.
    Component* click_target = find_handler(hit, kPointerClick);
    if (p.pressed && p.eligible_for_click && click_target == p.pressed.get())
      if (PointerHandler* h = handler(p.pressed)) clicked = h->on_pointer_click(e);
    if (p.dragging)
      if (PointerHandler* d = handler(p.drag)) d->on_end_drag(e);
  }
  p.held = p.dragging = p.eligible_for_click = p.pressed_on_popup = p.consumed = false;
  p.pressed.reset();
  p.drag.reset();
  // A lifted touch no longer hovers anywhere, while the mouse does.
  if (!hover_after) {
    if (PointerHandler* old = handler(p.hovered)) old->on_pointer_exit(event_for(id, p, nullptr));
    p.hovered.reset();
  }
  return clicked;
}

void EventSystem::scroll(const Pointer& p, Vec2 steps) {
  // An open list takes the wheel even when the pointer is elsewhere, so nothing behind it scrolls.
  if (Dropdown* list = popup()) {
    if (list->list_rect().contains(p.position)) list->scroll_list(steps.y);
    return;
  }
  GameObject* hit = raycast_(p.position);
  PointerEvent e = event_for(-1, p, hit);
  e.scroll = steps;
  if (Component* c = find_handler(hit, kPointerScroll)) dynamic_cast<PointerHandler*>(c)->on_scroll(e);
}

void EventSystem::keyboard(const Input* input, double real_dt) {
  KeyboardEvent e;
  e.input = input;
  e.text = input->text_entered();
  for (size_t i = 0; i < kRepeatingKeys.size(); ++i) {
    if (!input->get_key(kRepeatingKeys[i])) {
      held_for_[i] = 0;
      continue;
    }
    const double before = held_for_[i];
    held_for_[i] += real_dt;
    // Numbers the repeats due by time t, with -1 before the delay. Going from 0.49 to 0.51 s
    // changes -1 to 0 and repeats; 0.51 to 0.53 stays at 0; 0.53 to 0.55 reaches 1 and repeats. A
    // long frame adds one repeat per key at most.
    const auto ticks = [](double t) { return t < kRepeatDelay ? -1.0 : std::floor((t - kRepeatDelay) / kRepeatInterval); };
    if (ticks(held_for_[i]) > ticks(before)) e.repeats.push_back(int(kRepeatingKeys[i]));
  }
  if (PointerHandler* h = handler(selected_)) h->on_keyboard(e);
}

void EventSystem::process(const Input* input, double real_dt) {
  if (!popup()) popup_.reset();
  if (!input) return;
  // This reference stays valid while touches are added and erased below, because std::map does not
  // move its other entries.
  Pointer& mouse = pointers_[-1];
  move(-1, mouse, input->pointer_position(), true);
  // Press comes before release, so both arriving in one frame still make a click.
  if (input->pointer_pressed()) press(-1, mouse);
  if (input->pointer_released()) release(-1, mouse, true);
  for (const Touch& t : input->touches()) {
    Pointer& p = pointers_[t.id];
    if (t.began) {
      // Set before move(), so a new touch starts with zero delta instead of a jump from the
      // origin.
      p.position = t.position;
      move(t.id, p, t.position, true);
      press(t.id, p);
    } else {
      move(t.id, p, t.position, true);
    }
    if (t.ended) {
      release(t.id, p, false);
      pointers_.erase(t.id);
    }
  }
  scroll_ += input->scroll_delta();  // steps this frame; tests add more through add_scroll
  if (!(scroll_ == Vec2{})) {
    scroll(mouse, scroll_);
    scroll_ = {};
  }
  keyboard(input, real_dt);
}

bool EventSystem::click(Vec2 point) {
  // A temporary pointer, so the state of the real mouse and touches is untouched. With a list
  // open, a point on a row chooses it and returns true; a point outside closes the list and
  // returns false.
  Pointer p;
  p.position = point;
  move(PointerEvent::kVirtualPointer, p, point, true);
  press(PointerEvent::kVirtualPointer, p);
  return release(PointerEvent::kVirtualPointer, p, false);
}

}  // namespace engine
