// Turns the render world into a FramePacket on the CPU: sorts the cameras, ranks the
// lights against the pixel-light budget, fits the shadow cascades, culls objects per
// view and per cascade and groups them into instanced batches by mesh.
#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "engine/render/frame.h"
#include "engine/render/particle_effect.h"
#include "engine/render/render_system.h"

namespace engine {

class OverlayQueue;
class RenderWorld;
class RenderSettings;
class Screen;
struct QualitySettings;

// What a frame is built for: its engine's screen, quality settings and overlay queue, and
// the device's most MSAA samples.
struct FrameTarget {
  const Screen& screen;
  const QualitySettings& quality;
  OverlayQueue& overlay;
  int max_samples = 1;
};

// Shadow map size in texels; with several cascades each gets a quarter of it.
constexpr int kShadowAtlasSize = 2048;

// MSAA samples for the quality setting's anti-aliasing level (0 off, 1: 2x, 2: 4x; 4 and 8
// read as sample counts), at most `max_samples`.
int msaa_samples_for(int anti_aliasing, int max_samples);

class FrameBuilder {
 public:
  FrameBuilder();
  ~FrameBuilder();
  void build(RenderWorld& world, const FrameTarget& target, FramePacket& out, RenderStats& stats);

 private:
  struct Object {
    const Mesh* mesh;
    Mat4 model;
    Vec3 center;
    float radius;
    std::uint32_t tint, params;
    int layer;
    bool casts;
    // See-through objects draw after the solid ones, in groups (0 blob shadows on the
    // ground, 1 water, 2 particles), each group back to front.
    bool blended = false;
    int blend_group = 0;
  };
  void collect_objects(RenderWorld& world);
  void build_view(RenderWorld& world, const QualitySettings& quality, Camera& camera, ViewPacket& view,
                  FramePacket& out);
  void build_shadows(const Camera& camera, const QualitySettings& quality, ViewPacket& view, FramePacket& out);
  // Grouped by mesh, so that each mesh draws in as few batches as it can.
  void emit_batches(const std::vector<std::uint32_t>& picked, FramePacket& out, std::vector<DrawBatch>& batches);
  // In the given order, joining neighbours that share a mesh.
  void emit_in_order(const std::vector<std::uint32_t>& picked, FramePacket& out, std::vector<DrawBatch>& batches);

  std::vector<Object> objects_;
  std::vector<std::uint32_t> picked_;
  std::vector<std::pair<std::uint64_t, std::uint32_t>> order_;  // (mesh, object), to sort by mesh
  std::vector<std::uint32_t> by_mesh_;
  std::vector<Particle> particles_;
  MeshRef cube_, ball_;
  std::unique_ptr<RenderSettings> defaults_;  // the look of a scene without settings
};

}  // namespace engine
