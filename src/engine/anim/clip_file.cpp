/*
 * Builds an AnimationClip from JSON, either a file named by its key or an object written inline.
 * load_animation_clip picks the source, parse_animation_clip creates and names the clip, and a
 * ClipReader then fills it. The reader takes the length before the curves and events, because an
 * event's time is checked against it. A curve passes through read_keys, which sorts the keys and
 * has apply_tangents complete them, and then through make_clip_curve. Faults inside the object are
 * logged and reading goes on, whereas a source that yields no object gives null and an error text.
 */
#include "engine/anim/clip_file.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "engine/core/assets.h"
#include "engine/core/internal/json.h"
#include "engine/log/log.h"
#include "engine/core/scene_file.h"

namespace engine {

using nlohmann::json;

namespace {

// How keys written as [time, value] get their tangents.
enum class TangentMode { Flat, Linear, Smooth, Step };

std::optional<TangentMode> tangent_mode(const std::string& name) {
  if (name == "flat") return TangentMode::Flat;
  if (name == "linear") return TangentMode::Linear;
  if (name == "smooth") return TangentMode::Smooth;
  if (name == "step") return TangentMode::Step;
  return std::nullopt;
}

std::optional<WrapMode> wrap_mode(const std::string& name) {
  if (name == "once") return WrapMode::Once;
  if (name == "loop") return WrapMode::Loop;
  if (name == "clamp" || name == "hold" || name == "clamp_forever") return WrapMode::ClampForever;
  return std::nullopt;
}

// Two keys at the same time give 0 here instead of a division by zero.
float slope(const Keyframe& a, const Keyframe& b) {
  const float dt = b.time - a.time;
  return dt > 0 ? (b.value - a.value) / dt : 0.0f;
}

struct ParsedKey {
  Keyframe key;
  bool has_tangents = false;
};

// Fills in the tangents of keys written without them; keys are sorted by time.
void apply_tangents(std::vector<ParsedKey>& keys, TangentMode mode) {
  const size_t n = keys.size();
  for (size_t i = 0; i < n; ++i) {
    if (keys[i].has_tangents) continue;
    Keyframe& k = keys[i].key;
    const Keyframe* prev = i > 0 ? &keys[i - 1].key : nullptr;
    const Keyframe* next = i + 1 < n ? &keys[i + 1].key : nullptr;
    switch (mode) {
      case TangentMode::Flat: k.in_tangent = k.out_tangent = 0; break;
      // A key at either end borrows the slope of its one neighbour, and a lone key gets 0. Keys
      // (0, 0), (1, 2), (3, 2) give the middle one 2 coming in and 0 going out.
      case TangentMode::Linear:
        k.in_tangent = prev ? slope(*prev, k) : (next ? slope(k, *next) : 0.0f);
        k.out_tangent = next ? slope(k, *next) : k.in_tangent;
        break;
      case TangentMode::Smooth:
        // Through interior keys along their neighbours' chord; easing at both ends.
        k.in_tangent = k.out_tangent = (prev && next) ? slope(*prev, *next) : 0.0f;
        break;
      case TangentMode::Step:
        // Infinite tangents stand for a step. A file cannot write them out per key, since
        // read_number refuses values that are not finite, so the mode is the way to get them.
        k.in_tangent = k.out_tangent = INFINITY;
        break;
    }
  }
}

// May overwrite `out` even when it returns false: a number too large for a float is stored as
// infinity first and then refused.
bool read_number(const json& j, float& out) {
  if (!j.is_number()) return false;
  out = j.get<float>();
  return std::isfinite(out);
}

// Reads [[t, v], [t, v, in, out], ...]; on failure gives the reason.
std::optional<Curve> read_keys(const json& j, TangentMode mode, std::string& error) {
  if (!j.is_array() || j.empty()) {
    error = "\"keys\" must be a list of [time, value] or [time, value, in, out]";
    return std::nullopt;
  }
  std::vector<ParsedKey> keys;
  for (size_t i = 0; i < j.size(); ++i) {
    const json& k = j[i];
    ParsedKey p;
    const bool shape_ok = k.is_array() && (k.size() == 2 || k.size() == 4);
    // The shape test comes first in the chain so that k[0] and k[1] are not reached on something
    // that is no array or is too short.
    bool numbers_ok = shape_ok && read_number(k[0], p.key.time) && read_number(k[1], p.key.value);
    if (numbers_ok && k.size() == 4) {
      numbers_ok = read_number(k[2], p.key.in_tangent) && read_number(k[3], p.key.out_tangent);
      p.has_tangents = true;
    }
    if (!shape_ok) {
      error = "key " + std::to_string(i) + " must be [time, value] or [time, value, in, out]";
      return std::nullopt;
    }
    if (!numbers_ok) {
      error = "key " + std::to_string(i) + " holds a value that is not a finite number";
      return std::nullopt;
    }
    keys.push_back(p);
  }
  // Keys may stand in any order in the file. They must be sorted before apply_tangents, which
  // takes list neighbours as time neighbours; the stable sort leaves keys with equal times in file
  // order.
  std::stable_sort(keys.begin(), keys.end(), [](const ParsedKey& a, const ParsedKey& b) { return a.key.time < b.key.time; });
  apply_tangents(keys, mode);
  std::vector<Keyframe> out;
  out.reserve(keys.size());
  for (const ParsedKey& p : keys) out.push_back(p.key);
  return Curve(std::move(out));
}

class ClipReader {
 public:
  ClipReader(AnimationClip& clip, std::string label) : clip_(clip), label_(std::move(label)) {}

