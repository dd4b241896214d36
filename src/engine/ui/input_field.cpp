/*
 * Keeps the text twice, as UTF-8 for callers and as code points for editing, with the caret
 * counted in code points. Typed input passes accepts(), while set() applies only the character
 * limit. Either way both copies are updated first, then the display, and the change calls run last
 * because they may alter or end the field. Focus goes through activate_input_field() and
 * deactivate_input_field(), whichever of selection, keyboard or code asks for it.
 */
#include "engine/ui/input_field.h"

#include <algorithm>
#include <cmath>

#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/log/log.h"
#include "engine/input/input.h"
#include "engine/text/utf8.h"
#include "engine/ui/image.h"
#include "engine/ui/mesh.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/text.h"
#include "engine/ui/ui_system.h"

namespace engine {

namespace {

// True on the frame the key goes down and on each repeat reported while it is held.
bool pressed(const KeyboardEvent& e, Key k) {
  if (e.input && e.input->get_key_down(k)) return true;
  return std::find(e.repeats.begin(), e.repeats.end(), int(k)) != e.repeats.end();
}

bool is_ascii_alnum(char32_t c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Listeners that keep rewriting the text would recurse without end.
constexpr int kMaxNesting = 8;
// Shared by the fields on a thread, so two fields that keep setting each other reach the limit
// too.
thread_local int g_nesting = 0;  // of the calls on this thread's stack

}  // namespace

std::size_t InputField::length() const { return code_points_.size(); }

void InputField::set(const std::string& text, bool notify) {
  std::u32string cps = decode_utf8(text);
  if (character_limit > 0 && cps.size() > size_t(character_limit)) cps.resize(size_t(character_limit));
  std::string clean = encode_utf8(cps);
  // Setting the same text again runs no calls, which also ends a chain of listeners that settle on
  // one value.
  if (clean == text_) return;
  // Must be read before code_points_ is replaced, as length() counts it. A caret at the end of
  // "abc" moves to 6 for "abcdef"; a caret at 1 stays there.
  const bool caret_at_end = caret_ >= length();
  text_ = std::move(clean);
  code_points_ = std::move(cps);
  caret_ = caret_at_end ? length() : std::min(caret_, length());
  update_display();
  if (notify) changed();
}

void InputField::changed() {
  // At the limit the new text is already stored and shown; only its calls are left out.
  if (g_nesting >= kMaxNesting) {
    log_error("InputField " + name() + ": its change calls keep changing the text; stopped");
    return;
  }
  ++g_nesting;
  on_value_changed.invoke(*this, "on_value_changed", text_);
  --g_nesting;
}

void InputField::update_display() {
  if (Text* t = text_component.get()) {
    if (content_type == ContentType::Password) {
      std::string bullets;
      // One bullet per code point keeps caret positions in the shown text equal to those in the
      // real one.
      for (size_t i = 0; i < length(); ++i) bullets += "\xE2\x80\xA2";
      t->set_text(bullets);
    } else {
      t->set_text(text_);
    }
  }
  if (Graphic* p = placeholder.get()) p->set_enabled(text_.empty());
  keep_caret_visible();
}

void InputField::set_caret_position(std::size_t index) {
  // An index past the end lands on the end; the Right key relies on this.
  caret_ = std::min(index, length());
  caret_epoch_ = engine().clock().unscaled_time();
  keep_caret_visible();
}

bool InputField::accepts(char32_t c, std::size_t at) const {
  // Control characters and the Unicode line and paragraph separators are refused for every content
  // type, as the field has one line.
  if (c < 0x20 || c == 0x7F || (c >= 0x80 && c < 0xA0) || c == 0x2028 || c == 0x2029) return false;
  switch (content_type) {
    case ContentType::Standard:
    case ContentType::Password: return true;
    case ContentType::Alphanumeric: return is_ascii_alnum(c);
    case ContentType::IntegerNumber:
      if (c == '-') return at == 0 && (code_points_.empty() || code_points_[0] != '-');
      // No digit may go in front of a leading minus: with "-5" and the caret at 0, a 7 is refused,
      // but at 1 it gives "-75".
      return c >= '0' && c <= '9' && !(at == 0 && !code_points_.empty() && code_points_[0] == '-');
    case ContentType::DecimalNumber:
      if (c == '-') return at == 0 && (code_points_.empty() || code_points_[0] != '-');
      if (c == '.') return code_points_.find(U'.') == std::u32string::npos;
      return c >= '0' && c <= '9' && !(at == 0 && !code_points_.empty() && code_points_[0] == '-');
  }
  return false;
}

void InputField::insert(const std::string& typed) {
  bool any = false;
  for (char32_t c : decode_utf8(typed)) {
    if (character_limit > 0 && length() >= size_t(character_limit)) break;
    // Refused characters are skipped and the rest still go in: "12a3" typed into an empty integer
    // field gives "123", with a single change call.
    if (!accepts(c, caret_)) continue;
    code_points_.insert(code_points_.begin() + std::ptrdiff_t(caret_), c);
    ++caret_;
    any = true;
  }
  if (!any) return;
  text_ = encode_utf8(code_points_);
  caret_epoch_ = engine().clock().unscaled_time();
  update_display();
  changed();
}

void InputField::erase_before() {
  if (caret_ == 0) return;
  code_points_.erase(caret_ - 1, 1);
  --caret_;
  text_ = encode_utf8(code_points_);
  caret_epoch_ = engine().clock().unscaled_time();
  update_display();
  changed();
}

void InputField::erase_after() {
  if (caret_ >= length()) return;
  code_points_.erase(caret_, 1);
  text_ = encode_utf8(code_points_);
  caret_epoch_ = engine().clock().unscaled_time();
  update_display();
  changed();
}

void InputField::submit() {
  // The submit calls may destroy the field, so the handle is checked before any member is used
  // again. "On end edit" follows "on submit".
  const Handle<InputField> alive(this);
  on_submit.invoke(*this, "on_submit", text_);
  if (alive) deactivate_input_field();
}

void InputField::activate_input_field() {
  if (focused_ || !is_active_and_enabled() || !is_interactable()) return;
  // Set before the selection changes: if selecting comes back through on_select(), the test above
  // ends the second call.
  focused_ = true;
  caret_ = length();
  caret_epoch_ = engine().clock().unscaled_time();
  if (auto* ui = UiSystem::find(engine())) ui->set_selected(this);
  keep_caret_visible();
}

void InputField::deactivate_input_field() {
  if (!focused_) return;
  // Cleared first for the same reason, so a return through on_deselect() does not run "on end
  // edit" twice.
  focused_ = false;
  if (auto* ui = UiSystem::find(engine())) ui->deselect_if(*this);
  if (Text* t = text_component.get()) t->set_horizontal_scroll(0);
  on_end_edit.invoke(*this, "on_end_edit", text_);
}

void InputField::on_select() { activate_input_field(); }
void InputField::on_deselect() { deactivate_input_field(); }

void InputField::on_pointer_down(const PointerEvent& e) {
  // Has to come first: gaining focus puts the caret at the end, and the press position then
  // replaces that.
  Selectable::on_pointer_down(e);
  if (!is_interactable()) return;
  // The press selected the field (and so focused it): the caret goes where it was.
  if (focused_)
    if (Text* t = text_component.get()) set_caret_position(t->index_at(e.position));
}

void InputField::on_keyboard(const KeyboardEvent& e) {
  if (!focused_) return;
  if (!is_active_and_enabled() || !is_interactable()) {
    deactivate_input_field();
    return;
  }
  // Tests the key press alone, not repeats, so holding Return does not submit again. Other input
  // of that frame is dropped.
  if (e.input && e.input->get_key_down(Key::Return)) {
    submit();
    return;
  }
  // Each edit runs the change calls, which may end this field (a scene loaded at once).
  const Handle<InputField> alive(this);
  if (!read_only && !e.text.empty()) insert(e.text);
  if (!alive) return;
  // caret_ is unsigned: without the test, 0 - 1 would wrap to a huge index and be clamped to the
  // end of the text.
  if (pressed(e, Key::Left) && caret_ > 0) set_caret_position(caret_ - 1);
  if (pressed(e, Key::Right)) set_caret_position(caret_ + 1);
  if (pressed(e, Key::Home)) set_caret_position(0);
  if (pressed(e, Key::End)) set_caret_position(length());
  if (!read_only && pressed(e, Key::Backspace)) erase_before();
  // Backspace may have ended the field, so alive is tested before read_only is touched.
  if (alive && !read_only && pressed(e, Key::Delete)) erase_after();
}

void InputField::keep_caret_visible() {
  Text* t = text_component.get();
  if (!t || !t->is_active_and_enabled()) return;
  const Rect r = t->rect_transform().screen_rect();
  if (!(r.width > 0)) return;
  const float scroll = t->horizontal_scroll();
  const float x = t->caret_position(caret_).x;  // already shifted by the scroll
  const float margin = 2;
  float next = scroll;
  // Scrolls just far enough to bring the caret inside the margin. For a rectangle from 0 to 100
  // and a scroll of 10, a caret at 108 gives 20, and one at -5 gives 3.
  if (x > r.x_max() - margin) next = scroll + (x - (r.x_max() - margin));
  else if (x < r.x + margin) next = std::max(0.0f, scroll - ((r.x + margin) - x));
  // Without focus the text goes back to showing its beginning.
  if (!focused_) next = 0;
  t->set_horizontal_scroll(next);
}

void InputField::populate_focus(std::vector<OverlayVertex>& out, Rect screen_rect, float unit) {
  if (!focused_) return;
  if (focus_color.a > 0) {
    // The ring follows the corners only of a rounded Image; with other target graphics, or none,
    // it is square.
    const auto* frame = dynamic_cast<const Image*>(target_graphic.get());
    const float radius = frame && frame->shape == Image::Shape::Rounded ? frame->corner_radius * unit : 0;
    ui_mesh::rounded_outline(out, screen_rect, radius, std::max(1.0f, 2 * unit), ui_mesh::Paint::solid(focus_color));
  }
  Text* t = text_component.get();
  if (!t || !t->is_active_and_enabled()) return;
  if (caret_blink_rate > 0) {
    const double period = 1.0 / caret_blink_rate;
    // The caret shows for the first half of each period, counted from its last move. At 0.85
    // blinks per second that is about 0.59 s of 1.18 s; a rate of 0 or less keeps it steady.
    if (std::fmod(engine().clock().unscaled_time() - caret_epoch_, period) >= period * 0.5) return;
  }
  // Repeated at drawing time because the text's rectangle may have changed since the last edit.
  keep_caret_visible();
  float line = 0;
  const Vec2 p = t->caret_position(caret_, &line);
  const float w = std::max(1.0f, std::round(caret_width * unit));
  ui_mesh::solid(out, Rect(std::floor(p.x), p.y, w, line), ui_mesh::Paint::solid(caret_color));
}

void InputField::on_enable() {
  Selectable::on_enable();
  // Text stored before the field was live arrives here unprocessed, so the code points are built
  // and the limit applied now, without change calls.
  code_points_ = decode_utf8(text_);
  if (character_limit > 0 && code_points_.size() > size_t(character_limit)) code_points_.resize(size_t(character_limit));
  text_ = encode_utf8(code_points_);
  if (Text* t = text_component.get()) {
    t->wrap = false;
    t->set_clips_to_rect(true);
  }
  update_display();
}

void InputField::on_disable() {
  // Ends the edit first, so "on end edit" runs before the base class is disabled.
  deactivate_input_field();
  Selectable::on_disable();
}

void InputField::set_stored_text(const std::string& t) {
  // A live field takes the full path, change calls included; otherwise only the string is kept and
  // on_enable() derives the rest.
  if (live()) set_text(t);
  else text_ = t;
}

void InputField::describe(ClassBuilder<InputField>& c) {
  c.field("text_component", &InputField::text_component)
      .field("placeholder", &InputField::placeholder)
      .field("content_type", &InputField::content_type)
      .choices({"standard", "integer", "decimal", "alphanumeric", "password"})
      .field("character_limit", &InputField::character_limit)
      .field("read_only", &InputField::read_only)
      .field("caret_blink_rate", &InputField::caret_blink_rate)
      .field("caret_width", &InputField::caret_width)
      .field("caret_color", &InputField::caret_color)
      .field("focus_color", &InputField::focus_color)
      .property("text", &InputField::text, &InputField::set_stored_text)
      .property("on_value_changed", &InputField::changed_calls, &InputField::set_changed_calls)
      .property("on_end_edit", &InputField::end_calls, &InputField::set_end_calls)
      .property("on_submit", &InputField::submit_calls, &InputField::set_submit_calls)
      .op("activate_input_field", &InputField::activate_input_field)
      .op("deactivate_input_field", &InputField::deactivate_input_field)
      .op("set_text", &InputField::set_text);
}

}  // namespace engine
