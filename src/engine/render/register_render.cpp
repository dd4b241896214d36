// Registration of every render component (this file lives in engine_render_text so that
// the list includes TextMesh, which needs the fonts).
#include "engine/core/registry.h"
#include "engine/render/blob_shadow.h"
#include "engine/render/blur_effect.h"
#include "engine/render/camera.h"
#include "engine/render/light.h"
#include "engine/render/mesh_renderer.h"
#include "engine/render/particle_effect.h"
#include "engine/render/render_settings.h"
#include "engine/render/render_system.h"
#include "engine/render/terrain.h"
#include "engine/render/text_mesh.h"
#include "engine/render/water.h"

namespace engine {

void register_render_classes() {
  static bool done = false;
  if (done) return;
  done = true;
  auto& r = ClassRegistry::instance();
  r.add<Camera>("Camera");
  r.add<MeshRenderer>("MeshRenderer");
  r.add<Light>("Light");
  r.add<RenderSettings>("RenderSettings");
  r.add<Terrain>("Terrain");
  r.add<ParticleEffect>("ParticleEffect");
  r.add<BlobShadow>("BlobShadow");
  r.add<Water>("Water");
  r.add<TextMesh>("TextMesh");
  r.add<BlurEffect>("BlurEffect");
}

}  // namespace engine
