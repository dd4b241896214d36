// The five graphics presets behind the "Quality" setting, the display set-up made once
// at boot (frame rate and a lowered resolution for the two lowest presets on wide
// screens), and the shared part of applying the settings sliders.
#pragma once

#include <optional>

#include "engine/render/quality.h"

namespace engine {
class PreferenceStore;
class Screen;
}

namespace foundation {

struct QualityPreset {
  float shadow_distance;
  std::optional<int> shadow_cascades;  // blank: keeps the current value
  int anti_aliasing;
  int master_texture_limit;
  int particle_raycast_budget;
  int pixel_lights;
  bool realtime_reflection_probes;
  bool soft_vegetation;
  engine::AnisotropicFiltering anisotropic_filtering;
  int blend_weights;
  float lod_bias;
  int maximum_lod_level;
  int vsync_count;
  std::optional<float> far_clip;  // blank in the match table: the camera keeps its own
};

// The row whose number equals `quality` exactly (1.0 ... 5.0); none for any other value.
const QualityPreset* level_preset(float quality);
const QualityPreset* match_preset(float quality);

// Writes a row into an engine's rendering settings (and its screen's vertical sync).
void apply_preset(const QualityPreset& preset, engine::QualitySettings& quality, engine::Screen& screen);

// On phones and tablets: no vertical sync, 60 frames per second.
void apply_mobile_frame_rate(engine::Screen& screen);

// The boot-time display set-up: records the screen size on the first start and lowers
// the resolution for presets 1 and 2 on screens with an aspect ratio of 1.7 to 1.8.
// `camera_aspect` is the main camera's width / height.
void boot_display_setup(engine::Screen& screen, engine::PreferenceStore& store, float camera_aspect);

// Slider values stored as whole numbers (halves to the even neighbour).
void store_settings(engine::PreferenceStore& store, float sensitivity, float volume, float quality);

}  // namespace foundation
