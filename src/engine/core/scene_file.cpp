/*
 * Turns JSON text into trees of game objects, and game objects back into JSON. Text or a file is
 * first parsed into a JsonDocument; build_scene or build_template hands it to a Builder, which
 * creates objects from the top down and converts their fields with json_to_value. Fields that
 * refer to objects or components wait in a list until the whole tree stands, because their targets
 * may come later in the document. A bad field or entry is logged and skipped while the rest still
 * loads; a document of the wrong overall shape is refused. For saving, object_to_json,
 * value_to_json and object_path write forms that json_to_value reads.
 */
#include "engine/core/scene_file.h"

#include <cmath>
#include <fstream>
#include <limits>
#include <map>
#include <sstream>

#include "engine/core/assets.h"
#include "engine/core/engine.h"
#include "engine/core/internal/json.h"
#include "engine/core/internal/scene_json.h"
#include "engine/log/log.h"
#include "engine/core/registry.h"
#include "engine/core/scene.h"

namespace engine {

using nlohmann::json;

std::optional<JsonDocument> parse_json_text(const std::string& text, const std::string& label, std::string& error) {
  return JsonDocument::parse(text, label, error);
}

std::optional<JsonDocument> read_json_file(const std::filesystem::path& path, std::string& error) {
  // Only a plain file of a sensible size: a device or a pipe would be read without end.
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) {
    error = path.string() + ": cannot be read (not a file)";
    return std::nullopt;
  }
  // When the size cannot be read, file_size returns the largest value of its type, so such a file
  // is turned away here too. The shift by 20 turns bytes into whole megabytes for the message.
  if (std::filesystem::file_size(path, ec) > kMaxJsonFileBytes) {
    error = path.string() + ": cannot be read (larger than " + std::to_string(kMaxJsonFileBytes >> 20) + " MB)";
    return std::nullopt;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = path.string() + ": cannot be read";
    return std::nullopt;
  }
  std::stringstream buf;
  buf << in.rdbuf();
  return parse_json_text(buf.str(), path.string(), error);
}

// ---- references -------------------------------------------------------------------

namespace {

// Follows a path part by part: a leading "/" starts at `root`, or among the scene's root objects
// when `root` is null; any other path starts at `context`. From an object Lamp under Room,
// "../Door" goes up to Room and then down to its child Door. With a root, "/" alone gives the root
// itself. An empty path, an unknown name or a ".." above the top gives null.
GameObject* resolve_path(std::string_view path, GameObject* context, GameObject* root) {
  if (path.empty()) return nullptr;
  GameObject* current;
  if (path.front() == '/') {
    path.remove_prefix(1);
    if (root) {
      current = root;
    } else {
      // Scene root: the first part names a root object.
      Scene* scene = context ? context->scene() : nullptr;
      if (!scene) return nullptr;
      return scene->find_path(path);
    }
  } else {
    current = context;
  }
  while (current && !path.empty()) {
    const size_t slash = path.find('/');
    const std::string_view part = path.substr(0, slash);
    // The last part has no slash, and npos + 1 wraps to 0: without this test substr would return
    // the same path again and the loop would not end.
    path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
    // Empty parts are skipped, so "A//B" and "A/B/" lead to the same object as "A/B".
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      current = current->parent();
      continue;
    }
    current = current->find_child(part);
  }
  return current;
}

constexpr const char* kFloatRange = "a number too large for the field";

// A JSON number as a float, when a float holds it (JSON numbers are always finite).
std::optional<float> checked_float(const json& j) {
  if (!j.is_number()) return std::nullopt;
  const double d = j.get<double>();
  // Compared as a double before the cast, since converting a value outside float's range is
  // undefined. 1e39 is rejected (the largest float is about 3.4e38); a tiny number such as 1e-60
  // passes and becomes 0.
  if (std::fabs(d) > double(std::numeric_limits<float>::max())) return std::nullopt;
  return float(d);
}

