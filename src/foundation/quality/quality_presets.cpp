/*
 * Maps a quality number from 1 to 5 to a row of one of two fixed tables and copies that row into
 * the rendering settings. A lookup gives null for any other number, so callers must test the
 * pointer before applying it. The boot set-up shares the preference store with store_settings: it
 * reads the quality saved there, so a newly saved value affects the resolution only when the
 * set-up next runs.
 */
#include "foundation/quality/quality_presets.h"

#include "engine/math/rounding.h"
#include "engine/math/vec.h"
#include "engine/prefs/preference_store.h"
#include "engine/render/screen.h"
#include "foundation/prefs/keys.h"

namespace foundation {

using engine::AnisotropicFiltering;

namespace {

// shadow distance, cascades, AA, texture limit, ray budget, pixel lights, probes, soft
// vegetation, anisotropic, blend weights, LOD bias, max LOD, vsync, far clip
const QualityPreset kLevelPresets[5] = {
    {0, std::nullopt, 0, 0, 64, 0, false, false, AnisotropicFiltering::Disable, 1, 0.3f, 0, 0, 80.0f},
    {0, std::nullopt, 0, 0, 128, 1, false, false, AnisotropicFiltering::Disable, 1, 1, 0, 1, 90.0f},
    {0, std::nullopt, 0, 0, 256, 1, false, false, AnisotropicFiltering::Disable, 1, 1, 0, 1, 150.0f},
    {0, std::nullopt, 1, 0, 1024, 3, true, true, AnisotropicFiltering::Enable, 4, 1, 4, 1, 300.0f},
    {200, 4, 2, 0, 4096, 4, true, true, AnisotropicFiltering::ForceEnable, 4, 2, 8, 0, 2000.0f},
};

// Rows are filled by position, so a field added to QualityPreset needs its value at the same place
// in both tables.
const QualityPreset kMatchPresets[5] = {
    {0, std::nullopt, 0, 0, 10, 0, false, false, AnisotropicFiltering::Disable, 1, 0.3f, 0, 0, std::nullopt},
    {60, std::nullopt, 0, 0, 256, 1, false, false, AnisotropicFiltering::Disable, 1, 1, 0, 1, std::nullopt},
    {60, std::nullopt, 0, 0, 256, 2, false, false, AnisotropicFiltering::Disable, 2, 1, 2, 1, std::nullopt},
    {100, std::nullopt, 1, 0, 1024, 3, true, true, AnisotropicFiltering::Enable, 4, 1, 4, 0, std::nullopt},
    {200, 4, 2, 0, 4096, 4, true, true, AnisotropicFiltering::ForceEnable, 4, 2, 8, 0, std::nullopt},
};

// Compares exactly: 3.0 gives the third row, while 2.5, 0 or NaN match nothing and give null. The
// pointer refers to a constant table and stays valid, so nobody frees it.
const QualityPreset* row(const QualityPreset (&table)[5], float quality) {
  for (int i = 1; i <= 5; ++i)
    if (quality == float(i)) return &table[i - 1];
  return nullptr;
}

}  // namespace

const QualityPreset* level_preset(float quality) { return row(kLevelPresets, quality); }
const QualityPreset* match_preset(float quality) { return row(kMatchPresets, quality); }

// far_clip is not applied here, as no camera is passed in; the caller has to handle it.
void apply_preset(const QualityPreset& p, engine::QualitySettings& q, engine::Screen& screen) {
  q.shadow_distance = p.shadow_distance;
  // A blank leaves the earlier value in place: going from row 5 to row 4 keeps 4 cascades.
  if (p.shadow_cascades) q.shadow_cascades = *p.shadow_cascades;
  q.anti_aliasing = p.anti_aliasing;
  q.master_texture_limit = p.master_texture_limit;
  q.particle_raycast_budget = p.particle_raycast_budget;
  q.pixel_light_count = p.pixel_lights;
  q.realtime_reflection_probes = p.realtime_reflection_probes;
  q.soft_vegetation = p.soft_vegetation;
  q.anisotropic_filtering = p.anisotropic_filtering;
  q.blend_weights = p.blend_weights;
  q.lod_bias = p.lod_bias;
  q.maximum_lod_level = p.maximum_lod_level;
  screen.set_vsync_count(p.vsync_count);
}

void apply_mobile_frame_rate(engine::Screen& screen) {
  screen.set_vsync_count(0);
  screen.set_target_frame_rate(60);
}

void boot_display_setup(engine::Screen& screen, engine::PreferenceStore& store, float camera_aspect) {
  if (screen.is_mobile_platform()) apply_mobile_frame_rate(screen);
  const int q = store.get_int(keys::Quality, 4);
  const int h = store.get_int(keys::ResolutionH, -1);
  const int w = store.get_int(keys::ResolutionW, -1);
  // h and w keep what was read above, so a first start still sees -1 below. Once both keys exist
  // they are not rewritten here, so a lowered resolution does not replace the recorded size.
  if (h == -1 || w == -1) {
    store.set_int(keys::ResolutionH, screen.height());
    store.set_int(keys::ResolutionW, screen.width());
  }
  // Ratios from 1.7 up to 1.8 (16:9 among them) as their decimal text shows them.
  const bool wide = engine::format_float(camera_aspect).find("1.7") != std::string::npos;
  // A recorded height of 1440 gives 1920x1080, 1080 gives 1280x720, and 720 changes nothing. An
  // unknown height of -1 fails h > 720 by itself.
  if (q == 2 && h > 720 && wide) {
    if (h > 1080) screen.set_resolution(1920, 1080, true);
    else screen.set_resolution(1280, 720, true);
    return;
  }
  // The start that records the screen size knows no height yet and changes nothing.
  if (q == 1 && wide && h != -1) {
    if (h > 720) screen.set_resolution(1280, 720, true);
    else screen.set_resolution(640, 360, true);
  }
}

void store_settings(engine::PreferenceStore& store, float sensitivity, float volume, float quality) {
  store.set_int(keys::Sensitivity, engine::round_half_even(sensitivity));
  store.set_int(keys::Volume, engine::round_half_even(volume));
  // Rounding yields a whole number that row() can match: 3.5 is stored as 4, and 2.5 as 2.
  store.set_int(keys::Quality, engine::round_half_even(quality));
}

}  // namespace foundation
