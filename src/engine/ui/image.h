// A filled shape: rectangle, rounded panel, pill or circle, or one of the small icons
// (check mark, arrows, cross, dot); optionally with a vertical gradient, an outline and
// a soft drop shadow; or a picture (a sprite) tinted by its colour. Sizes are in
// canvas units.
#pragma once

#include "engine/ui/graphic.h"
#include "engine/ui/mesh.h"
#include "engine/ui/sprite.h"

namespace engine {

class Image final : public Graphic {
 public:
  enum class Shape { Rectangle, Rounded, Pill, Check, ArrowDown, ArrowUp, Cross, Dot };

  Shape shape = Shape::Rectangle;
  float corner_radius = 8;
  // A vertical gradient: `color` at the top, `gradient_color` at the bottom.
  bool gradient = false;
  Color gradient_color = Color::white();
  // An outline inside the rectangle; none at width 0.
  float outline_width = 0;
  Color outline_color = Color::black();
  // A soft shadow under the shape; none at size 0 or a clear colour.
  float shadow_size = 0;
  Color shadow_color{0, 0, 0, 0.35f};
  Vec2 shadow_offset{0, -3};
  // A picture instead of a shape; kept at its aspect ratio (centred) when asked.
  std::shared_ptr<const Sprite> sprite;
  bool preserve_aspect = false;

  void populate(std::vector<OverlayVertex>& out, const DrawContext& context) override;
  std::shared_ptr<const OverlayImage> picture() const override { return sprite ? sprite->image() : nullptr; }

  static void describe(ClassBuilder<Image>& c);
};

}  // namespace engine