// A JSON number as a 32-bit whole number: "3" and "3.0", not "3.5" nor 3e9.
struct CheckedInt {
  // Either `value` is set and `error` is null, or `value` is empty and `error` points to a string
  // literal, which needs no freeing.
  std::optional<std::int32_t> value;
  const char* error = nullptr;
};
CheckedInt checked_int(const json& j) {
  constexpr const char* kRange = "whole number out of range (-2147483648 to 2147483647)";
  // Must come before the signed test: the JSON library also answers true to is_number_integer for
  // unsigned numbers, and 18446744073709551615 read as a signed 64-bit number would turn into -1
  // and pass the range check.
  if (j.is_number_unsigned()) {
    const auto u = j.get<std::uint64_t>();
    if (u > std::uint64_t(INT32_MAX)) return {std::nullopt, kRange};
    return {std::int32_t(u)};
  }
  if (j.is_number_integer()) {
    const auto v = j.get<std::int64_t>();
    if (v < INT32_MIN || v > INT32_MAX) return {std::nullopt, kRange};
    return {std::int32_t(v)};
  }
  if (j.is_number_float()) {
    const double d = j.get<double>();
    if (d != std::trunc(d)) return {std::nullopt, "expected a whole number"};
    // A double holds both limits exactly, so the comparison is exact. 3e9 passes the whole-number
    // test above but stops here, before a cast that would be undefined.
    if (d < double(INT32_MIN) || d > double(INT32_MAX)) return {std::nullopt, kRange};
    return {std::int32_t(d)};
  }
  return {std::nullopt, "expected a whole number"};
}

// A list of numbers as floats. False when it is not one; `range_error` then says whether
// a number was too large.
bool read_floats(const json& j, std::vector<float>& out, bool& range_error) {
  // Reset on entry, so the flag speaks for the latest list. `out` is appended to and may hold the
  // leading numbers of a list that then fails; callers use it only after a true result.
  range_error = false;
  if (!j.is_array()) return false;
  for (const auto& e : j) {
    if (!e.is_number()) return false;
    auto f = checked_float(e);
    if (!f) {
      range_error = true;
      return false;
    }
    out.push_back(*f);
  }
  return true;
}

// A template named in a scene or template file lies below the asset folder: never an
// absolute path nor one leading out of it (a device, another user's files). The readers
// of other assets stop at the first bytes that are not theirs, and JSON is read only
// from regular files.
bool key_stays_in_asset_folder(const Assets& assets, const json& spec, std::string& why) {
  // Only a string can be handed to locate; any other spec goes on to the asset loader as it is.
  if (!spec.is_string()) return true;
  return assets.locate(spec.get<std::string>(), why).has_value();
}

// Tells which fields must wait until the objects exist. A list counts when its elements do, at any
// depth: a list of lists of objects is a reference field, a list of numbers is not.
bool involves_reference(const TypeDesc& t) {
  if (t.type == ValueType::Object || t.type == ValueType::Component) return true;
  return t.type == ValueType::List && t.element && involves_reference(*t.element);
}

}  // namespace

