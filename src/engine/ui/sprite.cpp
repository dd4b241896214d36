/*
 * Reads picture files through stb_image and registers the loader that turns a file name into a
 * Sprite. The loader decodes pixels or reads just the size, as chosen at registration; failures
 * return null with a message in `error`.
 */
#include "engine/ui/sprite.h"

#include <cstring>

#include <stb_image.h>

#include "engine/core/assets.h"
#include "engine/core/internal/json.h"

namespace engine {

// Leaves `rgba` empty, so only width and height may be relied on.
std::shared_ptr<const OverlayImage> read_picture_size(const std::string& path, std::string& error) {
  int w = 0, h = 0, channels = 0;
  if (!stbi_info(path.c_str(), &w, &h, &channels)) {
    error = path + ": cannot be read as a picture (" + (stbi_failure_reason() ? stbi_failure_reason() : "unknown") + ")";
    return nullptr;
  }
  auto image = std::make_shared<OverlayImage>();
  image->width = w;
  image->height = h;
  return image;
}

std::shared_ptr<const OverlayImage> read_picture(const std::string& path, std::string& error) {
  int w = 0, h = 0, channels = 0;
  // The final 4 forces RGBA whatever the file holds; `channels` receives the file's own count.
  unsigned char* pixels = stbi_load(path.c_str(), &w, &h, &channels, 4);
  if (!pixels) {
    error = path + ": cannot be read as a picture (" + (stbi_failure_reason() ? stbi_failure_reason() : "unknown") + ")";
    return nullptr;
  }
  auto image = std::make_shared<OverlayImage>();
  image->width = w;
  image->height = h;
  // A 2 by 3 picture takes 24 bytes; casting first keeps the product out of int arithmetic.
  image->rgba.resize(size_t(w) * h * 4);
  std::memcpy(image->rgba.data(), pixels, image->rgba.size());
  stbi_image_free(pixels);
  return image;
}

void register_ui_assets(Assets& assets, bool pixels) {
  // A repeated registration changes nothing, so the first choice of `pixels` stands.
  if (assets.has_kind(Sprite::kKind)) return;
  assets.register_kind(Sprite::kKind, [pixels](Assets& a, const JsonNode& node, std::string& error) -> AssetRef {
    const nlohmann::json& spec = node.json;
    if (!spec.is_string()) {
      error = "a sprite is named by its file under assets/";
      return nullptr;
    }
    const std::string file = a.resolve(spec.get<std::string>()).string();
    auto image = pixels ? read_picture(file, error) : read_picture_size(file, error);
    if (!image) return nullptr;
    return std::make_shared<Sprite>(std::move(image));
  });
}

}  // namespace engine
