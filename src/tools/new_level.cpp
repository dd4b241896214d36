#include "tools/new_level.h"

namespace game {

using nlohmann::json;

namespace {

json part(const std::string& name, const std::string& file, json extra = json::object()) {
  json j = {{"name", name}, {"template", file}};
  for (auto it = extra.begin(); it != extra.end(); ++it) j[it.key()] = it.value();
  return j;
}

json snapped(float height) { return json::array({{{"type", "SnapToGround"}, {"height", height}}}); }

}  // namespace

json new_level_document(const std::string& level_name, int group_number, int level_number) {
  const json settings = json::array({
      {{"type", "GameControl"}, {"Clone", "/Clone"}, {"level_name", level_name}, {"group_number", group_number}, {"level_number", level_number}},
      {{"type", "Setup"}, {"Clone", "/Clone"}, {"level_name", level_name}, {"group_number", group_number}, {"level_number", level_number},
       {"STerrain", {{"resolution", 129}, {"size", {200, 12, 200}}, {"seed", level_number}, {"roughness", 0.42}}},
       {"level_design_premade", "Scenery"}},
      {{"type", "EditingTools"}, {"Clone", "/Clone"}},
      {{"type", "RenderSettings"}},
      {{"type", "NavSettings"}, {"agent_radius", 1.3}, {"agent_height", 1.5}, {"agent_slope", 40}, {"agent_climb", 0.6}},
  });
  const json light = {
      {"name", "Light"},
      {"rotation", {48, -40, 0}},
      {"components", json::array({{{"type", "Light"}, {"light_type", "directional"}, {"intensity", 1.15}, {"shadows", true}}})}};
  const json holder = {
      {"name", "Clone"},
      {"active", false},
      {"children",
       json::array({
           // The follow camera tracks the anchor, which the tools know as "Main Camera".
           part("Player", "templates/player_tank.json",
                {{"components", snapped(0.35f)}, {"overrides", {{"CameraAnchor", {{"name", "Main Camera"}}}}}}),
           light,
           part("Canvas", "templates/level_canvas.json"),
           part("EndPad", "templates/end_pad.json", {{"components", snapped(0.1f)}}),
           part("PlayerCamera", "templates/player_camera.json"),
           // The on-screen joystick draws in the interface; this marks where its camera would be.
           json{{"name", "CNControlCameraCopy"}},
           part("Enemy", "templates/enemy_tank.json", {{"components", snapped(0.1f)}}),
           part("Cog", "templates/cog.json", {{"components", snapped(0.0f)}}),
           part("bullet", "templates/shell.json"),
           part("Bolt", "templates/bolt.json"),
           part("Nut", "templates/nut.json"),
       })}};
  return {{"objects", json::array({{{"name", "_Game Setup"}, {"components", settings}}, holder})}};
}

}  // namespace game