// Converts one JSON value to the given field type. `context` is where relative paths start and,
// through its scene, supplies the engine for assets; `root` is where "/" paths start. Both may be
// null for plain values such as vectors. On failure the result is empty and `error` says why; on
// success `error` is left untouched, which apply_header relies on.
std::optional<Value> json_to_value(const json& j, const TypeDesc& type, GameObject* context, GameObject* root,
                                   std::string& error) {
  auto fail = [&](const std::string& why) -> std::optional<Value> {
    error = why;
    return std::nullopt;
  };
  bool range_error = false;
  switch (type.type) {
    case ValueType::Bool:
      if (j.is_boolean()) return Value(j.get<bool>());
      return fail("expected true or false");
    case ValueType::Int: {
      const CheckedInt i = checked_int(j);
      if (!i.value) return fail(i.error);
      return Value(*i.value);
    }
    case ValueType::Float:
      if (!j.is_number()) return fail("expected a number");
      if (auto f = checked_float(j)) return Value(*f);
      return fail(kFloatRange);
    case ValueType::Double:
      if (j.is_number()) return Value(j.get<double>());
      return fail("expected a number");
    case ValueType::String:
      if (j.is_string()) return Value(j.get<std::string>());
      return fail("expected a string");
    case ValueType::Vec2: {
      std::vector<float> f;
      if (read_floats(j, f, range_error) && f.size() == 2) return Value(Vec2{f[0], f[1]});
      return fail(range_error ? kFloatRange : "expected [x, y]");
    }
    case ValueType::Vec3: {
      std::vector<float> f;
      if (read_floats(j, f, range_error) && f.size() == 3) return Value(Vec3{f[0], f[1], f[2]});
      return fail(range_error ? kFloatRange : "expected [x, y, z]");
    }
    case ValueType::Quat: {
      std::vector<float> f;
      const bool numbers = read_floats(j, f, range_error);
      // The length picks the form: three numbers are Euler angles, four are a quaternion. The four
      // are normalized, so rounded or hand-written numbers still give a unit rotation. Saving
      // writes four and so avoids a detour through angles.
      if (numbers && f.size() == 3) return Value(Quat::euler(f[0], f[1], f[2]));
      if (numbers && f.size() == 4) return Value(Quat{f[0], f[1], f[2], f[3]}.normalized());
      return fail(range_error ? kFloatRange : "expected Euler angles [x, y, z] or a quaternion [x, y, z, w]");
    }
    case ValueType::Color: {
      if (j.is_string()) {
        Color c;
        if (Color::parse_hex(j.get<std::string>(), c)) return Value(c);
        return fail("expected a colour \"#rrggbb\" or [r, g, b, a]");
      }
      std::vector<float> f;
      // Without a fourth number the colour is opaque: [1, 0.5, 0] gets alpha 1.
      if (read_floats(j, f, range_error) && (f.size() == 3 || f.size() == 4))
        return Value(Color{f[0], f[1], f[2], f.size() == 4 ? f[3] : 1.0f});
      return fail(range_error ? kFloatRange : "expected a colour \"#rrggbb\" or [r, g, b, a]");
    }
    case ValueType::Curve: {
      // Points at the list inside `j` without copying it: either `j` itself, the form
      // value_to_json writes, or its "keys" member.
      const json* keys = &j;
      if (j.is_object() && j.contains("keys")) keys = &j["keys"];
      if (!keys->is_array()) return fail("expected a curve: a list of [time, value, in, out] keys");
      std::vector<Keyframe> out;
      for (const auto& k : *keys) {
        std::vector<float> f;
        if (!read_floats(k, f, range_error) || (f.size() != 2 && f.size() != 4))
          return fail(range_error ? kFloatRange : "curve key must be [time, value] or [time, value, in, out]");
        // A key of two numbers gets flat tangents: [0.5, 2] becomes time 0.5, value 2, in 0 and
        // out 0.
        out.push_back({f[0], f[1], f.size() == 4 ? f[2] : 0.0f, f.size() == 4 ? f[3] : 0.0f});
      }
      return Value(Curve(std::move(out)));
    }
    case ValueType::Object: {
      // null is a valid value meaning "refers to nothing", unlike a path that leads nowhere, which
      // is an error. Saving writes null for an empty reference.
      if (j.is_null()) return Value(ObjectRef{});
      std::string path;
      if (j.is_string()) path = j.get<std::string>();
      else if (j.is_object() && j.contains("ref") && j["ref"].is_string()) path = j["ref"].get<std::string>();
      else return fail("expected a path to an object");
      GameObject* o = resolve_path(path, context, root);
      if (!o) return fail("no object at \"" + path + "\"");
      return Value(o);
    }
    case ValueType::Component: {
      if (j.is_null()) return Value(ComponentRef{});
      std::string path;
      std::string cls;
      if (j.is_string()) path = j.get<std::string>();
      else if (j.is_object() && j.contains("ref") && j["ref"].is_string()) {
        path = j["ref"].get<std::string>();
        if (j.contains("component") && j["component"].is_string()) cls = j["component"].get<std::string>();
      } else {
        return fail("expected a path to an object");
      }
      GameObject* o = resolve_path(path, context, root);
      if (!o) return fail("no object at \"" + path + "\"");
      // The first component in the object's order that passes wins. A class name, if given, must
      // match exactly, and the field's own type test must accept the component as well; a type
      // without that test matches nothing.
      for (auto& c : o->components()) {
        if (!cls.empty() && c->class_name() != cls) continue;
        if (type.component_fits && type.component_fits(c.get())) return Value(c.get());
      }
      return fail("the object at \"" + path + "\" has no fitting component");
    }
    case ValueType::Asset: {
      if (j.is_null()) return Value(AssetRef{});
      Engine* engine = context && context->scene() ? context->scene()->engine() : nullptr;
      if (!engine) return fail("no engine to load assets");
      std::string why;
      if (type.asset_kind && std::string_view(type.asset_kind) == Template::kKind &&
          !key_stays_in_asset_folder(engine->assets(), j, why))
        return fail(why);
      AssetRef a = engine->assets().load(type.asset_kind ? type.asset_kind : "", JsonNode{j}, why);
      if (!a) return fail(why);
      // The loader is asked by kind, but the field may demand a particular class, so the loaded
      // asset is tested before it is accepted.
      if (type.asset_fits && !type.asset_fits(a.get())) return fail("asset is not a " + std::string(type.asset_kind));
      return Value(a);
    }
    case ValueType::List: {
      if (!j.is_array() || !type.element) return fail("expected a list");
      ValueList out;
      for (size_t i = 0; i < j.size(); ++i) {
        auto v = json_to_value(j[i], *type.element, context, root, error);
        if (!v) {
          // Nested lists stack their prefixes, as in "item 2: item 0: expected a number". One bad
          // item fails the whole list, so a field is not set to a partial one.
          error = "item " + std::to_string(i) + ": " + error;
          return std::nullopt;
        }
        out.push_back(std::move(*v));
      }
      return Value(std::move(out));
    }
    case ValueType::Any:
      if (j.is_boolean()) return Value(j.get<bool>());
      // Tested before is_number, which is true for whole numbers as well. 3 becomes an int and 3.0
      // a float; 3000000000 is an error, not a rounded float.
      if (j.is_number_integer()) {
        const CheckedInt i = checked_int(j);
        if (!i.value) return fail(i.error);
        return Value(*i.value);
      }
      if (j.is_number()) {
        if (auto f = checked_float(j)) return Value(*f);
        return fail(kFloatRange);
      }
      if (j.is_string()) return Value(j.get<std::string>());
      return fail("expected a number, string or bool");
    case ValueType::None: return fail("field has no type");
  }
  return fail("unsupported field type");
}

