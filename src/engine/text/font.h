// Fonts for the interface and 3D text: DejaVu Sans (regular and bold) rasterised into
// glyph atlases, text measurement and line layout. Works without a window (layout and
// measurement headless); the atlas is a PixelImage that the renderer uploads.
// A character the font lacks draws as a placeholder box.
//
// All fonts share one single-channel atlas (GlyphAtlas, one byte per pixel, rows from
// the top). Glyphs are rasterised on first use, which may replace the atlas by a larger
// one: quads refer to atlas() as it is after the call that made them. Text of several
// lines should go through prepare() first so that no later line moves the atlas.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/math/pixel_image.h"
#include "engine/math/rect.h"
#include "engine/text/utf8.h"

namespace engine {

struct GlyphQuad {
  Rect area;  // pixels relative to the pen position (baseline), y up
  Rect uv;    // in the atlas, 0..1, y down (rows from the top)
};

class Font {
 public:
  static constexpr int kMinPixelSize = 2;
  static constexpr int kMaxPixelSize = 400;

  // The shared font at a pixel size (sizes are cached; bold selects DejaVu Sans Bold).
  // Sizes outside [kMinPixelSize, kMaxPixelSize] are clamped.
  static std::shared_ptr<Font> get(int pixel_size, bool bold = false);

  int pixel_size() const;
  bool bold() const;
  float ascent() const;       // above the baseline, pixels
  float descent() const;      // below the baseline, pixels (positive)
  float line_height() const;  // baseline to baseline
  float advance(char32_t c) const;
  // Extra advance between two characters (usually negative or zero).
  float kerning(char32_t left, char32_t right) const;
  // False for characters that draw as the placeholder box.
  bool has_glyph(char32_t c) const;
  // Width of one line of UTF-8 text (invalid bytes count as placeholder boxes).
  float measure(std::string_view utf8) const;
  float measure(std::u32string_view text) const;
  // Appends a quad per visible character of one line, starting at `pen` on the baseline;
  // returns the pen's x after the line. Quad areas are in the frame of `pen` (pixels, y
  // up); the pen is snapped to whole pixels per glyph so that text stays crisp.
  float layout_line(std::string_view utf8, Vec2 pen, std::vector<GlyphQuad>& out) const;
  float layout_line(std::u32string_view text, Vec2 pen, std::vector<GlyphQuad>& out) const;
  // Rasterises every glyph of `text` now (see the note at the top).
  void prepare(std::u32string_view text) const;
  const std::shared_ptr<const PixelImage>& atlas() const;
  // The atlas generation the last quads were made for (see GlyphAtlas::generation).
  std::uint64_t atlas_generation() const;

  ~Font();

 private:
  struct Impl;
  explicit Font(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

// Decodes UTF-8; invalid sequences give U+FFFD.
std::u32string decode_utf8(std::string_view utf8);

}  // namespace engine