  // An unknown key at this level is logged and the rest is still read, while in a curve or an
  // event it drops that entry.
  void read(const json& doc) {
    for (auto it = doc.begin(); it != doc.end(); ++it) {
      const std::string& k = it.key();
      if (k != "name" && k != "length" && k != "wrap" && k != "curves" && k != "events")
        error("unknown key \"" + k + "\"");
    }
    if (doc.contains("name")) {
      if (doc["name"].is_string()) clip_.set_name(doc["name"].get<std::string>());
      else error("\"name\" must be a string");
    }
    if (doc.contains("wrap")) {
      const json& w = doc["wrap"];
      auto mode = w.is_string() ? wrap_mode(w.get<std::string>()) : std::nullopt;
      if (mode) clip_.set_wrap_mode(*mode);
      else error("\"wrap\" must be \"once\", \"loop\" or \"clamp\" (also \"hold\"); playing once");
    }
    if (doc.contains("length")) {
      float length = 0;
      if (read_number(doc["length"], length) && length >= 0) clip_.set_length(length);
      else error("\"length\" must be a number of seconds, 0 or more; using the end of the last key or event");
    }
    if (doc.contains("curves")) {
      const json& curves = doc["curves"];
      if (!curves.is_array()) error("\"curves\" must be a list");
      else
        for (size_t i = 0; i < curves.size(); ++i) read_curve(curves[i], int(i));
    }
    if (doc.contains("events")) {
      const json& events = doc["events"];
      if (!events.is_array()) error("\"events\" must be a list");
      else
        for (size_t i = 0; i < events.size(); ++i) read_event(events[i], int(i));
    }
  }

 private:
  void error(const std::string& what) { log_error(label_ + ": " + what); }

  void read_curve(const json& c, int index) {
    // Path and property are fetched before any check, empty when absent or of the wrong type, so
    // that `fail` can name the curve in whatever error follows.
    const std::string path = c.is_object() && c.contains("path") && c["path"].is_string() ? c["path"].get<std::string>() : "";
    const std::string property =
        c.is_object() && c.contains("property") && c["property"].is_string() ? c["property"].get<std::string>() : "";
    auto fail = [&](const std::string& why) { error(describe_curve(index, path, property) + ": " + why); };
    if (!c.is_object()) return fail("a curve must be an object with \"property\" and \"keys\"");
    for (auto it = c.begin(); it != c.end(); ++it) {
      const std::string& k = it.key();
      if (k != "path" && k != "property" && k != "keys" && k != "tangents") return fail("unknown key \"" + k + "\"");
    }
    if (c.contains("path") && !c["path"].is_string()) return fail("\"path\" must be a string");
    if (!c.contains("property") || !c["property"].is_string()) return fail("missing \"property\"");
    if (!c.contains("keys")) return fail("missing \"keys\"");
    TangentMode mode = TangentMode::Flat;
    if (c.contains("tangents")) {
      auto m = c["tangents"].is_string() ? tangent_mode(c["tangents"].get<std::string>()) : std::nullopt;
      if (!m) return fail("\"tangents\" must be \"flat\", \"linear\", \"smooth\" or \"step\"");
      mode = *m;
    }
    std::string why;
    auto curve = read_keys(c["keys"], mode, why);
    if (!curve) return fail(why);
    auto checked = make_clip_curve(path, property, std::move(*curve), why);
    if (!checked) return fail(why);
    // The position in the file's list, counted with the curves that were left out: if curve 1
    // fails, the next one still carries 2.
    checked->source_index = index;
    clip_.add_checked_curve(std::move(*checked));
  }