// ---- building objects ------------------------------------------------------------------

namespace {

// A reference field put aside until all objects are built. It holds its own copy of the JSON and
// handles instead of pointers, so a component that has gone by then can be noticed. `field` is
// borrowed from the class info, which must outlive the builder.
struct PendingField {
  Handle<Component> component;
  const FieldInfo* field;
  json spec;
  Handle<GameObject> root;  // empty for a scene
  std::string object_name;
};

// How many objects deep a child of `parent` sits (1 for a root).
int depth_of(const GameObject* parent) {
  int depth = 0;
  for (const GameObject* o = parent; o; o = o->parent()) ++depth;
  return depth;
}

// Builds the objects of one document. Call build_object for the top-level entries first, then
// resolve_references once: before that call, reference fields still hold what they had at creation
// or from their template.
class Builder {
 public:
  Builder(Scene& scene, std::string file, bool is_template) : scene_(scene), file_(std::move(file)), template_(is_template) {}

  GameObject* build_object(const json& j, GameObject* parent, const std::string& where);
  void resolve_references();
  void set_root(GameObject* root) { root_ = root; }

 private:
  void error(const std::string& object, const std::string& what) {
    log_error(file_ + ": object \"" + object + "\": " + what);
  }
  void apply_header(GameObject& o, const json& j);
  void apply_components(GameObject& o, const json& list);
  void apply_fields(Component& c, const json& j);
  void apply_overrides(GameObject& o, const json& overrides);
  GameObject* instantiate_template(const json& j, GameObject* parent, const std::string& where);

