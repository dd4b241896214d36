// The one single-channel image that holds every rasterised glyph and the interface's
// shape masks (rounded corners, rings, soft shadows), so that a whole screen of panels
// and text draws from one image in few batches. Regions are packed on shelves; when
// the image is full it grows (regions keep their pixel places) or, at its largest size,
// starts over, which changes generation() so that cached regions are made again.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "engine/math/pixel_image.h"
#include "engine/math/rect.h"

namespace engine {

// A place in the atlas, in pixels from the top-left corner.
struct AtlasRegion {
  int x = 0, y = 0, width = 0, height = 0;
  std::uint64_t generation = 0;  // the atlas generation it belongs to
};

class GlyphAtlas {
 public:
  static constexpr int kInitialSize = 1024;
  static constexpr int kMaxSize = 4096;

  // This thread's atlas: the engines taking turns on a thread draw from one, an engine
  // on another thread from its own.
  static GlyphAtlas& instance();

  // Copies a `width` x `height` coverage mask (rows from the top) into the atlas with a
  // one-pixel empty border around it. Returns nothing only for absurd sizes.
  std::optional<AtlasRegion> add(int width, int height, const std::uint8_t* coverage);
  // A fully covered region (solid fills sample its centre).
  const AtlasRegion& solid();

  // The current image. A grow or a start-over replaces it, so read it after adding.
  const std::shared_ptr<const PixelImage>& image() const { return image_const_; }
  int width() const { return image_->width; }
  int height() const { return image_->height; }
  // Changes when the atlas starts over: every region made before is gone.
  std::uint64_t generation() const { return generation_; }
  bool valid(const AtlasRegion& r) const { return r.generation == generation_ && r.width > 0; }

  // Texture coordinates of a region in the current image (0..1, y down), optionally
  // shrunk to the pixel centres of its border so that filtering never reads a neighbour.
  Rect uv(const AtlasRegion& r) const;
  Rect uv_inset(const AtlasRegion& r, float inset_pixels) const;

  // Drops everything (tests; also what a full atlas does by itself).
  void reset();

 private:
  GlyphAtlas();
  bool grow();
  std::optional<AtlasRegion> place(int width, int height);

  std::shared_ptr<PixelImage> image_;
  std::shared_ptr<const PixelImage> image_const_;
  std::uint64_t generation_ = 1;
  // Shelf packing: rows of regions of similar height.
  int shelf_x_ = 0, shelf_y_ = 0, shelf_height_ = 0;
  std::optional<AtlasRegion> solid_;
};

}  // namespace engine
