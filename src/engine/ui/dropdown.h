// A drop-down list: shows the chosen option in its caption; a click opens the list of
// options above everything else, and picking one sets the value and runs the
// "on value changed" calls with its index.
#pragma once

#include <string>
#include <vector>

#include "engine/text/text_layout.h"
#include "engine/ui/selectable.h"

namespace engine {

class Text;

class Dropdown final : public Selectable {
 public:
  Handle<Text> caption_text;
  std::vector<std::string> options;
  UiEvent<int> on_value_changed;
  // The open list's look (canvas units; item height 0: the drop-down's own height).
  int item_font_size = 16;
  float item_height = 0;
  Color list_color{0.12f, 0.14f, 0.18f, 1};
  Color item_text_color{0.92f, 0.94f, 0.97f, 1};
  Color highlight_color{0.25f, 0.55f, 0.95f, 0.9f};

  int value() const { return value_; }
  void set_value(int v) { set(v, true); }
  void set_value_without_notify(int v) { set(v, false); }
  void set_options(std::vector<std::string> list);
  void add_options(const std::vector<std::string>& list);
  void clear_options();
  // Shows options[value] in the caption.
  void refresh_shown_value();

  bool is_expanded() const { return expanded_; }
  void show();
  void hide();

  std::uint32_t pointer_events() const override { return Selectable::pointer_events() | kPointerClick; }
  bool on_pointer_click(const PointerEvent&) override;

  // ---- the open list, for the event system and the drawing pass ---------------------
  Rect list_rect() const;
  // The option under a window point, or -1.
  int item_at(Vec2 screen_point) const;
  void hover_item(int index) { hovered_item_ = index; }
  void choose_item(int index);
  void scroll_list(float steps);
  void populate_list(std::vector<OverlayVertex>& out);

  void on_enable() override;
  void on_disable() override;
  static void describe(ClassBuilder<Dropdown>& c);

 private:
  void set(int v, bool notify);
  float item_pixels() const;
  int visible_items() const;
  Rect item_rect(int visible_index) const;
  int stored_value() const { return value_; }
  void set_stored_value(int v);
  std::vector<PersistentCall> calls() const { return on_value_changed.calls; }
  void set_calls(std::vector<PersistentCall> c) { on_value_changed.calls = std::move(c); }

  int value_ = 0;
  bool expanded_ = false;
  int hovered_item_ = -1;
  int first_item_ = 0;
  std::vector<TextLayout> item_layouts_;
  std::vector<std::string> laid_out_options_;
  float laid_out_unit_ = 0;
  const OverlayImage* laid_out_atlas_ = nullptr;
};

}  // namespace engine