  Scene& scene_;
  std::string file_;
  bool template_;
  // Where "/" paths start. In a template it is the first object built; in a scene it stays null,
  // which makes those paths search the scene's root objects.
  GameObject* root_ = nullptr;
  std::vector<PendingField> pending_;
};

// Changes only what the JSON names, so the same code serves new objects, template copies and
// overrides: a missing key keeps the present value. A bad value is logged, keeps the old one and
// does not stop the keys after it.
void Builder::apply_header(GameObject& o, const json& j) {
  const std::string& n = o.name();
  if (j.contains("name")) {
    if (j["name"].is_string()) o.set_name(j["name"].get<std::string>());
    else error(n, "field \"name\": expected a string");
  }
  if (j.contains("tag")) {
    if (j["tag"].is_string()) o.set_tag(j["tag"].get<std::string>());
    else error(n, "field \"tag\": expected a string");
  }
  if (j.contains("layer")) {
    // The same whole-number rules as for int fields: 5 and 5.0 are accepted, 5.5 and 32 are not.
    if (const auto layer = checked_int(j["layer"]).value; layer && *layer >= 0 && *layer <= 31) o.set_layer(*layer);
    else error(n, "field \"layer\": expected a whole number from 0 to 31");
  }
  if (j.contains("static")) {
    if (j["static"].is_boolean()) o.set_static(j["static"].get<bool>());
    else error(n, "field \"static\": expected true or false");
  }
  if (j.contains("active")) {
    if (j["active"].is_boolean()) o.active_self_ref() = j["active"].get<bool>();
    else error(n, "field \"active\": expected true or false");
  }
  std::string why;
  Transform& t = o.transform();
  if (j.contains("position")) {
    // A vector needs neither context nor root. One that converts but is not finite leaves `why`
    // empty, in which case the message uses its own wording.
    if (auto v = json_to_value(j["position"], TypeDesc{ValueType::Vec3}, nullptr, nullptr, why); v && v->get<Vec3>().is_finite())
      t.set_local_position(v->get<Vec3>());
    else error(n, "field \"position\": " + (why.empty() ? std::string("not a finite vector") : why));
  }
  if (j.contains("rotation")) {
    if (auto v = json_to_value(j["rotation"], TypeDesc{ValueType::Quat}, nullptr, nullptr, why); v && v->get<Quat>().is_finite())
      t.set_local_rotation(v->get<Quat>());
    else error(n, "field \"rotation\": " + (why.empty() ? std::string("not a finite rotation") : why));
  }
  if (j.contains("scale")) {
    const json& s = j["scale"];
    // A single number scales all three axes alike: 2 means [2, 2, 2].
    if (s.is_number()) {
      if (const auto f = checked_float(s)) t.set_local_scale({*f, *f, *f});
      else error(n, std::string("field \"scale\": ") + kFloatRange);
    } else if (auto v = json_to_value(s, TypeDesc{ValueType::Vec3}, nullptr, nullptr, why); v && v->get<Vec3>().is_finite()) {
      t.set_local_scale(v->get<Vec3>());
    } else {
      error(n, "field \"scale\": " + why);
    }
  }
}

// Sets the fields named in a component's entry. The JSON library keeps object keys sorted, so
// fields are set in alphabetical order and not in the file's order, with reference fields later
// still; no setter may count on another field having been set before it.
void Builder::apply_fields(Component& c, const json& j) {
  GameObject& o = c.game_object();
  for (auto it = j.begin(); it != j.end(); ++it) {
    const std::string& key = it.key();
    if (key == "type") continue;
    // The enabled state belongs to the component itself and is handled before the look-up among
    // the class's registered fields.
    if (key == "enabled") {
      if (it->is_boolean()) c.set_enabled(it->get<bool>());
      else error(o.name(), "component " + c.class_name() + ": field \"enabled\": expected true or false");
      continue;
    }
    const FieldInfo* f = c.class_info().field(key);
    if (!f) {
      error(o.name(), "component " + c.class_name() + ": unknown field \"" + key + "\"");
      continue;
    }
    // The target may stand further down in the document and not exist yet, so the field is kept
    // together with the current root and set in resolve_references.
    if (involves_reference(f->type)) {
      pending_.push_back({Handle<Component>(&c), f, *it, Handle<GameObject>(root_), o.name()});
      continue;
    }
    std::string why;
    auto v = json_to_value(*it, f->type, &o, root_, why);
    if (!v) {
      error(o.name(), "component " + c.class_name() + ": field \"" + key + "\": " + why);
      continue;
    }
    if (!f->set(c, *v)) error(o.name(), "component " + c.class_name() + ": field \"" + key + "\": value not accepted");
  }
}

void Builder::apply_components(GameObject& o, const json& list) {
  if (!list.is_array()) {
    error(o.name(), "\"components\" must be a list");
    return;
  }
  // The k-th entry of a class changes the object's k-th component of exactly that class
  // when it has one (a template copy's own parts), and adds a component otherwise.
  std::map<std::string, int, std::less<>> seen;
  for (const json& cj : list) {
    if (!cj.is_object() || !cj.contains("type") || !cj["type"].is_string()) {
      error(o.name(), "a component needs a \"type\"");
      continue;
    }
    const std::string type = cj["type"].get<std::string>();
    const ClassInfo* info = ClassRegistry::instance().find(type);
    if (!info) {
      error(o.name(), "unknown component type \"" + type + "\"");
      continue;
    }
    // Counts the entries of this class so far. If a template copy has one component of the class
    // and the list has two entries, the first (occurrence 0) changes that component; the second
    // (occurrence 1) finds no match and adds one.
    const int occurrence = seen[type]++;
    Component* c = nullptr;
    // An object has one transform, so each Transform entry changes that one and none is added.
    if (info->type() == typeid(Transform)) {
      c = &o.transform();
    } else {
      int k = 0;
      // `k` advances only on components of this class, because && skips the right side for the
      // others. Comparing addresses relies on one ClassInfo per class.
      for (auto& existing : o.components())
        if (&existing->class_info() == info && k++ == occurrence) {
          c = existing.get();
          break;
        }
      if (!c) c = o.add_component(*info);
    }
    if (!c) {
      error(o.name(), "component type \"" + type + "\" cannot be added");
      continue;
    }
    apply_fields(*c, cj);
  }
}

// Applies changes to the object itself (key "" or ".") or to objects below it. Keys come in sorted
// order and are looked up as they are reached, so once "Arm" has been renamed by its own override,
// a later key must use the new name.
void Builder::apply_overrides(GameObject& o, const json& overrides) {
  if (!overrides.is_object()) {
    error(o.name(), "\"overrides\" must map child paths to changes");
    return;
  }
  for (auto it = overrides.begin(); it != overrides.end(); ++it) {
    GameObject* target = it.key().empty() || it.key() == "." ? &o : o.find_child(it.key());
    if (!target) {
      error(o.name(), "override: no child \"" + it.key() + "\"");
      continue;
    }
    if (!it->is_object()) {
      error(o.name(), "override \"" + it.key() + "\" must be an object");
      continue;
    }
    apply_header(*target, *it);
    if (it->contains("components")) apply_components(*target, (*it)["components"]);
    // These objects are added to the target's existing children; they do not replace them.
    if (it->contains("children") && (*it)["children"].is_array())
      for (const json& child : (*it)["children"]) build_object(child, target, it.key());
  }
}

GameObject* Builder::instantiate_template(const json& j, GameObject* parent, const std::string& where) {
  const json& tj = j["template"];
  if (!tj.is_string()) {
    error(where, "\"template\" must name a template file");
    return nullptr;
  }
  Engine* engine = scene_.engine();
  if (!engine) return nullptr;
  std::string why;
  if (!key_stays_in_asset_folder(engine->assets(), tj, why)) {
    error(where, "template " + why);
    return nullptr;
  }
  AssetRef a = engine->assets().load(Template::kKind, JsonNode{tj}, why);
  // The cast gives null both for a failed load and for an asset of another class, so the single
  // test below covers both.
  auto t = std::dynamic_pointer_cast<const Template>(a);
  if (!t) {
    error(where, "template \"" + tj.get<std::string>() + "\": " + why);
    return nullptr;
  }
  const GameObject& proto = t->prototype();
  GameObject* o = scene_.instantiate(proto, proto.transform().local_position(), proto.transform().local_rotation(), parent);
  // Local pose relative to the new parent.
  o->transform().set_local_pose(proto.transform().local_position(), proto.transform().local_rotation());
  o->set_template_source(t);
  return o;
}

// Builds one entry and everything below it. Null means this entry was left out along with its
// children; callers carry on with the next one. The steps run from general to specific: create or
// copy, header, components, children, overrides.
GameObject* Builder::build_object(const json& j, GameObject* parent, const std::string& where) {
  if (!j.is_object()) {
    log_error(file_ + ": an entry under \"" + where + "\" is not an object");
    return nullptr;
  }
  // depth_of(parent) is the number of objects above the new one: 0 for a root, 1 for its child.
  // The walk follows real parents, so levels that came from a template count too. The limit also
  // bounds this function's recursion.
  if (depth_of(parent) >= kMaxObjectDepth) {
    error(where, "objects nested more than " + std::to_string(kMaxObjectDepth) + " deep: the ones below are left out");
    return nullptr;
  }
  GameObject* o = nullptr;
  if (j.contains("template")) {
    o = instantiate_template(j, parent, where);
    if (!o) return nullptr;
  } else {
    // A name that is not a string falls back to "GameObject" here; apply_header then reports it.
    std::string name = j.contains("name") && j["name"].is_string() ? j["name"].get<std::string>() : "GameObject";
    o = scene_.create_object(std::move(name), parent);
  }
  // Must come before the components are applied: apply_fields stores the current root with each
  // postponed reference, and the root object's own components need it too.
  if (!root_ && template_) root_ = o;
  apply_header(*o, j);
  if (j.contains("components")) apply_components(*o, j["components"]);
  if (j.contains("children")) {
    if (j["children"].is_array()) {
      for (const json& child : j["children"]) build_object(child, o, o->name());
    } else {
      error(o->name(), "\"children\" must be a list");
    }
  }
  // Last, so that overrides can also reach the objects just added from "children".
  if (j.contains("overrides")) apply_overrides(*o, j["overrides"]);
  return o;
}

// Sets the postponed fields now that their targets exist. Relative paths start at the component's
// own object. A component that no longer exists is passed over, and a path that leads nowhere is
// logged and leaves the field as it was.
void Builder::resolve_references() {
  for (auto& p : pending_) {
    Component* c = p.component.get();
    if (!c) continue;
    std::string why;
    auto v = json_to_value(p.spec, p.field->type, &c->game_object(), p.root.get(), why);
    if (!v) {
      error(p.object_name, "component " + c->class_name() + ": field \"" + p.field->name + "\": " + why);
      continue;
    }
    if (!p.field->set(*c, *v))
      error(p.object_name, "component " + c->class_name() + ": field \"" + p.field->name + "\": value not accepted");
  }
  pending_.clear();
}

}  // namespace

