/*
 * Stores an animator's states and loads them from JSON. load_animator_controller accepts a file
 * key or an inline object, then gives each entry of "states" to read_state, which loads the clip
 * and calls add_state. Only an unreadable file or a document that is not an object fails the load;
 * other mistakes log a line and the rest is still read.
 */
#include "engine/anim/animator_controller.h"

#include <cmath>

#include "engine/core/assets.h"
#include "engine/core/internal/json.h"
#include "engine/log/log.h"
#include "engine/core/scene_file.h"

namespace engine {

using nlohmann::json;

bool AnimatorController::add_state(std::string name, AnimationClipRef clip, float speed) {
  if (name.empty() || !std::isfinite(speed) || speed < 0) {
    log_error((key().empty() ? std::string("animator controller") : key()) + ": state \"" + name +
              "\" needs a name and a speed of 0 or more");
    return false;
  }
  for (AnimatorState& s : states_)
    if (s.name == name) {
      // The state keeps its place in the list, so replacing the first one does not change which
      // state default_state() falls back to.
      s = {std::move(name), std::move(clip), speed};
      return true;
    }
  states_.push_back({std::move(name), std::move(clip), speed});
  return true;
}

// The result points into states_, so adding a state later may leave it dangling.
const AnimatorState* AnimatorController::find(std::string_view name) const {
  for (const AnimatorState& s : states_)
    if (s.name == name) return &s;
  return nullptr;
}

const std::string& AnimatorController::default_state() const {
  // Gives the returned reference something that outlives the call when there are no states.
  static const std::string none;
  if (!default_state_.empty()) return default_state_;
  return states_.empty() ? none : states_.front().name;
}

namespace {

void read_state(Assets& assets, AnimatorController& controller, const json& s, std::size_t index,
                const std::string& label) {
  const std::string where = label + ": states[" + std::to_string(index) + "]";
  if (!s.is_object() || !s.contains("name") || !s["name"].is_string()) {
    log_error(where + ": a state is an object with a \"name\"");
    return;
  }
  const std::string name = s["name"].get<std::string>();
  for (auto it = s.begin(); it != s.end(); ++it)
    if (it.key() != "name" && it.key() != "clip" && it.key() != "speed")
      log_error(where + " (\"" + name + "\"): unknown key \"" + it.key() + "\"");
  float speed = 1;
  if (s.contains("speed")) {
    // Tested as a float, so a number too large for one, such as 1e39, counts as infinite and falls
    // back to 1. Passed on unchecked, it would make add_state refuse the whole state.
    if (s["speed"].is_number() && std::isfinite(s["speed"].get<float>()) && s["speed"].get<float>() >= 0)
      speed = s["speed"].get<float>();
    else
      log_error(where + " (\"" + name + "\"): \"speed\" must be a number, 0 or more; using 1");
  }
  AnimationClipRef clip;
  if (s.contains("clip") && !s["clip"].is_null()) {
    std::string why;
    // The cast gives null both when loading fails and when the asset is of another kind.
    clip = std::dynamic_pointer_cast<const AnimationClip>(assets.load(AnimationClip::kKind, JsonNode{s["clip"]}, why));
    // The state stays, animating nothing, so that playing it by name still works.
    if (!clip) log_error(where + " (\"" + name + "\"): clip: " + why);
  }
  // An empty name is refused in add_state, and a repeated name replaces the earlier state, so the
  // last entry wins.
  controller.add_state(name, std::move(clip), speed);
}

}  // namespace

AssetRef load_animator_controller(Assets& assets, const JsonNode& node, std::string& error) {
  const json& spec = node.json;
  // Declared out here because `doc` points into it for the rest of the function.
  std::optional<JsonDocument> file;
  std::string label = "inline animator controller";
  const json* doc = &spec;
  if (spec.is_string()) {
    label = spec.get<std::string>();
    file = read_json_file(assets.resolve(label), error);
    if (!file) return nullptr;
    doc = &json_of(*file);
  }
  if (!doc->is_object()) {
    error = label + ": an animator controller is a JSON object with \"states\"";
    return nullptr;
  }
  auto controller = std::make_shared<AnimatorController>();
  // Set before the states are read, so that error lines from add_state name the file. An inline
  // controller keeps an empty key.
  if (spec.is_string()) controller->set_key(label);
  for (auto it = doc->begin(); it != doc->end(); ++it)
    if (it.key() != "states" && it.key() != "default") log_error(label + ": unknown key \"" + it.key() + "\"");
  if (doc->contains("states")) {
    const json& states = (*doc)["states"];
    if (!states.is_array()) log_error(label + ": \"states\" must be a list");
    else
      for (std::size_t i = 0; i < states.size(); ++i) read_state(assets, *controller, states[i], i, label);
  }
  // Handled after the states, whatever the order in the file, because the name is checked against
  // them. A bad default is left unset, and the first state serves instead.
  if (doc->contains("default")) {
    const json& d = (*doc)["default"];
    if (!d.is_string()) log_error(label + ": \"default\" must be a state name");
    else if (!controller->find(d.get<std::string>()))
      log_error(label + ": the default state \"" + d.get<std::string>() + "\" is not one of its states");
    else controller->set_default_state(d.get<std::string>());
  }
  return controller;
}

}  // namespace engine
