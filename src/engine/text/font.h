// Fonts for the interface and 3D text: DejaVu Sans (regular and bold) rasterised into
// glyph atlases, text measurement and line layout. Works without a window (layout and
// measurement headless); the atlas is an OverlayImage that the renderer uploads.
// A character the font lacks draws as a placeholder box.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/math/rect.h"
#include "engine/render/overlay.h"

namespace engine {

struct GlyphQuad {
  Rect area;  // pixels relative to the pen position (baseline), y up
  Rect uv;    // in the atlas, 0..1, y down (rows from the top)
};

class Font {
 public:
  // The shared font at a pixel size (sizes are cached; bold selects DejaVu Sans Bold).
  static std::shared_ptr<Font> get(int pixel_size, bool bold = false);

  int pixel_size() const;
  float ascent() const;       // above the baseline, pixels
  float descent() const;      // below the baseline, pixels (positive)
  float line_height() const;  // baseline to baseline
  float advance(char32_t c) const;
  // Width of one line of UTF-8 text (invalid bytes count as placeholder boxes).
  float measure(std::string_view utf8) const;
  // Appends a quad per visible character of one line, starting at `pen` on the baseline;
  // returns the pen's x after the line.
  float layout_line(std::string_view utf8, Vec2 pen, std::vector<GlyphQuad>& out) const;
  const std::shared_ptr<const OverlayImage>& atlas() const;

  ~Font();

 private:
  struct Impl;
  explicit Font(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

// Decodes UTF-8; invalid sequences give U+FFFD.
std::u32string decode_utf8(std::string_view utf8);

}  // namespace engine