// False means the document does not have the shape of a scene and nothing was built. Entries that
// fail are logged, and the result is still true.
bool build_scene(Scene& scene, const JsonDocument& document, const std::string& file) {
  const json& doc = json_of(document);
  if (!doc.is_object() || !doc.contains("objects") || !doc["objects"].is_array()) {
    log_error(file + ": not a scene (expected an object with a list \"objects\")");
    return false;
  }
  Builder b(scene, file, false);
  // One builder serves all root objects, so a reference in one tree may point into another,
  // whichever comes first.
  for (const json& o : doc["objects"]) b.build_object(o, nullptr, "objects");
  b.resolve_references();
  return true;
}

// Returns the template's root object, or null when the document is not an object or its top entry
// cannot be built. The scene owns the result. The top entry may itself name a template and so
// build on another one.
GameObject* build_template(Scene& scene, const JsonDocument& document, const std::string& file) {
  const json& doc = json_of(document);
  if (!doc.is_object()) {
    log_error(file + ": not a template (expected one object)");
    return nullptr;
  }
  Builder b(scene, file, true);
  GameObject* root = b.build_object(doc, nullptr, "template");
  b.resolve_references();
  return root;
}

// ---- saving -------------------------------------------------------------------------------

std::string object_path(const GameObject* target, const GameObject* root) {
  // Collects names upwards, then writes them in reverse. For B under A under root R the result is
  // "/A/B", for R itself "/", and with a null root "/R/A/B", which is how resolve_path reads them
  // back.
  std::vector<std::string> parts;
  for (const GameObject* o = target; o && o != root; o = o->parent()) parts.push_back(o->name());
  std::string out = "/";
  for (auto it = parts.rbegin(); it != parts.rend(); ++it) {
    if (out.size() > 1) out += "/";
    out += *it;
  }
  return out;
}