  void read_event(const json& e, int index) {
    const std::string call = e.is_object() && e.contains("call") && e["call"].is_string() ? e["call"].get<std::string>() : "";
    auto fail = [&](const std::string& why) {
      error("events[" + std::to_string(index) + "]" + (call.empty() ? "" : " (\"" + call + "\")") + ": " + why);
    };
    if (!e.is_object()) return fail("an event must be an object with \"time\" and \"call\"");
    for (auto it = e.begin(); it != e.end(); ++it) {
      const std::string& k = it.key();
      if (k != "time" && k != "call" && k != "arg") return fail("unknown key \"" + k + "\"");
    }
    float time = 0;
    if (!e.contains("time") || !read_number(e["time"], time)) return fail("missing \"time\" (a number of seconds)");
    if (!e.contains("call") || !e["call"].is_string()) return fail("missing \"call\" (an operation name)");
    Value arg;
    if (e.contains("arg")) {
      const json& a = e["arg"];
      // Integers just outside the 32-bit range fall through to the float branch and may lose
      // digits: 3000000001 is stored as 3000000000. A null leaves `arg` as it was constructed,
      // just like a missing "arg".
      if (a.is_number_integer() && a.get<std::int64_t>() >= INT32_MIN && a.get<std::int64_t>() <= INT32_MAX)
        arg = Value(a.get<int>());
      else if (a.is_number()) arg = Value(a.get<float>());
      else if (a.is_string()) arg = Value(a.get<std::string>());
      else if (!a.is_null()) return fail("\"arg\" must be an int, a float or a string");
    }
    // Unlike the other uses of `fail`, this one does not return: the event is kept and moved back.
    // With a set length of 2, a time of 2.5 becomes 2. A clip without a set length skips the test.
    if (clip_.has_length_set() && time > clip_.length()) {
      fail("time " + std::to_string(time) + " is past the clip's length; it fires at the end");
      time = clip_.length();
    }
    std::string why;
    auto event = make_animation_event(time, call, std::move(arg), why);
    if (!event) return fail(why);
    clip_.add_checked_event(std::move(*event));
  }

  AnimationClip& clip_;
  std::string label_;
};

}  // namespace

std::shared_ptr<AnimationClip> parse_animation_clip(const JsonNode& node, const std::string& label, std::string& error) {
  const json& doc = node.json;
  if (!doc.is_object()) {
    error = (label.empty() ? std::string("animation clip") : label) + ": an animation clip is a JSON object";
    return nullptr;
  }
  auto clip = std::make_shared<AnimationClip>();
  // The file's stem is the name until the document gives its own: "anim/walk.json" starts as
  // "walk", and read() replaces that if "name" is a string.
  if (!label.empty()) {
    clip->set_key(label);
    clip->set_name(std::filesystem::path(label).stem().string());
  }
  // An inline clip has no key to go by, so its name is set ahead of read(), before describe()
  // supplies the prefix for the error lines.
  if (label.empty() && doc.contains("name") && doc["name"].is_string()) clip->set_name(doc["name"].get<std::string>());
  ClipReader(*clip, clip->describe()).read(doc);
  return clip;
}

AssetRef load_animation_clip(Assets& assets, const JsonNode& node, std::string& error) {
  const json& spec = node.json;
  if (spec.is_string()) {
    const std::string key = spec.get<std::string>();
    auto doc = read_json_file(assets.resolve(key), error);
    if (!doc) return nullptr;
    return parse_animation_clip(doc->root(), key, error);
  }
  if (spec.is_object()) return parse_animation_clip(node, "", error);
  error = "an animation clip is named by its file or described inline";
  return nullptr;
}

}  // namespace engine
