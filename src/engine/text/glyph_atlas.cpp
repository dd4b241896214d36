/*
 * Packs coverage masks into one square single-channel image, left to right on shelves stacked
 * along y. add() takes a spot from place(), which opens a shelf, grows the image or starts over
 * until the padded mask fits, and then copies the rows in. Texture coordinates divide by the
 * current image size, so they must be worked out again after an add that replaced the image.
 */
#include "engine/text/glyph_atlas.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/log/log.h"

namespace engine {

namespace {

std::shared_ptr<PixelImage> blank_image(int size) {
  auto img = std::make_shared<PixelImage>();
  img->width = size;
  img->height = size;
  img->alpha_only = true;
  img->rgba.assign(size_t(size) * size, 0);
  return img;
}

}  // namespace

GlyphAtlas& GlyphAtlas::instance() {
  thread_local GlyphAtlas atlas;
  return atlas;
}

GlyphAtlas::GlyphAtlas() { reset(); }

void GlyphAtlas::reset() {
  // Numbering carries on from the old image, so a reset never repeats a revision; the
  // constructor's call finds no image and starts at 1.
  const std::uint64_t revision = image_ ? image_->revision + 1 : 1;
  image_ = blank_image(kInitialSize);
  image_->revision = revision;
  image_const_ = image_;
  ++generation_;
  shelf_x_ = shelf_y_ = shelf_height_ = 0;
  solid_.reset();
}

bool GlyphAtlas::grow() {
  const int old_w = image_->width, old_h = image_->height;
  if (old_w >= kMaxSize) return false;
  // A new image, so that batches already queued keep the one their coordinates fit.
  auto bigger = blank_image(old_w * 2);
  // Rows are copied one by one because the stride doubles. The shelf cursor stays put, so the open
  // shelf simply continues into the new right half.
  for (int y = 0; y < old_h; ++y)
    std::memcpy(&bigger->rgba[size_t(y) * bigger->width], &image_->rgba[size_t(y) * old_w], size_t(old_w));
  bigger->revision = image_->revision + 1;
  image_ = std::move(bigger);
  image_const_ = image_;
  return true;
}

std::optional<AtlasRegion> GlyphAtlas::place(int w, int h) {
  const int padded_w = w + 2, padded_h = h + 2;
  // The longest run takes six attempts: two grows from 1024 to 4096, a reset, two more grows, then
  // a fit.
  for (int attempt = 0; attempt < 8; ++attempt) {
    const int size = image_->width;
    if (shelf_x_ + padded_w > size) {
      shelf_y_ += shelf_height_;
      shelf_x_ = 0;
      shelf_height_ = 0;
    }
    if (shelf_y_ + padded_h <= size && padded_w <= size) {
      // A 10 x 12 mask at cursor (0, 0) gets region (1, 1), moves the cursor to x = 12 and makes
      // the shelf at least 14 high.
      AtlasRegion r{shelf_x_ + 1, shelf_y_ + 1, w, h, generation_};
      shelf_x_ += padded_w;
      shelf_height_ = std::max(shelf_height_, padded_h);
      return r;
    }
    if (!grow()) {
      log_info("Glyph atlas full: starting over");
      reset();
    }
  }
  return std::nullopt;
}

std::optional<AtlasRegion> GlyphAtlas::add(int w, int h, const std::uint8_t* coverage) {
  if (w <= 0 || h <= 0 || w > kMaxSize / 2 || h > kMaxSize / 2) return std::nullopt;
  auto r = place(w, h);
  if (!r) return std::nullopt;
  // Null coverage still reserves the region and leaves it at zero.
  if (coverage) {
    for (int y = 0; y < h; ++y)
      std::memcpy(&image_->rgba[size_t(r->y + y) * image_->width + r->x], coverage + size_t(y) * w, size_t(w));
  }
  ++image_->revision;
  return r;
}

const AtlasRegion& GlyphAtlas::solid() {
  if (!solid_ || !valid(*solid_)) {
    std::vector<std::uint8_t> full(16, 255);
    solid_ = add(4, 4, full.data());
  }
  return *solid_;
}

Rect GlyphAtlas::uv(const AtlasRegion& r) const {
  const float iw = 1.0f / float(image_->width), ih = 1.0f / float(image_->height);
  return Rect(float(r.x) * iw, float(r.y) * ih, float(r.width) * iw, float(r.height) * ih);
}

Rect GlyphAtlas::uv_inset(const AtlasRegion& r, float inset) const {
  const float iw = 1.0f / float(image_->width), ih = 1.0f / float(image_->height);
  return Rect((float(r.x) + inset) * iw, (float(r.y) + inset) * ih, std::max(0.0f, float(r.width) - 2 * inset) * iw,
              std::max(0.0f, float(r.height) - 2 * inset) * ih);
}

}  // namespace engine