// The counterpart of json_to_value: std::visit picks the overload for the type held. A new value
// type needs an overload here and a case there, in matching forms.
json value_to_json(const Value& v, const GameObject* root) {
  struct Visitor {
    const GameObject* root;
    json operator()(std::monostate) const { return nullptr; }
    json operator()(bool b) const { return b; }
    json operator()(std::int32_t i) const { return i; }
    // A finite float widens to a double exactly, so reading it back gives the same float.
    json operator()(float f) const { return f; }
    json operator()(double d) const { return d; }
    json operator()(const std::string& s) const { return s; }
    json operator()(Vec2 v) const { return json::array({v.x, v.y}); }
    json operator()(Vec3 v) const { return json::array({v.x, v.y, v.z}); }
    json operator()(Quat q) const { return json::array({q.x, q.y, q.z, q.w}); }
    json operator()(Color c) const { return json::array({c.r, c.g, c.b, c.a}); }
    json operator()(const Curve& c) const {
      json keys = json::array();
      for (const auto& k : c.keys()) keys.push_back(json::array({k.time, k.value, k.in_tangent, k.out_tangent}));
      return keys;
    }
    json operator()(const ObjectRef& r) const { return r.handle ? json(object_path(r.handle.get(), root)) : json(nullptr); }
    json operator()(const ComponentRef& r) const {
      if (!r.handle) return nullptr;
      // The class name is saved with the path because an object may hold several components that
      // fit the field.
      return json{{"ref", object_path(&r.handle->game_object(), root)}, {"component", r.handle->class_name()}};
    }
    // Only the key is written; loading finds the asset again by it.
    json operator()(const AssetRef& a) const { return a ? json(a->key()) : json(nullptr); }
    json operator()(const ValueList& l) const {
      json out = json::array();
      for (const auto& e : l) out.push_back(value_to_json(e, root));
      return out;
    }
  };
  return std::visit(Visitor{root}, v.storage());
}

