// Feeds random bytes to the scene and template reader. Each input is read as a scene
// file and is also on disk as the template "self.json", so an input can include itself;
// a few fixed templates (one including itself, two including each other) sit beside it.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "engine/core/component.h"
#include "engine/core/engine.h"
#include "engine/log/log.h"
#include "engine/core/registry.h"
#include "engine/core/scene_manager.h"

namespace {

// A component with a field of every kind a scene file can set.
class FuzzFields : public engine::Behaviour {
 public:
  bool flag = false;
  int whole = 0;
  float real = 0;
  double precise = 0;
  std::string text;
  engine::Vec2 planar;
  engine::Vec3 spatial;
  engine::Quat turn;
  engine::Color tint;
  engine::Curve curve;
  engine::Handle<engine::GameObject> other;
  engine::Handle<FuzzFields> peer;
  std::shared_ptr<const engine::Template> prefab;
  std::vector<int> numbers;
  std::vector<engine::Handle<engine::GameObject>> others;

  static void describe(engine::ClassBuilder<FuzzFields>& c) {
    c.field("flag", &FuzzFields::flag)
        .field("whole", &FuzzFields::whole)
        .field("real", &FuzzFields::real)
        .field("precise", &FuzzFields::precise)
        .field("text", &FuzzFields::text)
        .field("planar", &FuzzFields::planar)
        .field("spatial", &FuzzFields::spatial)
        .field("turn", &FuzzFields::turn)
        .field("tint", &FuzzFields::tint)
        .field("curve", &FuzzFields::curve)
        .field("other", &FuzzFields::other)
        .field("peer", &FuzzFields::peer)
        .field("prefab", &FuzzFields::prefab)
        .field("numbers", &FuzzFields::numbers)
        .field("others", &FuzzFields::others);
  }
};

const std::filesystem::path& asset_folder() {
  static const std::filesystem::path folder = [] {
    auto dir = std::filesystem::temp_directory_path() / ("ironcog-fuzz-scene-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir / "templates");
    const std::pair<const char*, const char*> files[] = {
        {"templates/plain.json",
         R"({"name": "Plain", "components": [{"type": "FuzzFields", "whole": 2}], "children": [{"name": "Child"}]})"},
        {"templates/itself.json", R"({"name": "Loop", "children": [{"template": "templates/itself.json"}]})"},
        {"templates/a.json", R"({"name": "A", "children": [{"template": "templates/b.json"}]})"},
        {"templates/b.json", R"({"name": "B", "children": [{"template": "templates/a.json"}]})"},
    };
    for (const auto& [name, text] : files) std::ofstream(dir / name) << text;
    return dir;
  }();
  return folder;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  engine::log_set_stderr(false);
  auto& registry = engine::ClassRegistry::instance();
  if (!registry.find("FuzzFields")) registry.add<FuzzFields>("FuzzFields");
  asset_folder();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::ofstream(asset_folder() / "self.json", std::ios::binary | std::ios::trunc) << text;

  engine::EngineOptions options;
  options.asset_dir = asset_folder();
  engine::Engine engine(options);
  // The two ways the game reads these files: a scene switch, and a template from the cache.
  engine.scenes().load_file_now(asset_folder() / "self.json");
  engine.assets().load_template("self.json");
  return 0;
}
