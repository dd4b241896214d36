/*
 * Turns the scene into one FramePacket per frame. build() first flattens renderers, terrain,
 * water, blob shadows and particles into objects_, then lets build_view() run once per camera in
 * depth order, choosing lights, fitting shadows, culling and batching. All views and cascades
 * append to the same out.instances array, and a batch is just a run inside it. picked_, order_ and
 * by_mesh_ are scratch lists reused by each pass, so a pass must emit its picks before the next
 * one starts. Batches hold plain mesh pointers, so the meshes must outlive the packet.
 */
#include "engine/render/frame_builder.h"

#include <algorithm>
#include <cmath>

#include "engine/core/game_object.h"
#include "engine/render/blob_shadow.h"
#include "engine/render/blur_effect.h"
#include "engine/render/light.h"
#include "engine/render/mesh_generators.h"
#include "engine/render/mesh_renderer.h"
#include "engine/render/overlay.h"
#include "engine/render/quality.h"
#include "engine/render/render_settings.h"
#include "engine/render/render_world.h"
#include "engine/render/screen.h"
#include "engine/render/terrain.h"
#include "engine/render/water.h"

namespace engine {

namespace {

// Colours are authored in sRGB; lighting works in linear light.
float to_linear(float c) { return std::pow(std::max(c, 0.0f), 2.2f); }
// Scales after the conversion, so a light of intensity 2 gives exactly twice the linear light.
// Alpha is dropped.
Vec3 linear(Color c, float scale = 1) { return Vec3{to_linear(c.r), to_linear(c.g), to_linear(c.b)} * scale; }
// Alpha is coverage rather than light, so it passes through unconverted.
Color linear_color(Color c) { return {to_linear(c.r), to_linear(c.g), to_linear(c.b), c.a}; }
// The weights add up to 1, so white scores 1. Callers here pass authored colours, and the result
// only ranks lights against each other.
float luminance(Color c) { return 0.2126f * c.r + 0.7152f * c.g + 0.0722f * c.b; }

// A point p is on the inner side when dot(n, p) + d >= 0. With a unit normal that sum is a
// distance in world units.
struct Plane {
  Vec3 n;
  float d;
};

// The six planes of a clip-space frustum, pointing inward.
void frustum_planes(const Mat4& m, Plane out[6]) {
  auto row = [&](int r) { return Vec4{m.at(r, 0), m.at(r, 1), m.at(r, 2), m.at(r, 3)}; };
  const Vec4 r0 = row(0), r1 = row(1), r2 = row(2), r3 = row(3);
  // A point is inside the frustum when -w <= x, y, z <= w after projection. Each inequality
  // becomes a sum or difference with the last row: w + x >= 0 gives r3 + r0, and w - x >= 0 gives
  // r3 - r0.
  const Vec4 p[6] = {{r3.x + r0.x, r3.y + r0.y, r3.z + r0.z, r3.w + r0.w}, {r3.x - r0.x, r3.y - r0.y, r3.z - r0.z, r3.w - r0.w},
                     {r3.x + r1.x, r3.y + r1.y, r3.z + r1.z, r3.w + r1.w}, {r3.x - r1.x, r3.y - r1.y, r3.z - r1.z, r3.w - r1.w},
                     {r3.x + r2.x, r3.y + r2.y, r3.z + r2.z, r3.w + r2.w}, {r3.x - r2.x, r3.y - r2.y, r3.z - r2.z, r3.w - r2.w}};
  for (int i = 0; i < 6; ++i) {
    const Vec3 n{p[i].x, p[i].y, p[i].z};
    // Dividing by the normal's length lets sphere_visible() compare the result with a radius. The
    // floor keeps a degenerate matrix from dividing by zero.
    const float len = std::max(n.length(), 1e-12f);
    out[i] = {n / len, p[i].w / len};
  }
}

// Errs towards keeping: a sphere just outside a corner may pass all six tests, but one that
// touches the frustum is not dropped. At 3 units outside a plane, a radius of 2 is culled and a
// radius of 4 is kept.
bool sphere_visible(const Plane planes[6], Vec3 c, float r) {
  for (int i = 0; i < 6; ++i)
    if (Vec3::dot(planes[i].n, c) + planes[i].d < -r) return false;
  return true;
}

// The lengths of the first three columns are the scales along the axes. Comparing squares needs
// one root only: scales 1, 3 and 2 give 1, 9 and 4, hence 3.
float max_scale(const Mat4& m) {
  const float sx = Vec3{m.at(0, 0), m.at(1, 0), m.at(2, 0)}.sqr_length();
  const float sy = Vec3{m.at(0, 1), m.at(1, 1), m.at(2, 1)}.sqr_length();
  const float sz = Vec3{m.at(0, 2), m.at(1, 2), m.at(2, 2)}.sqr_length();
  return std::sqrt(std::max({sx, sy, sz}));
}

// Packs emission into the lowest byte and the shadow flag into the next one as 0 or 255. Emission
// 0.5 with shadows gives 0xff80. The device reads these back as normalised bytes, so the layout
// must match the instance attribute there.
std::uint32_t params_of(float emission, bool receives_shadows) {
  return std::uint32_t(std::lround(clamp01(emission) * 255)) | (receives_shadows ? 0xff00u : 0u);
}

// Where each cascade ends, as a fraction of the shadow distance.
const float* cascade_splits(int count) {
  // Each table ends in 1, so the last cascade reaches the full shadow distance. At a distance of
  // 100, four cascades end at 6.7, 20, 46.7 and 100.
  static const float one[1] = {1.0f};
  static const float two[2] = {0.33f, 1.0f};
  static const float four[4] = {0.067f, 0.2f, 0.467f, 1.0f};
  return count == 4 ? four : (count == 2 ? two : one);
}

// The camera's matrices, viewport and clearing, and the scene's sky, ambient light and fog.
void describe_view(const Camera& camera, const RenderSettings& s, ViewPacket& v) {
  const Transform& ct = camera.transform();
  v.view = camera.view_matrix();
  v.projection = camera.projection_matrix();
  v.view_proj = v.projection * v.view;
  v.eye = ct.position();
  v.forward = ct.forward();
  v.right = ct.right();
  v.up = ct.up();
  // The projection above comes from the camera as it is; these limited copies feed the fog and the
  // shadow slices, which need near above zero and far beyond near.
  v.near_clip = std::max(camera.near_clip_plane, 0.001f);
  v.far_clip = std::max(camera.far_clip_plane, v.near_clip + 0.01f);
  const Rect r = camera.pixel_rect();
  v.x = int(std::lround(r.x));
  v.y = int(std::lround(r.y));
  // At least one pixel each way, however small the camera's rectangle is.
  v.width = std::max(1, int(std::lround(r.width)));
  v.height = std::max(1, int(std::lround(r.height)));
  v.clear = camera.clear_flags;
  v.background = camera.background_color;

  v.sky = linear_color(s.sky_color);
  v.horizon = linear_color(s.horizon_color);
  v.ground = linear_color(s.ground_color);
  // Here the intensity multiplies the authored colour before the conversion, so doubling it gives
  // about 4.6 times (2 to the power 2.2) the linear light, unlike the intensity of a light.
  v.ambient_sky = linear_color(s.ambient_sky * std::max(s.ambient_intensity, 0.0f));
  v.ambient_ground = linear_color(s.ambient_ground * std::max(s.ambient_intensity, 0.0f));
  v.fog = s.fog;
  v.fog_end = v.far_clip;
  // A fraction of the far clip distance: 0.5 with a far plane at 1000 starts the fog at 500, and
  // it is complete at 1000.
  v.fog_start = v.far_clip * clamp01(s.fog_start);
}

// The brightest sun, which is always lit per pixel; none without a directional light.
Light* brightest_sun(const std::vector<Light*>& lights) {
  Light* main = nullptr;
  float main_power = 0;
  for (Light* l : lights)
    if (l->type == LightType::Directional && l->intensity > 0) {
      const float power = l->intensity * luminance(l->color);
      // The first test lets even a black sun be chosen when it is the only one. The strict
      // comparison leaves ties with the earlier light, so equal suns do not swap.
      if (!main || power > main_power) {
        main = l;
        main_power = power;
      }
    }
  return main;
}

// The other lights by how much they light what the camera sees: the first share the
// per-pixel budget, the next are lit per vertex, the rest not at all.
void share_lights(const std::vector<Light*>& lights, const Light* main, const Plane planes[6], int pixel_light_count,
                  ViewPacket& v) {
  struct Ranked {
    float importance;
    PointLightData data;
  };
  std::vector<Ranked> ranked;
  for (Light* l : lights) {
    // The sun is skipped because it travels in its own fields of the view.
    if (l == main || l->intensity <= 0) continue;
    PointLightData d;
    d.color = linear(l->color, l->intensity);
    if (l->type == LightType::Directional) {
      d.directional = true;
      // For a directional light the position field carries the direction in which it shines.
      d.position = l->transform().forward().normalized();
      // Without a position there is no distance to weaken it, so the large factor lifts it above
      // point lights of ordinary brightness.
      ranked.push_back({1e6f * l->intensity * luminance(l->color), d});
    } else {
      d.position = l->transform().position();
      // The lower limit keeps the division by range below finite.
      d.range = std::max(l->range, 0.01f);
      if (!sphere_visible(planes, d.position, d.range)) continue;
      const float dist = Vec3::distance(d.position, v.eye);
      // Falls with distance measured in ranges. A white light of intensity 2 and range 10 scores 2
      // / (1 + 1) = 1 at distance 10, but 2 / (1 + 9) = 0.2 at distance 30.
      ranked.push_back({l->intensity * luminance(l->color) / (1 + (dist / d.range) * (dist / d.range)), d});
    }
  }
  std::stable_sort(ranked.begin(), ranked.end(), [](const Ranked& a, const Ranked& b) { return a.importance > b.importance; });
  // The sun uses up one place: a setting of 4 leaves three others with a sun and four without.
  const int pixel_budget = std::clamp(pixel_light_count - (main ? 1 : 0), 0, kMaxPixelLights);
  // The sizes of the view's own lists serve as the counters, so both lists must be empty on entry.
  for (const Ranked& rl : ranked) {
    if (int(v.pixel_lights.size()) < pixel_budget) v.pixel_lights.push_back(rl.data);
    else if (int(v.vertex_lights.size()) < kMaxVertexLights) v.vertex_lights.push_back(rl.data);
  }
}

// Near batches first: what they cover is never shaded again (a software rasteriser gains
// most from it).
void order_near_first(const std::vector<FrameInstance>& instances, ViewPacket& v) {
  // Reorders the batches only. Their instances stay where they are, so first and count remain
  // valid, and the order inside a batch is unchanged.
  std::vector<std::pair<float, DrawBatch>> by_distance;
  by_distance.reserve(v.opaque.size());
  for (const DrawBatch& b : v.opaque) {
    float nearest = 1e30f;
    const Vec3 mc = b.mesh->bounds().center();
    for (std::uint32_t k = 0; k < b.count; ++k) {
      // The matrix is a flat array stored column by column, with the translation in elements 12 to
      // 14.
      const float* m = instances[b.first + k].model;
      const Vec3 c{m[0] * mc.x + m[4] * mc.y + m[8] * mc.z + m[12], m[1] * mc.x + m[5] * mc.y + m[9] * mc.z + m[13],
                   m[2] * mc.x + m[6] * mc.y + m[10] * mc.z + m[14]};
      // Squared distances sort the same way as distances and save the root.
      nearest = std::min(nearest, (c - v.eye).sqr_length());
    }
    by_distance.emplace_back(nearest, b);
  }
  std::stable_sort(by_distance.begin(), by_distance.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  for (std::size_t i = 0; i < by_distance.size(); ++i) v.opaque[i] = by_distance[i].second;
}

}  // namespace

// Levels 5 to 7 fall back to 4 samples and anything above 8 counts as 8. Zero or less means none,
// and a device limit of 4 turns level 8 into 4.
int msaa_samples_for(int anti_aliasing, int max_samples) {
  int samples = 0;
  if (anti_aliasing == 1) samples = 2;
  else if (anti_aliasing == 2 || anti_aliasing == 3) samples = 4;
  else if (anti_aliasing >= 4) samples = anti_aliasing >= 8 ? 8 : 4;
  return std::min(samples, std::max(max_samples, 0));
}

FrameBuilder::FrameBuilder()
    : cube_(meshes::box(Vec3::one(), Color::white())),
      ball_(meshes::sphere(0.5f, 4, 7, Color::white())),
      defaults_(std::make_unique<RenderSettings>()) {}

// Defined here because the header only declares RenderSettings, and destroying the unique_ptr
// needs the full type.
FrameBuilder::~FrameBuilder() = default;

// Runs once per frame, before any view, since views and cascades refer to objects by their index
// in objects_.
void FrameBuilder::collect_objects(RenderWorld& world) {
  objects_.clear();
  for (MeshRenderer* r : world.renderers) {
    if (!r->mesh || r->mesh->vertices().empty()) continue;
    const Mat4& model = r->transform().local_to_world();
    const Bounds& b = r->mesh->bounds();
    // Scaling the radius by the largest axis keeps the sphere around the mesh under uneven scaling
    // too.
    objects_.push_back({r->mesh.get(), model, model.transform_point(b.center()), b.radius() * max_scale(model),
                        pack_rgba8(r->color), params_of(0, r->receive_shadows), r->game_object().layer(),
                        r->cast_shadows});
  }
  for (Terrain* t : world.terrains) {
    const Mat4& model = t->transform().local_to_world();
    for (const MeshRef& chunk : t->chunks()) {
      // Chunks of one terrain share its matrix but have their own bounds, so each can be culled
      // separately.
      if (chunk->vertices().empty()) continue;
      const Bounds& b = chunk->bounds();
      objects_.push_back({chunk.get(), model, model.transform_point(b.center()), b.radius() * max_scale(model),
                          0xffffffffu, params_of(0, true), t->game_object().layer(), t->cast_shadows});
    }
  }
  for (Water* w : world.waters) {
    const MeshRef& surface = w->surface(world.terrains);
    if (surface->vertices().empty()) continue;
    const Mat4& model = w->transform().local_to_world();
    const Bounds& b = surface->bounds();
    Object o{surface.get(), model, model.transform_point(b.center()), b.radius() * max_scale(model), 0xffffffffu,
             params_of(0, true), w->game_object().layer(), false};
    o.blended = true;
    o.blend_group = 1;
    objects_.push_back(o);
  }
  for (BlobShadow* s : world.blob_shadows) {
    Mat4 model;
    float alpha = 0;
    // Fills in the matrix and alpha; a shadow that could not be placed is left out.
    if (!place_blob_shadow(*s, world.terrains, model, alpha)) continue;
    // Fully emissive black: no light brightens a shadow.
    Object o{blob_shadow_mesh().get(), model, model.transform_point(Vec3::zero()), s->radius * 1.5f,
             pack_rgba8(Color{1, 1, 1, alpha}), params_of(1, false), s->game_object().layer(), false};
    o.blended = true;
    o.blend_group = 0;
    objects_.push_back(o);
  }
  particles_.clear();
  for (ParticleEffect* p : world.particles) burst_particles(*p, particles_);
  for (const Particle& p : particles_) {
    const Mat4 model = Mat4::trs(p.position, Quat::euler(p.spin), Vec3::one() * p.size);
    // The cull radius is just above half the diagonal of a unit cube (0.866), so it covers a cube
    // at any spin as well as the ball. Particles sit on layer 0 whatever the layer of their
    // effect.
    Object o{(p.ball ? ball_ : cube_).get(), model, p.position, p.size * 0.87f, pack_rgba8(p.color),
             params_of(p.emission, false), 0, false};
    // Practically opaque particles go with the solid objects, where they are batched by mesh
    // instead of sorted by distance.
    o.blended = p.color.a < 0.999f;
    o.blend_group = 2;
    objects_.push_back(o);
  }
}

// Meshes A A B A become three batches of 2, 1 and 1. A batch grows by appending at the end of
// out.instances, so nothing else may append there while `batches` is being filled.
void FrameBuilder::emit_in_order(const std::vector<std::uint32_t>& picked, FramePacket& out,
                                 std::vector<DrawBatch>& batches) {
  for (std::uint32_t i : picked) {
    const Object& o = objects_[i];
    if (batches.empty() || batches.back().mesh != o.mesh)
      batches.push_back({o.mesh, std::uint32_t(out.instances.size()), 0});
    FrameInstance inst;
    std::copy(std::begin(o.model.m), std::end(o.model.m), inst.model);
    inst.tint = o.tint;
    inst.params = o.params;
    out.instances.push_back(inst);
    ++batches.back().count;
  }
}

// The list passed in must not be by_mesh_, which is rewritten before it is read.
void FrameBuilder::emit_batches(const std::vector<std::uint32_t>& picked, FramePacket& out,
                                std::vector<DrawBatch>& batches) {
  order_.clear();
  for (std::uint32_t i : picked) order_.emplace_back(objects_[i].mesh->id(), i);
  // Equal meshes end up side by side, and within a mesh the object index decides, so the same
  // picks give the same order each time.
  std::sort(order_.begin(), order_.end());
  by_mesh_.clear();
  for (const auto& [mesh, i] : order_) by_mesh_.push_back(i);
  emit_in_order(by_mesh_, out, batches);
}

// The order matters: describe_view() fills the matrix behind the planes and the eye used for
// ranking, and the sun's direction must be set before build_shadows() reads it.
void FrameBuilder::build_view(RenderWorld& world, const QualitySettings& q, Camera& camera, ViewPacket& v,
                              FramePacket& out) {
  // Only the first settings object counts.
  describe_view(camera, world.settings.empty() ? *defaults_ : *world.settings.front(), v);
  Plane planes[6];
  frustum_planes(v.view_proj, planes);

  Light* main = brightest_sun(world.lights);
  v.has_main_light = main != nullptr;
  if (main) {
    v.main_light_direction = main->transform().forward().normalized();
    v.main_light_color = linear(main->color, main->intensity);
  }
  share_lights(world.lights, main, planes, q.pixel_light_count, v);
  if (main && main->shadows) build_shadows(camera, q, v, out);

  // ---- what the camera sees ----------------------------------------------------------
  picked_.clear();
  std::vector<std::pair<std::pair<int, float>, std::uint32_t>> see_through;
  for (std::uint32_t i = 0; i < objects_.size(); ++i) {
    const Object& o = objects_[i];
    // One mask bit per layer: layer 3 is seen when bit 8 is set.
    if (!(camera.culling_mask & (1 << o.layer))) continue;
    if (!sphere_visible(planes, o.center, o.radius)) continue;
    // Negating the distance makes an ascending sort run back to front: 10 and 3 units away become
    // -100 and -9, so the farther one comes first within its group.
    if (o.blended) see_through.push_back({{o.blend_group, -(o.center - v.eye).sqr_length()}, i});
    else picked_.push_back(i);
  }
  emit_batches(picked_, out, v.opaque);
  std::stable_sort(see_through.begin(), see_through.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  // The solid picks have already been copied into the packet, so the list is free for reuse.
  picked_.clear();
  for (const auto& s : see_through) picked_.push_back(s.second);
  emit_in_order(picked_, out, v.blended);
  order_near_first(out.instances, v);

  for (TextSource* t : world.texts) {
    if (!(camera.culling_mask & (1 << t->text_layer()))) continue;
    TextDraw draw;
    // build_text() must come first, as it sets the anchor. Text is culled as a sphere of radius 4
    // around it, whatever its length.
    if (t->build_text(draw) && sphere_visible(planes, draw.anchor, 4.0f)) v.texts.push_back(std::move(draw));
  }

  if (auto* blur = camera.game_object().get_component<BlurEffect>(); blur && blur->is_active_and_enabled()) {
    v.blur = true;
    v.blur_radius = std::max(blur->radius, 0.0f);
    v.blur_iterations = std::clamp(blur->iterations, 1, 8);
  }
}

// The main light's shadow cascades: each a slice of the view, with the objects that cast
// into it.
void FrameBuilder::build_shadows(const Camera& camera, const QualitySettings& q, ViewPacket& v, FramePacket& out) {
  const float shadow_distance = std::min(q.shadow_distance, v.far_clip);
  if (shadow_distance <= 0) return;
  // Other settings round down to a supported count: 3 gives two cascades, 5 gives four, 0 gives
  // one.
  const int cascades = q.shadow_cascades >= 4 ? 4 : (q.shadow_cascades >= 2 ? 2 : 1);
  v.cascade_count = cascades;
  v.shadow_distance = shadow_distance;
  const float* splits = cascade_splits(cascades);
  // Two cascades also get quarter tiles. The device computes the same tile size, so the two must
  // change together.
  const int tile = cascades == 1 ? kShadowAtlasSize : kShadowAtlasSize / 2;
  const Vec3 d = v.main_light_direction;
  // A nearly vertical light would be parallel to the usual up vector and leave look_at() without a
  // sideways axis.
  const Vec3 up_hint = std::fabs(d.y) > 0.99f ? Vec3::forward() : Vec3::up();
  // Rotation only, placed at the world origin: light-space coordinates then do not depend on the
  // camera, which the snapping below needs.
  const Mat4 light_rot = Mat4::look_at(Vec3::zero(), d, up_hint);
  const float half_y = std::tan(std::clamp(camera.field_of_view, 1.0f, 179.0f) * kDeg2Rad * 0.5f);
  const float half_x = half_y * camera.aspect();
  float slice_near = v.near_clip;
  for (int c = 0; c < cascades; ++c) {
    const float slice_far = shadow_distance * splits[c];
    // A sphere around the slice of the view frustum: its size does not change as the
    // camera turns, so the shadow texels stay put (no shimmering).
    const float mid = (slice_near + slice_far) * 0.5f;
    // Corners relative to the sphere's centre. For a slice from 10 to 30 with half_x 1 and half_y
    // 0.5, mid is 20, the far corner (30, 15, 10) has length 35 and the near one (10, 5, -10) has
    // 15, so the radius is 35.
    const Vec3 far_corner{half_x * slice_far, half_y * slice_far, slice_far - mid};
    const Vec3 near_corner{half_x * slice_near, half_y * slice_near, slice_near - mid};
    float radius = std::max(far_corner.length(), near_corner.length());
    // Rounding up to quarter units absorbs tiny float differences that would otherwise change the
    // texel size from frame to frame.
    radius = std::ceil(radius * 4) / 4;
    const Vec3 center = v.eye + v.forward * mid;
    Vec3 ls = light_rot.transform_point(center);
    const float texel = 2 * radius / float(tile);
    // Moves the map in whole texels only, so a travelling camera does not make shadow edges crawl.
    ls.x = std::floor(ls.x / texel) * texel;
    ls.y = std::floor(ls.y / texel) * texel;
    const float back = 80;  // casters this far toward the light still fall into the map
    const Mat4 proj = Mat4::orthographic(ls.x - radius, ls.x + radius, ls.y - radius, ls.y + radius,
                                         ls.z - radius - back, ls.z + radius);
    ShadowCascade& sc = v.cascades[c];
    sc.view_proj = proj * light_rot;
    sc.split_far = slice_far;
    sc.texel_world = texel;
    sc.casters.clear();
    picked_.clear();
    for (std::uint32_t i = 0; i < objects_.size(); ++i) {
      const Object& o = objects_[i];
      if (!o.casts || !(camera.culling_mask & (1 << o.layer))) continue;
      const Vec3 p = light_rot.transform_point(o.center);
      // Compares against the square of the map in light space, widened by the object's radius.
      // There is no limit towards the light, so casters beyond the near plane are kept as well.
      if (std::fabs(p.x - ls.x) > radius + o.radius || std::fabs(p.y - ls.y) > radius + o.radius) continue;
      if (p.z - o.radius > ls.z + radius) continue;  // beyond the slice, seen from the light
      picked_.push_back(i);
    }
    emit_batches(picked_, out, sc.casters);
    slice_near = slice_far;
  }
}

// The packet keeps a pointer to the overlay queue, so the queue must still exist when the packet
// is drawn.
void FrameBuilder::build(RenderWorld& world, const FrameTarget& target, FramePacket& out, RenderStats& stats) {
  out.clear();
  out.width = target.screen.width();
  out.height = target.screen.height();
  out.msaa_samples = msaa_samples_for(target.quality.anti_aliasing, target.max_samples);
  out.overlay = &target.overlay;

  collect_objects(world);
  std::vector<Camera*> cameras(world.cameras.begin(), world.cameras.end());
  // Lower depth draws first, so cameras with a higher depth land on top; equal ones keep the
  // world's order.
  std::stable_sort(cameras.begin(), cameras.end(), [](const Camera* a, const Camera* b) { return a->depth < b->depth; });
  // Sized before the loop because build_view() holds a reference to its element while it fills it.
  out.views.resize(cameras.size());
  for (std::size_t i = 0; i < cameras.size(); ++i) build_view(world, target.quality, *cameras[i], out.views[i], out);

  stats.views = int(out.views.size());
  stats.batches = 0;
  stats.triangles = 0;
  // Cascade and light figures describe the first view only, while batches and triangles add up all
  // views.
  stats.shadow_cascades = out.views.empty() ? 0 : out.views.front().cascade_count;
  stats.pixel_lights = out.views.empty() ? 0 : int(out.views.front().pixel_lights.size()) + (out.views.front().has_main_light ? 1 : 0);
  stats.vertex_lights = out.views.empty() ? 0 : int(out.views.front().vertex_lights.size());
  // An object counts again for each view and cascade it was emitted into.
  stats.instances = int(out.instances.size());
  stats.particles = int(particles_.size());
  auto count = [&](const std::vector<DrawBatch>& batches) {
    for (const auto& b : batches) {
      ++stats.batches;
      // Widened before multiplying, so large instance counts do not overflow 32 bits.
      stats.triangles += (long long)(b.mesh->triangle_count()) * b.count;
    }
  };
  for (const ViewPacket& v : out.views) {
    count(v.opaque);
    count(v.blended);
    for (int c = 0; c < v.cascade_count; ++c) count(v.cascades[c].casters);
  }
  stats.overlay_triangles = int(out.overlay->triangle_count());
}

}  // namespace engine