// Writes an object and its whole subtree. `root` is passed down unchanged, so all reference paths
// start from the same place. A template copy is written out in full, without a "template" entry.
json object_to_json(const GameObject& o, const GameObject* root) {
  json j;
  j["name"] = o.name();
  // Left out when it has the usual value, as are layer 0, active, not static and a scale of one.
  // This relies on new objects starting with those same values, since the reader leaves missing
  // keys alone.
  if (o.tag() != "Untagged") j["tag"] = o.tag();
  if (o.layer() != 0) j["layer"] = o.layer();
  if (!o.active_self()) j["active"] = false;
  if (o.is_static()) j["static"] = true;
  const Transform& t = o.transform();
  j["position"] = value_to_json(Value(t.local_position()), root);
  j["rotation"] = value_to_json(Value(t.local_rotation()), root);
  if (t.local_scale() != Vec3::one()) j["scale"] = value_to_json(Value(t.local_scale()), root);
  json comps = json::array();
  // Starts at 1 because the first component is the transform, already written above as position,
  // rotation and scale.
  for (size_t i = 1; i < o.components().size(); ++i) {
    const Component& c = *o.components()[i];
    json cj;
    cj["type"] = c.class_name();
    if (!c.enabled()) cj["enabled"] = false;
    // Fields are written even when they hold their default, so a later change of a default does
    // not alter saved objects.
    for (const FieldInfo* f : c.class_info().all_fields()) cj[f->name] = value_to_json(f->get(c), root);
    comps.push_back(std::move(cj));
  }
  if (!comps.empty()) j["components"] = std::move(comps);
  json children = json::array();
  for (Transform* ch : t.children()) children.push_back(object_to_json(ch->game_object(), root));
  if (!children.empty()) j["children"] = std::move(children);
  return j;
}

}  // namespace engine
