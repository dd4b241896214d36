// An image as CPU-side pixels: what a font rasterises its glyphs into and what the overlay
// draws. Whoever draws it uploads it again when its revision changes, so the code that fills
// it never touches a graphics API.
#pragma once

#include <cstdint>
#include <vector>

namespace engine {

// RGBA8 pixels, rows from the top. Bump `revision` after changing the pixels.
struct PixelImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgba;
  std::uint64_t revision = 1;
  // A single-channel image (font atlases): the colour's alpha is multiplied by it.
  bool alpha_only = false;
};

}  // namespace engine
