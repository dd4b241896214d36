// What the render system draws: the live (enabled, active) cameras, meshes, lights,
// terrains, water, blob shadows, particle effects, text meshes and settings of the
// running scene. Components
// join in on_enable and leave in on_disable, so building a frame never walks the scene.
#pragma once

#include <algorithm>
#include <vector>

namespace engine {

class Component;
class Camera;
class MeshRenderer;
class Light;
class RenderSettings;
class Terrain;
class ParticleEffect;
class BlobShadow;
class Water;
struct TextDraw;

// Something drawn as camera-facing text (TextMesh, in the engine_render_text library,
// which builds on the fonts).
class TextSource {
 public:
  virtual ~TextSource() = default;
  // Fills `out` for this frame; false when there is nothing to draw.
  virtual bool build_text(TextDraw& out) = 0;
  virtual int text_layer() const = 0;
};

class RenderWorld {
 public:
  std::vector<Camera*> cameras;
  std::vector<MeshRenderer*> renderers;
  std::vector<Light*> lights;
  std::vector<RenderSettings*> settings;
  std::vector<Terrain*> terrains;
  std::vector<ParticleEffect*> particles;
  std::vector<BlobShadow*> blob_shadows;
  std::vector<Water*> waters;
  std::vector<TextSource*> texts;

  template <class T>
  static void join(std::vector<T*>& list, T* item) {
    if (std::find(list.begin(), list.end(), item) == list.end()) list.push_back(item);
  }
  template <class T>
  static void leave(std::vector<T*>& list, T* item) {
    std::erase(list, item);
  }
  void clear() {
    cameras.clear();
    renderers.clear();
    lights.clear();
    settings.clear();
    terrains.clear();
    particles.clear();
    blob_shadows.clear();
    waters.clear();
    texts.clear();
  }

  // The world of the render system of the component's engine; null without one.
  static RenderWorld* of(const Component& component);
};

}  // namespace engine
