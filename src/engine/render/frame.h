// One frame as the backend receives it: per-object instance data and, per camera, its
// matrices, lights, shadow cascades and instanced draw batches. Built on the CPU by the
// frame builder without touching the graphics API, so the null device and the
// benchmarks run the same path.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/math/color.h"
#include "engine/math/mat4.h"
#include "engine/math/rect.h"
#include "engine/render/camera.h"
#include "engine/render/mesh.h"

namespace engine {

struct PixelImage;
class OverlayQueue;

// 72 bytes per drawn object.
struct FrameInstance {
  float model[16];
  std::uint32_t tint;    // pack_rgba8
  std::uint32_t params;  // byte 0: emission 0..255, byte 1: receives shadows (255) or not (0)
};

struct DrawBatch {
  const Mesh* mesh = nullptr;
  std::uint32_t first = 0;  // into FramePacket::instances
  std::uint32_t count = 0;
};

struct PointLightData {
  Vec3 position;
  float range = 10;
  Vec3 color;  // linear, times intensity
  bool directional = false;  // then `position` is the direction the light travels
};

constexpr int kMaxCascades = 4;
constexpr int kMaxPixelLights = 8;   // besides the main light
constexpr int kMaxVertexLights = 4;

struct ShadowCascade {
  Mat4 view_proj;         // world to the cascade's clip space
  float split_far = 0;    // view depth where the next cascade takes over
  float texel_world = 0;  // size of one shadow texel in metres
  std::vector<DrawBatch> casters;
};

// A camera-facing text: quads in the text's own plane (metres) around `anchor`.
struct TextVertex {
  Vec2 offset;
  Vec2 uv;
};
struct TextDraw {
  Vec3 anchor;
  Color color;
  std::vector<TextVertex> triangles;  // three per triangle
  std::shared_ptr<const PixelImage> atlas;
};

struct ViewPacket {
  Mat4 view, projection, view_proj;
  Vec3 eye, forward, right, up;
  float near_clip = 0.3f, far_clip = 1000;
  int x = 0, y = 0, width = 0, height = 0;  // pixels
  CameraClear clear = CameraClear::Sky;
  Color background;
  // Look
  Color sky, horizon, ground, ambient_sky, ambient_ground;
  bool fog = true;
  float fog_start = 0, fog_end = 1000;
  // Lights
  bool has_main_light = false;
  Vec3 main_light_direction;  // the way the light travels
  Vec3 main_light_color;      // linear, times intensity
  std::vector<PointLightData> pixel_lights, vertex_lights;
  // Shadows
  int cascade_count = 0;
  float shadow_distance = 0;
  ShadowCascade cascades[kMaxCascades];
  // Draws: the solid world, then what is see-through (blob shadows, water, smoke and
  // fire), back to front after the sky.
  std::vector<DrawBatch> opaque;
  std::vector<DrawBatch> blended;
  std::vector<TextDraw> texts;
  // Post
  bool blur = false;
  float blur_radius = 0;
  int blur_iterations = 0;
};

struct FramePacket {
  int width = 0, height = 0;
  int msaa_samples = 0;
  std::vector<FrameInstance> instances;
  std::vector<ViewPacket> views;
  const OverlayQueue* overlay = nullptr;

  void clear() {
    instances.clear();
    views.clear();
    overlay = nullptr;
  }
};

}  // namespace engine
