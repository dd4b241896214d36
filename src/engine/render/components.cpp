// The small render components: meshes, lights, scene settings, blur.
#include "engine/core/engine.h"
#include "engine/log/log.h"
#include "engine/render/blur_effect.h"
#include "engine/render/light.h"
#include "engine/render/mesh_renderer.h"
#include "engine/render/render_settings.h"
#include "engine/render/render_system.h"
#include "engine/render/render_world.h"

namespace engine {

// Looks the system up at each call and returns null when the engine has no render system, so
// callers test the result before joining or leaving a list.
RenderWorld* RenderWorld::of(const Component& component) {
  Engine& e = component.engine();
  auto* system = e.system<RenderSystem>();
  return system ? &system->world() : nullptr;
}

void MeshRenderer::describe(ClassBuilder<MeshRenderer>& c) {
  c.field("mesh", &MeshRenderer::mesh)
      .field("color", &MeshRenderer::color)
      .field("cast_shadows", &MeshRenderer::cast_shadows)
      .field("receive_shadows", &MeshRenderer::receive_shadows);
}

// The list holds plain pointers to the renderers, so every join here needs its matching leave in
// on_disable. Without a render system both do nothing and the component still works as data.
void MeshRenderer::on_enable() {
  if (auto* w = RenderWorld::of(*this)) RenderWorld::join(w->renderers, this);
}

void MeshRenderer::on_disable() {
  if (auto* w = RenderWorld::of(*this)) RenderWorld::leave(w->renderers, this);
}

// The type goes through a pair of string accessors, so scene data uses the same two names that
// set_type_name accepts, while the other values bind straight to their members.
void Light::describe(ClassBuilder<Light>& c) {
  // Not "type": that key names the component itself in scene files.
  c.property("light_type", &Light::type_name, &Light::set_type_name)
      .choices({"directional", "point"})
      .field("color", &Light::color)
      .field("intensity", &Light::intensity)
      .field("range", &Light::range)
      .field("shadows", &Light::shadows);
}

// Point is the only value tested, so any other value reads back as directional.
std::string Light::type_name() const { return type == LightType::Point ? "point" : "directional"; }

// Names must match exactly, including case: "Point" is logged as unknown and the light keeps the
// type it had. The parameter hides the component's own name(), hence this->name() in the message.
void Light::set_type_name(std::string name) {
  if (name == "directional") type = LightType::Directional;
  else if (name == "point") type = LightType::Point;
  else log_error("Light on " + this->name() + ": unknown type \"" + name + "\" (directional, point)");
}

void Light::on_enable() {
  if (auto* w = RenderWorld::of(*this)) RenderWorld::join(w->lights, this);
}

void Light::on_disable() {
  if (auto* w = RenderWorld::of(*this)) RenderWorld::leave(w->lights, this);
}

void RenderSettings::describe(ClassBuilder<RenderSettings>& c) {
  c.field("sky_color", &RenderSettings::sky_color)
      .field("horizon_color", &RenderSettings::horizon_color)
      .field("ground_color", &RenderSettings::ground_color)
      .field("ambient_sky", &RenderSettings::ambient_sky)
      .field("ambient_ground", &RenderSettings::ambient_ground)
      .field("ambient_intensity", &RenderSettings::ambient_intensity)
      .field("fog", &RenderSettings::fog)
      .field("fog_start", &RenderSettings::fog_start);
}

// Settings register in a list like lights and renderers, so more than one enabled component can be
// present at once; nothing here picks between them.
void RenderSettings::on_enable() {
  if (auto* w = RenderWorld::of(*this)) RenderWorld::join(w->settings, this);
}

void RenderSettings::on_disable() {
  if (auto* w = RenderWorld::of(*this)) RenderWorld::leave(w->settings, this);
}

// Unlike the other components here, the blur joins no render world list and overrides neither
// on_enable nor on_disable; it only carries its two values.
void BlurEffect::describe(ClassBuilder<BlurEffect>& c) {
  c.field("radius", &BlurEffect::radius).field("iterations", &BlurEffect::iterations);
}

}  // namespace engine
