// The editor's immediate-mode widgets. Each frame the panels declare their widgets in
// drawing order (buttons, switches, text and number fields, drop-down lists, scrolled
// lists); each call draws the widget and says what the pointer and keys did to it in
// this frame's input step. Rectangles are in window pixels from the top-left (y down).
// What is drawn is queued and handed to the overlay at the end of the frame; popups and
// dialogs lie above the panels and take the pointer from what they cover.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/editor/input_queue.h"
#include "engine/math/color.h"
#include "engine/math/rect.h"
#include "engine/text/text_layout.h"

namespace engine {
class OverlayQueue;
}

namespace engine::editor {

namespace theme {
inline constexpr int kFont = 13;
inline constexpr float kRow = 20;
inline constexpr Color kPanel{0.11f, 0.12f, 0.15f, 0.97f};
inline constexpr Color kPanelDark{0.07f, 0.08f, 0.10f, 0.98f};
inline constexpr Color kField{0.17f, 0.19f, 0.23f, 1};
inline constexpr Color kFieldHot{0.22f, 0.25f, 0.31f, 1};
inline constexpr Color kButton{0.22f, 0.25f, 0.31f, 1};
inline constexpr Color kButtonHot{0.29f, 0.33f, 0.41f, 1};
inline constexpr Color kButtonDown{0.35f, 0.45f, 0.62f, 1};
inline constexpr Color kSelected{0.24f, 0.36f, 0.56f, 1};
inline constexpr Color kText{0.90f, 0.92f, 0.95f, 1};
inline constexpr Color kDim{0.56f, 0.60f, 0.67f, 1};
inline constexpr Color kAccent{1.0f, 0.78f, 0.30f, 1};
inline constexpr Color kBorder{1, 1, 1, 0.10f};
inline constexpr Color kFocus{0.45f, 0.65f, 1.0f, 1};
}  // namespace theme

class Gui {
 public:
  // ---- the frame ---------------------------------------------------------------------
  void begin(const InputStep& input, Vec2 screen_size);
  // Ends the frame's widgets (closes popups clicked away from) and hands the drawing to
  // an engine's overlay queue.
  void flush(OverlayQueue& queue);
  const InputStep& input() const { return input_; }
  Vec2 pointer() const { return pointer_; }  // from the top-left
  Vec2 screen() const { return screen_; }
  // A text field has the keyboard: the editor's shortcuts wait.
  bool typing() const { return !focus_.empty(); }
  // Drops the keyboard focus and open popups (the scene changed under them).
  void reset_focus();
  // Gives the text field `id` the keyboard with `text` typed in it (a command line opened
  // by a key).
  void focus(std::string_view id, std::string text);
  bool focused(std::string_view id) const { return focus_ == id; }
  // The texts drawn in the last finished frame, in order (tests read what is shown).
  const std::vector<std::string>& texts() const { return texts_shown_; }

  // ---- drawing -----------------------------------------------------------------------
  void fill(Rect r, Color c, float radius = 0);
  void frame(Rect r, Color c, float thickness = 1);
  void text(Rect r, std::string_view s, Color c = theme::kText, TextAnchor align = TextAnchor::MiddleLeft,
            int size = theme::kFont, bool bold = false);
  void line(Vec2 a, Vec2 b, float width, Color c);
  void disc(Vec2 centre, float radius, Color c);
  void push_clip(Rect r);
  void pop_clip();
  static float measure(std::string_view s, int size = theme::kFont, bool bold = false);
  // The longest start of `s` that fits `width` (with "…" when cut).
  static std::string fit(std::string_view s, float width, int size = theme::kFont);

  // ---- layers --------------------------------------------------------------------------
  // What follows until end_layer() lies above everything declared so far this frame and
  // keeps the pointer from what it covers (`covers`, as drawn; a dialog covers the screen).
  void begin_layer(Rect covers);
  void end_layer();

  // ---- pointer -------------------------------------------------------------------------
  // The pointer is over `r` and nothing above it takes it.
  bool hovered(Rect r) const;
  // A press of `button` on `r` this step: `id` holds the pointer until it is let go.
  bool press(std::string_view id, Rect r, PointerButton button = PointerButton::Left);
  // `id` holds the pointer (pressed on it and not let go yet).
  bool holding(std::string_view id) const { return active_ == id; }
  // `id` was let go this step (after a press on it); `over` tells whether on `r`.
  bool released(std::string_view id) const { return released_ == id; }

