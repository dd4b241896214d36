// 3D text that always faces the camera (name tags over tanks): a text, a colour and a
// line height in metres, centred on its object's position. Part of engine_render_text,
// which builds on the fonts.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/registry.h"
#include "engine/math/color.h"
#include "engine/render/frame.h"
#include "engine/render/render_world.h"

namespace engine {

class TextMesh final : public Component, public TextSource {
 public:
  static void describe(ClassBuilder<TextMesh>& c);

  std::string text;
  Color color = Color::white();
  float size = 0.6f;  // line height, metres (times the object's scale)
  bool bold = true;

  // The text's quads around the anchor, in metres; empty for an empty text.
  const std::vector<TextVertex>& layout();

  bool build_text(TextDraw& out) override;
  int text_layer() const override;
  void on_enable() override;
  void on_disable() override;

 private:
  std::vector<TextVertex> quads_;
  std::string laid_out_text_;
  float laid_out_size_ = -1;
  bool laid_out_bold_ = false;
  const void* laid_out_atlas_ = nullptr;
};

}  // namespace engine
