#include "tools/new_level.h"

#include <stdexcept>

namespace game {

namespace {

// A template piece in the holder, with what it adds to the template.
std::string part(const std::string& name, const std::string& file, const std::string& extra = {}) {
  return R"({"name": ")" + name + R"(", "template": ")" + file + "\"" + (extra.empty() ? "" : ", " + extra) + "}";
}

std::string snapped(const char* height) {
  return std::string(R"("components": [{"type": "SnapToGround", "height": )") + height + "}]";
}

}  // namespace

engine::JsonDocument new_level_document(const std::string& level_name, int group_number, int level_number) {
  const std::string level = R"("level_name": )" + engine::JsonDocument::quote(level_name) +
                            R"(, "group_number": )" + std::to_string(group_number) + R"(, "level_number": )" +
                            std::to_string(level_number);
  const std::string settings = R"([
    {"type": "GameControl", "Clone": "/Clone", )" + level + R"(},
    {"type": "Setup", "Clone": "/Clone", )" + level + R"(,
     "STerrain": {"resolution": 129, "size": [200, 12, 200], "seed": )" + std::to_string(level_number) +
                               R"(, "roughness": 0.42},
     "level_design_premade": "Scenery"},
    {"type": "EditingTools", "Clone": "/Clone"},
    {"type": "RenderSettings"},
    {"type": "NavSettings", "agent_radius": 1.3, "agent_height": 1.5, "agent_slope": 40, "agent_climb": 0.6}
  ])";
  const std::string light = R"({"name": "Light", "rotation": [48, -40, 0],
    "components": [{"type": "Light", "light_type": "directional", "intensity": 1.15, "shadows": true}]})";
  const std::string holder = R"({"name": "Clone", "active": false, "children": [)" +
      // The follow camera tracks the anchor, which the tools know as "Main Camera".
      part("Player", "templates/player_tank.json",
           snapped("0.35") + R"(, "overrides": {"CameraAnchor": {"name": "Main Camera"}})") + ",\n" +
      light + ",\n" +
      part("Canvas", "templates/level_canvas.json") + ",\n" +
      part("EndPad", "templates/end_pad.json", snapped("0.1")) + ",\n" +
      part("PlayerCamera", "templates/player_camera.json") + ",\n" +
      // The on-screen joystick draws in the interface; this marks where its camera would be.
      R"({"name": "CNControlCameraCopy"})" + ",\n" +
      part("Enemy", "templates/enemy_tank.json", snapped("0.1")) + ",\n" +
      part("Cog", "templates/cog.json", snapped("0")) + ",\n" +
      part("bullet", "templates/shell.json") + ",\n" +
      part("Bolt", "templates/bolt.json") + ",\n" +
      part("Nut", "templates/nut.json") + "]}";
  const std::string text =
      R"({"objects": [{"name": "_Game Setup", "components": )" + settings + "},\n" + holder + "]}";
  std::string error;
  auto doc = engine::JsonDocument::parse(text, "new level", error);
  // Only the name comes from outside, and it is quoted: the text is always JSON.
  if (!doc) throw std::logic_error(error);
  return std::move(*doc);
}

}  // namespace game
