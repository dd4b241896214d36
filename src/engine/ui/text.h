// A block of text in DejaVu Sans: size in canvas units, bold, colour, the nine
// alignments, wrapping, truncation, line spacing, "best fit" (shrinks to the largest size
// in [min_size, max_size] at which it fits its rectangle) and an optional drop shadow.
// Any Unicode text works; characters the font lacks draw as boxes.
#pragma once

#include <memory>
#include <string>

#include "engine/text/text_layout.h"
#include "engine/ui/graphic.h"

namespace engine {

class Text final : public Graphic {
 public:
  int font_size = 14;
  bool bold = false;
  TextAnchor alignment = TextAnchor::UpperLeft;
  bool wrap = true;
  bool truncate = false;
  bool best_fit = false;
  int min_size = 10, max_size = 40;
  float line_spacing = 1;
  // A drop shadow behind the glyphs; none while its colour is clear.
  Color shadow_color = Color::clear();
  Vec2 shadow_offset{1, -1};

  const std::string& text() const { return text_; }
  void set_text(const std::string& text);
  // The size the text is drawn at (after best fit), in canvas units.
  int resolved_font_size() const;
  // The room the text needs at its font size: unwrapped width, and height at its width.
  float preferred_width() const;
  float preferred_height() const;

  // ---- for text entry ------------------------------------------------------------------
  const std::u32string& code_points() const { return decoded_; }
  // Window pixels of the caret before code point `index` (bottom of the line) and the
  // line's height.
  Vec2 caret_position(std::size_t index, float* line_height = nullptr);
  // The code point boundary nearest to a window position.
  std::size_t index_at(Vec2 screen_point);
  // Shifts the glyphs left by `pixels` and clips them to the rectangle.
  void set_horizontal_scroll(float pixels) { scroll_ = pixels; }
  float horizontal_scroll() const { return scroll_; }
  bool clips_to_rect() const { return clip_; }
  void set_clips_to_rect(bool clip) { clip_ = clip; }

  void populate(std::vector<OverlayVertex>& out, const DrawContext& context) override;

  static void describe(ClassBuilder<Text>& c);

 private:
  struct LayoutKey {
    std::uint64_t text_version = 0;
    float width = -1, height = -1, unit = 0;
    int font_size = 0, min_size = 0, max_size = 0;
    bool bold = false, wrap = false, truncate = false, best_fit = false;
    TextAnchor alignment = TextAnchor::UpperLeft;
    float line_spacing = 0;
    const OverlayImage* atlas = nullptr;
    bool operator==(const LayoutKey&) const = default;
  };
  TextLayoutSettings settings(float unit) const;
  // Lays out at a screen rectangle when anything that matters changed.
  const TextLayout& layout_for(Rect screen_rect, float unit);
  // The current screen rectangle and scale, when no drawing pass has told them.
  const TextLayout& layout_now();

  std::string text_;
  std::u32string decoded_;
  std::uint64_t text_version_ = 1;
  LayoutKey key_;
  TextLayout layout_;
  Vec2 origin_;   // window pixel of the layout's lower-left corner
  float unit_ = 1;
  float scroll_ = 0;
  bool clip_ = false;
};

}  // namespace engine
