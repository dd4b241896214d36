// A one-line text entry: focus by click (or activate_input_field), a blinking caret,
// the editing keys (Left, Right, Home, End, Backspace, Delete; held keys repeat),
// Return to submit, a character limit and content types. Each change runs "on value
// changed" with the text; submitting or losing focus runs "on end edit" (Return also
// runs "on submit"). The visible text is shown by its text component; the placeholder
// shows while the text is empty.
#pragma once

#include <string>

#include "engine/ui/selectable.h"

namespace engine {

class Text;

class InputField final : public Selectable {
 public:
  enum class ContentType { Standard, IntegerNumber, DecimalNumber, Alphanumeric, Password };

  Handle<Text> text_component;
  Handle<Graphic> placeholder;
  ContentType content_type = ContentType::Standard;
  int character_limit = 0;  // code points; 0 no limit
  bool read_only = false;
  float caret_blink_rate = 0.85f;  // blinks per second
  float caret_width = 2;           // canvas units
  Color caret_color{0.95f, 0.96f, 1.0f, 1};
  // A ring around the field while it has the focus; none while clear.
  Color focus_color{0.35f, 0.62f, 1.0f, 0.9f};
  UiEvent<std::string> on_value_changed;
  UiEvent<std::string> on_end_edit;
  UiEvent<std::string> on_submit;

  const std::string& text() const { return text_; }
  void set_text(const std::string& text) { set(text, true); }
  void set_text_without_notify(const std::string& text) { set(text, false); }
  bool is_focused() const { return focused_; }
  void activate_input_field();
  void deactivate_input_field();
  std::size_t caret_position() const { return caret_; }
  void set_caret_position(std::size_t index);

  std::uint32_t pointer_events() const override { return Selectable::pointer_events() | kPointerClick; }
  void on_pointer_down(const PointerEvent& e) override;
  bool on_pointer_click(const PointerEvent&) override { return is_interactable() && is_active_and_enabled(); }
  void on_select() override;
  void on_deselect() override;
  void on_keyboard(const KeyboardEvent& e) override;

  // The focus ring and the caret, drawn after the field's children (its text).
  void populate_focus(std::vector<OverlayVertex>& out, Rect screen_rect, float pixels_per_unit);

  void on_enable() override;
  void on_disable() override;
  static void describe(ClassBuilder<InputField>& c);

 private:
  void set(const std::string& text, bool notify);
  // Inserts typed text at the caret, keeping what the content type allows.
  void insert(const std::string& typed);
  void erase_before();
  void erase_after();
  void submit();
  void changed();
  bool accepts(char32_t c, std::size_t at) const;
  void update_display();
  void keep_caret_visible();
  std::size_t length() const;
  void set_stored_text(const std::string& t);
  std::vector<PersistentCall> changed_calls() const { return on_value_changed.calls; }
  void set_changed_calls(std::vector<PersistentCall> c) { on_value_changed.calls = std::move(c); }
  std::vector<PersistentCall> end_calls() const { return on_end_edit.calls; }
  void set_end_calls(std::vector<PersistentCall> c) { on_end_edit.calls = std::move(c); }
  std::vector<PersistentCall> submit_calls() const { return on_submit.calls; }
  void set_submit_calls(std::vector<PersistentCall> c) { on_submit.calls = std::move(c); }

  std::string text_;
  std::u32string code_points_;
  std::size_t caret_ = 0;
  bool focused_ = false;
  bool notifying_ = false;
  double caret_epoch_ = 0;  // real time the caret last moved (it shows at once)
};

}  // namespace engine
