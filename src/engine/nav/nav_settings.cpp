/*
 * Checks the scene's navigation settings as they are set and exposes them as named properties. A
 * value out of range is logged and moved to the nearest limit, so one bad field doesn't stop a
 * scene from getting usable settings. Nothing here rebuilds a mesh or touches the crowd; the
 * setters only store.
 */
#include "engine/nav/nav_settings.h"

#include <cmath>

#include "engine/log/log.h"

namespace engine {

// Both limits are inclusive. The fallback is the field's current value, used when the input has no
// nearest limit.
float NavSettings::checked(const char* field, float value, float low, float high, float fallback) const {
  if (std::isfinite(value) && value >= low && value <= high) return value;
  // For agent_slope, 120 becomes 89 and -5 becomes 0, but NaN or infinity keeps the slope already
  // set.
  const float used = std::isfinite(value) ? (value < low ? low : high) : fallback;
  log_error("NavSettings on " + name() + ": " + field + " " + format_float(value) + " must be " + format_float(low) +
            " to " + format_float(high) + "; using " + format_float(used));
  return used;
}

void NavSettings::set_agent_radius(float metres) { agent_radius_ = checked("agent_radius", metres, 0.05f, 50, agent_radius_); }
void NavSettings::set_agent_height(float metres) { agent_height_ = checked("agent_height", metres, 0.1f, 100, agent_height_); }
void NavSettings::set_agent_climb(float metres) { agent_climb_ = checked("agent_climb", metres, 0, 50, agent_climb_); }
void NavSettings::set_agent_slope(float degrees) { agent_slope_ = checked("agent_slope", degrees, 0, 89, agent_slope_); }
void NavSettings::set_cell_size(float metres) {
  // Zero skips the check because it asks for a size derived from the agent radius, and the range
  // would raise it to 0.02. Other small or negative values do go through it: both 0.01 and -1
  // become 0.02.
  cell_size_ = metres == 0 ? 0 : checked("cell_size", metres, 0.02f, 5, cell_size_);
}
void NavSettings::set_cell_height(float metres) {
  cell_height_ = metres == 0 ? 0 : checked("cell_height", metres, 0.01f, 5, cell_height_);
}
// An int is always finite, so this clamps by itself and needs no fallback: 8 becomes 16 and 1000
// becomes 512.
void NavSettings::set_tile_size(int voxels) {
  if (voxels < 16 || voxels > 512) {
    const int used = voxels < 16 ? 16 : 512;
    log_error("NavSettings on " + name() + ": tile_size " + std::to_string(voxels) + " must be 16 to 512; using " +
              std::to_string(used));
    voxels = used;
  }
  tile_size_ = voxels;
}
void NavSettings::set_crowd_rate(int steps_per_second) {
  // Zero is let through as the every-frame setting. A rate of 3 or -1 becomes 5, not 0, and 300
  // becomes 240.
  if (steps_per_second != 0 && (steps_per_second < 5 || steps_per_second > 240)) {
    const int used = steps_per_second < 5 ? 5 : 240;
    log_error("NavSettings on " + name() + ": crowd_rate " + std::to_string(steps_per_second) +
              " must be 0 (every frame) or 5 to 240; using " + std::to_string(used));
    steps_per_second = used;
  }
  crowd_rate_ = steps_per_second;
}
void NavSettings::set_min_region_area(float square_metres) {
  min_region_area_ = checked("min_region_area", square_metres, 0, 10000, min_region_area_);
}

// Values written by name go through the setters, so they are clamped and logged like any others.
void NavSettings::describe(ClassBuilder<NavSettings>& c) {
  c.property("agent_radius", &NavSettings::agent_radius, &NavSettings::set_agent_radius)
      .property("agent_height", &NavSettings::agent_height, &NavSettings::set_agent_height)
      .property("agent_climb", &NavSettings::agent_climb, &NavSettings::set_agent_climb)
      .property("agent_slope", &NavSettings::agent_slope, &NavSettings::set_agent_slope)
      .property("cell_size", &NavSettings::cell_size, &NavSettings::set_cell_size)
      .property("cell_height", &NavSettings::cell_height, &NavSettings::set_cell_height)
      .property("tile_size", &NavSettings::tile_size, &NavSettings::set_tile_size)
      .property("min_region_area", &NavSettings::min_region_area, &NavSettings::set_min_region_area)
      .property("layer_mask", &NavSettings::layer_mask, &NavSettings::set_layer_mask)
      .property("crowd_rate", &NavSettings::crowd_rate, &NavSettings::set_crowd_rate)
      .property("cache_folder", &NavSettings::cache_folder, &NavSettings::set_cache_folder);
}

}  // namespace engine
