// Pictures for images: a PNG file under assets/ (the asset kind "Sprite", loaded once
// and shared), kept as CPU pixels for the overlay. An image with a sprite draws it
// tinted by its colour.
#pragma once

#include <memory>
#include <string>

#include "engine/core/asset.h"
#include "engine/render/overlay.h"

namespace engine {

class Assets;

class Sprite final : public Asset {
 public:
  static constexpr const char* kKind = "Sprite";
  explicit Sprite(std::shared_ptr<const OverlayImage> image) : image_(std::move(image)) {}
  const char* kind() const override { return kKind; }
  const std::shared_ptr<const OverlayImage>& image() const { return image_; }
  int width() const { return image_->width; }
  int height() const { return image_->height; }

 private:
  std::shared_ptr<const OverlayImage> image_;
};

// Reads a PNG (or any picture stb_image knows) into RGBA rows from the top; null and
// `error` set when it cannot.
std::shared_ptr<const OverlayImage> read_picture(const std::string& path, std::string& error);
// Only the picture's size, read from its header: no pixels (for a program that never draws).
std::shared_ptr<const OverlayImage> read_picture_size(const std::string& path, std::string& error);
// Adds the "Sprite" kind to an asset cache (the interface system does it for its engine);
// without `pixels` a sprite knows its size only.
void register_ui_assets(Assets& assets, bool pixels = true);

}  // namespace engine
