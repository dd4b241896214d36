// Graphics quality settings: every setting the game's presets write, kept by each engine
// (they survive scene changes; QualitySettings::of(engine)). The renderer honours
// anti-aliasing, vertical sync, shadow distance and cascades, pixel light count and the
// target frame rate (see Screen), and keeps the others so that they read back as set.
#pragma once

namespace engine {

class Engine;

enum class AnisotropicFiltering { Disable, Enable, ForceEnable };

struct QualitySettings {
  int pixel_light_count = 4;
  int shadow_cascades = 1;
  float shadow_distance = 100;
  float lod_bias = 1;
  AnisotropicFiltering anisotropic_filtering = AnisotropicFiltering::Enable;
  int master_texture_limit = 0;
  int maximum_lod_level = 0;
  int particle_raycast_budget = 1024;
  bool soft_vegetation = true;
  int anti_aliasing = 0;  // MSAA samples as the level: 0 off, 1 -> 2x, 2 -> 4x
  bool realtime_reflection_probes = true;
  int blend_weights = 4;  // bones per vertex: 1, 2 or 4

  static QualitySettings& of(Engine& engine);
};

}  // namespace engine
