// Lays out a block of text in a rectangle: line breaks, word wrapping, the nine
// alignments, line spacing, truncation of lines that do not fit, and "best fit" (the
// largest size in a range at which the text fits). Used by interface texts, immediate
// labels and 3D text meshes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/math/rect.h"
#include "engine/text/font.h"

namespace engine {

enum class TextAnchor {
  UpperLeft, UpperCenter, UpperRight,
  MiddleLeft, MiddleCenter, MiddleRight,
  LowerLeft, LowerCenter, LowerRight,
};

struct TextLayoutSettings {
  int pixel_size = 14;
  bool bold = false;
  TextAnchor alignment = TextAnchor::UpperLeft;
  bool wrap = true;              // break lines at the rectangle's width
  bool truncate = false;         // drop lines that would reach below the rectangle
  float line_spacing = 1.0f;     // times the font's line height
  bool best_fit = false;         // shrink (or grow) to the largest size that fits
  int min_pixel_size = 10, max_pixel_size = 40;
  std::size_t max_glyphs = 10000;  // a limit for absurdly long texts
};

struct TextLine {
  std::size_t begin = 0, end = 0;  // code point range in the decoded text
  float x = 0, baseline = 0;       // pen start, in the rectangle's frame (pixels, y up)
  float width = 0;
};

struct TextLayout {
  std::vector<GlyphQuad> quads;  // pixels, in the frame of the rectangle given
  std::vector<TextLine> lines;
  std::shared_ptr<Font> font;    // at the size chosen
  int pixel_size = 0;
  Vec2 extent;                   // width of the widest line, height of the block
  bool truncated = false;        // lines or glyphs were left out
  std::uint64_t atlas_generation = 0;
};

// Lays out `text` (decoded) inside `rect`. Quads come out in the rectangle's frame.
TextLayout layout_text(const std::u32string& text, Rect rect, const TextLayoutSettings& settings);
// Just the line breaks at a font and width (no quads).
std::vector<TextLine> break_lines(const std::u32string& text, const Font& font, float width, bool wrap);
// Width and height that `text` needs at a pixel size.
Vec2 measure_text(const std::u32string& text, const Font& font, float width, bool wrap, float line_spacing);

}  // namespace engine