  // ---- widgets -------------------------------------------------------------------------
  // Clicked: pressed and let go on it.
  bool button(std::string_view id, Rect r, std::string_view caption, bool enabled = true, bool selected = false);
  // A switch with a caption after it; true when clicked (the value is flipped).
  bool checkbox(std::string_view id, Rect r, bool& value, std::string_view caption = {});
  // Shows `value`; a click gives it the keyboard (what it shows is taken as typed over);
  // Return, Tab or a click elsewhere hands back what was typed in `out` (true once);
  // Escape drops it.
  bool text_field(std::string_view id, Rect r, const std::string& value, std::string& out,
                  std::string_view placeholder = {});
  // A field that keeps what is typed as it is typed (a filter): true when it changed.
  bool live_field(std::string_view id, Rect r, std::string& value, std::string_view placeholder = {});
  // A button showing `caption` that opens a list of `items` below it (with a filter
  // field when the list is long); true once an item was chosen, its index in `chosen`.
  bool dropdown(std::string_view id, Rect r, std::string_view caption, const std::vector<std::string>& items,
                int& chosen);
  // The same with the items made only when the list opens (long lists of objects); the
  // item chosen comes back in `item` too.
  using Items = std::function<std::vector<std::string>()>;
  bool dropdown(std::string_view id, Rect r, std::string_view caption, const Items& items, int& chosen,
                std::string& item);
  // Draws the open list, if any; call once the panels are declared.
  void popups();

  // Scrolled area: returns the offset (pixels) for content of `content_height`; the
  // wheel over it and a drag of its bar move it. Clips until end_scroll().
  float begin_scroll(std::string_view id, Rect area, float content_height);
  void end_scroll();
  // Brings a band of the content (offset from the top) into view on the next frame.
  void scroll_to(std::string_view id, float top, float height);

  // ---- what was drawn, for scripts and tests ---------------------------------------------
  struct Widget {
    std::string id, caption;
    Rect rect;
    bool enabled = true;
  };
  // Notes a widget drawn by hand (a row of a list) for find_widget.
  void record(std::string_view id, std::string_view caption, Rect r, bool enabled = true);
  // The widgets of the last finished frame, in drawing order.
  const std::vector<Widget>& widgets() const { return shown_; }
  // The last finished frame's widget whose id (or else caption) is `name`, preferring one
  // on top; nothing when there is none.
  std::optional<Widget> find_widget(std::string_view name) const;

 private:
  struct Cmd {
    enum Kind { Fill, Frame, Text, Line, Disc } kind;
    Rect rect;
    Color color;
    float radius = 0;  // Fill: corners; Frame: thickness; Line: width; Disc: radius
    std::string text;
    TextAnchor align = TextAnchor::MiddleLeft;
    int size = theme::kFont;
    bool bold = false;
    Vec2 a, b;
    int clip = -1;  // index into clips_
    int layer = 0;
  };
  struct Scroll {
    float offset = 0;
    std::optional<float> want_top, want_height;
    float drag_from = 0, drag_offset = 0;
  };
  struct Popup {
    std::string id;
    Rect anchor;
    std::vector<std::string> items;
    std::string filter;
    float scroll = 0;
  };
  // Where an open list lies: its frame, its rows' band and the items its filter shows.
  struct PopupLayout {
    Rect area, list;
    std::vector<int> shown;
    bool filtered = false;
  };
  PopupLayout popup_layout(const Popup& p) const;
  Rect popup_row(const Popup& p, const PopupLayout& l, std::size_t k) const;
  void take_popup_pick();
  void add(Cmd c);
  bool field(std::string_view id, Rect r, const std::string& value, std::string& out, bool live,
             std::string_view placeholder);
  void edit_keys(bool& commit, bool& cancel);
  Rect clip_now() const;

  InputStep input_;
  Vec2 pointer_, screen_;
  std::vector<Cmd> cmds_;
  std::vector<Rect> clips_;      // every clip rectangle of the frame
  std::vector<int> clip_stack_;  // indices into clips_
  int layer_ = 0;
  std::vector<Rect> covers_, covers_last_;  // what layers cover, this and the last frame
  std::vector<int> cover_layer_, cover_layer_last_;
  std::string active_, released_;
  PointerButton active_button_ = PointerButton::Left;
  bool press_taken_ = false;  // a widget took this step's press
  // The keyboard: the field that has it, what is typed and where the caret is.
  std::string focus_, edit_;
  std::size_t caret_ = 0;
  bool typed_over_ = false;  // the shown value is still whole: typing replaces it
  bool focus_seen_ = false;  // the focused field was declared this frame
  std::map<std::string, Scroll, std::less<>> scrolls_;
  std::optional<Popup> popup_;
  struct Chosen {
    std::string id, item;
    int index = -1;
  };
  std::optional<Chosen> chosen_;  // a popup's pick, for its dropdown
  std::vector<Widget> widgets_, shown_;
  std::vector<std::string> texts_shown_;
};

}  // namespace engine::editor
