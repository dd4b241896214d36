// The asset cache: loads each resource named in scene files once (templates, sound
// clips, animation clips, ...). Each kind registers a loader; a resource is named by a
// key (usually a path under the asset folder) or described inline.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/asset.h"
#include "engine/core/json_document.h"

namespace engine {

class Engine;
class GameObject;
class Scene;

// A template: an object tree kept out of play, copied by Scene::instantiate.
class Template final : public Asset {
 public:
  static constexpr const char* kKind = "Template";
  explicit Template(GameObject* prototype) : prototype_(prototype) {}
  const char* kind() const override { return kKind; }
  GameObject& prototype() const { return *prototype_; }
  const std::string& name() const;

 private:
  GameObject* prototype_;  // owned by the cache's prototype scene
};
using TemplateRef = std::shared_ptr<const Template>;

class Assets {
 public:
  // spec is a JSON string (the key) or an inline description, read through
  // engine/core/internal/json.h; on failure return null and set `error`.
  using Loader = std::function<AssetRef(Assets&, const JsonNode& spec, std::string& error)>;

  Assets(Engine& engine, std::filesystem::path root);
  ~Assets();

  void register_kind(const std::string& kind, Loader loader);
  bool has_kind(const std::string& kind) const { return loaders_.count(kind) != 0; }
  // Loads (or returns the cached) asset; logs nothing, reports through `error`. A spec of a
  // document at hand: `doc.root()`.
  AssetRef load(const std::string& kind, const JsonNode& spec, std::string& error);
  AssetRef load(const std::string& kind, const std::string& key);
  template <class A>
  std::shared_ptr<const A> get(const std::string& key) {
    return std::dynamic_pointer_cast<const A>(load(A::kKind, key));
  }
  TemplateRef load_template(const std::string& key) { return get<Template>(key); }

  const std::filesystem::path& root() const { return root_; }
  // The file a key read from a scene or template file names: below the asset folder. A
  // key that is absolute or leads out of the folder ("../x") names none: nothing is
  // returned and `error` says why.
  std::optional<std::filesystem::path> locate(const std::string& key, std::string& error) const;
  // The file a key the program itself makes names: a relative key below the asset folder,
  // an absolute one as it stands.
  std::filesystem::path resolve(const std::string& key) const;
  // Holds template prototypes; never running.
  Scene& prototypes() { return *prototypes_; }
  Engine& engine() { return engine_; }

 private:
  AssetRef load_template_file(const JsonNode& spec, std::string& error);

  Engine& engine_;
  std::filesystem::path root_;
  // Templates being built, outermost first: a template met again inside itself is a cycle.
  std::vector<std::string> templates_building_;
  std::map<std::string, Loader> loaders_;
  std::map<std::string, AssetRef> cache_;  // "kind:key"
  std::unique_ptr<Scene> prototypes_;
};

}  // namespace engine
