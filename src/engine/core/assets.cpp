/*
 * Turns a kind and a JSON spec into a shared asset through the loader registered for that kind. A
 * spec that is a string is first looked up in the cache; an inline one is built anew on each load.
 * Templates go the same way, but their object trees live in the prototype scene and the asset only
 * points at the root. A failed load is not cached, so the next request tries again.
 */
#include "engine/core/assets.h"

#include <algorithm>

#include "engine/core/game_object.h"
#include "engine/core/internal/json.h"
#include "engine/log/log.h"
#include "engine/core/scene.h"
#include "engine/core/scene_file.h"

namespace engine {

const std::string& Template::name() const { return prototype_->name(); }

Assets::Assets(Engine& engine, std::filesystem::path root)
    : engine_(engine), root_(std::move(root)), prototypes_(std::make_unique<Scene>(&engine, "Templates", false)) {
  register_kind(Template::kKind, [](Assets& assets, const JsonNode& spec, std::string& error) {
    return assets.load_template_file(spec, error);
  });
}

AssetRef Assets::load_template_file(const JsonNode& node, std::string& error) {
  const nlohmann::json& spec = node.json;
  if (!spec.is_string()) {
    error = "a template is named by its file";
    return nullptr;
  }
  const std::string key = spec.get<std::string>();
  // Catches a cycle while it is being built: a.json holding b.json holding a.json reports "a.json
  // -> b.json -> a.json".
  if (std::find(templates_building_.begin(), templates_building_.end(), key) != templates_building_.end()) {
    std::string chain;
    for (const std::string& t : templates_building_) chain += t + " -> ";
    error = "a template cannot include itself (" + chain + key + ")";
    return nullptr;
  }
  if (templates_building_.size() >= size_t(kMaxTemplateNesting)) {
    error = "templates nested more than " + std::to_string(kMaxTemplateNesting) + " deep";
    return nullptr;
  }
  auto doc = read_json_file(resolve(key), error);
  if (!doc) return nullptr;
  templates_building_.push_back(key);
  GameObject* root = build_template(prototypes(), *doc, key);
  // Popped before the result is tested, so that a file that is not a template leaves no key behind
  // to pass for a cycle later.
  templates_building_.pop_back();
  if (!root) {
    error = key + ": not a template";
    return nullptr;
  }
  return std::make_shared<Template>(root);
}

// Templates hold bare pointers into the prototype scene, so the cache lets go of them before the
// scene is destroyed.
Assets::~Assets() {
  cache_.clear();
  prototypes_.reset();
}

void Assets::register_kind(const std::string& kind, Loader loader) { loaders_[kind] = std::move(loader); }

std::optional<std::filesystem::path> Assets::locate(const std::string& key, std::string& error) const {
  // Normalizing gathers any climb out of the folder at the front: "a/../b.json" becomes "b.json"
  // and passes, "a/../../b.json" becomes "../b.json" and is refused. Only the text is examined, so
  // the file need not exist.
  const std::filesystem::path p = std::filesystem::path(key).lexically_normal();
  if (key.empty() || p.has_root_path() || (!p.empty() && *p.begin() == "..")) {
    error = "\"" + key + "\" is not a file under the asset folder";
    return std::nullopt;
  }
  return root_ / p;
}

std::filesystem::path Assets::resolve(const std::string& key) const {
  std::filesystem::path p(key);
  if (p.is_absolute()) return p;
  return root_ / p;
}

AssetRef Assets::load(const std::string& kind, const JsonNode& node, std::string& error) {
  const nlohmann::json& spec = node.json;
  auto loader = loaders_.find(kind);
  if (loader == loaders_.end()) {
    error = "no loader for assets of kind \"" + kind + "\"";
    return nullptr;
  }
  std::string cache_key;
  if (spec.is_string()) {
    // The kind is part of the cache key because two kinds may load the same file into different
    // assets.
    cache_key = kind + ":" + spec.get<std::string>();
    auto it = cache_.find(cache_key);
    if (it != cache_.end()) return it->second;
  }
  AssetRef asset = loader->second(*this, node, error);
  if (!asset) return nullptr;
  if (!cache_key.empty()) {
    std::const_pointer_cast<Asset>(asset)->set_key(spec.get<std::string>());
    cache_[cache_key] = asset;
  } else if (asset->key().empty() && asset->description().empty()) {
    std::const_pointer_cast<Asset>(asset)->set_description(spec.dump());
  }
  return asset;
}

AssetRef Assets::load(const std::string& kind, const std::string& key) {
  std::string error;
  // Parentheses, because braces can make nlohmann::json build a one-element array instead of a
  // string.
  const nlohmann::json spec(key);
  AssetRef a = load(kind, JsonNode{spec}, error);
  if (!a) log_error(error);
  return a;
}

}  // namespace engine
