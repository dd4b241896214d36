// The root of a screen of widgets: a canvas overlays the window and scales its units
// with the window's size (a reference resolution matched on width, height or between),
// so that its rectangle's height is the screen height in canvas units. Also the two
// helpers that act on whole subtrees of widgets: a canvas group (alpha, interactable,
// raycast blocking) and a rectangle mask (clips drawing and pointer hits to its rect).
#pragma once

#include "engine/audio/audio_source.h"
#include "engine/core/component.h"
#include "engine/core/registry.h"
#include "engine/math/vec.h"

namespace engine {

class Canvas final : public Component {
 public:
  enum class ScaleMode { ConstantPixelSize, ScaleWithScreenSize };

  // Drawing order among canvases: higher sorts on top.
  int sort_order = 0;
  ScaleMode scale_mode = ScaleMode::ScaleWithScreenSize;
  Vec2 reference_resolution{1280, 720};
  // 0 matches the width, 1 the height, in between blends them (logarithmically).
  float match_width_or_height = 0.5f;
  // For ConstantPixelSize: canvas units per pixel times this.
  float scale_factor = 1.0f;
  // Played when a button or toggle on it is clicked (none: silent), by `click_source`,
  // or by the canvas object's own AudioSource when that is empty.
  AudioClipRef click_sound;
  float click_volume = 0.6f;
  Handle<AudioSource> click_source;

  // Pixels per canvas unit at the window's current size.
  float current_scale() const;
  // The canvas rectangle's size in canvas units (window size / scale).
  Vec2 canvas_size() const;
  // A canvas below another canvas draws as part of that one.
  bool is_root() const;

  void on_create() override;
  void on_enable() override;
  void on_disable() override;

  static void describe(ClassBuilder<Canvas>& c);
};

class CanvasGroup final : public Component {
 public:
  float alpha = 1.0f;
  bool interactable = true;
  bool blocks_raycasts = true;
  bool ignore_parent_groups = false;

  static void describe(ClassBuilder<CanvasGroup>& c);
};

class RectMask final : public Component {
 public:
  // Extra pixels kept around the rectangle (negative: clip inside it).
  float padding = 0;
  static void describe(ClassBuilder<RectMask>& c);
};

}  // namespace engine
