/*
 * Turns live objects back into scene and template JSON and puts the result on disk. DocumentWriter
 * writes only what differs from a fresh object or, for a template instance, from the template's
 * prototype, and pretty() lays the JSON out. Before a save touches the disk, the text is built
 * again in a scratch scene and compared with the originals, so a state the format cannot hold is
 * refused with a reason. replace_file_atomically() then writes a temporary file and renames it
 * over the target. remove_stale_save_files() recognises such temporaries by name and deletes those
 * whose process is gone.
 */
#include "engine/core/scene_writer.h"

#include <fcntl.h>
#include <signal.h>
#include <cerrno>
#include <unistd.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <map>
#include <unordered_map>

#include <nlohmann/json.hpp>

#include "engine/core/assets.h"
#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/log/log.h"
#include "engine/core/registry.h"
#include "engine/core/scene.h"
#include "engine/core/scene_compare.h"
#include "engine/core/scene_file.h"
#include "engine/math/vec.h"

namespace engine {

namespace {

using ojson = nlohmann::ordered_json;
using PairMap = ObjectPairs;

// A float as the shortest decimal that reads back as the same float; whole numbers as
// integers, as people write them.
ojson float_json(float f) {
  // Below 2^24 a float holds every whole number exactly, so 3.0 is written as 3. Larger values
  // take the decimal path.
  if (std::isfinite(f) && f == std::trunc(f) && std::fabs(f) < 16777216.0f) return ojson(std::int64_t(f));
  // Goes through the short text because widening the float directly would print 0.1 as
  // 0.10000000149011612.
  const double d = std::strtod(format_float(f).c_str(), nullptr);
  // Used only if it narrows back to the same float; otherwise the exact widened value is written.
  if (float(d) == f) return ojson(d);
  return ojson(double(f));
}

ojson vec3_json(Vec3 v) { return ojson::array({float_json(v.x), float_json(v.y), float_json(v.z)}); }

// Compares with ==, so 0 and -0 count as equal, while q and -q, the same rotation, do not.
bool same_bits(Quat a, Quat b) { return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w; }

// Euler angles when some short decimals give exactly this rotation back (as the files
// written by hand say it), else the quaternion.
ojson rotation_json(Quat q) {
  const Vec3 e = q.euler_angles();
  const float angles[3] = {e.x, e.y, e.z};
  // Fewest decimals first: an angle that comes out as 44.99999 is tried as 45 before anything
  // longer.
  for (int decimals = 0; decimals <= 4; ++decimals) {
    const float scale = std::pow(10.0f, float(decimals));
    float rounded[3][2];
    for (int i = 0; i < 3; ++i) {
      rounded[i][0] = std::round(angles[i] * scale) / scale;
      // Each angle has two spellings, so 270 is also tried as -90.
      rounded[i][1] = rounded[i][0] > 180 ? rounded[i][0] - 360 : rounded[i][0];
    }
    // Bits 0, 1 and 2 of `combo` choose the spelling of x, y and z. Combo 5 takes the second one
    // for x and z and the first for y; combo 0, all first spellings, is tried before the others.
    for (int combo = 0; combo < 8; ++combo) {
      const float x = rounded[0][combo & 1], y = rounded[1][(combo >> 1) & 1], z = rounded[2][(combo >> 2) & 1];
      // The reader takes the angles as floats, exactly as they are written here.
      const float rx = float(float_json(x).get<double>()), ry = float(float_json(y).get<double>()),
                  rz = float(float_json(z).get<double>());
      // A transform keeps its rotation normalized, so the angles may come back that way.
      const Quat raw = Quat::euler(rx, ry, rz);
      const Quat back = same_bits(raw, q) ? raw : raw.normalized();
      // The negated quaternion is the same rotation, so it counts as a match too.
      if (same_bits(back, q) || same_bits(back, Quat{-q.x, -q.y, -q.z, -q.w}))
        return ojson::array({float_json(rx), float_json(ry), float_json(rz)});
    }
  }
  // Four numbers stand for a quaternion where three stand for angles.
  return ojson::array({float_json(q.x), float_json(q.y), float_json(q.z), float_json(q.w)});
}

ojson color_json(Color c) {
  auto byte = [](float f, unsigned& out) {
    // A channel fits a byte only if the byte divided by 255 gives exactly the same float. 1.0
    // gives 255 and passes; 0.5 gives 128, and 128/255 is about 0.502, so that colour is written
    // as numbers.
    const long v = std::lround(f * 255.0f);
    if (v < 0 || v > 255 || float(v) / 255.0f != f) return false;
    out = unsigned(v);
    return true;
  };
  unsigned r, g, b, a;
  if (byte(c.r, r) && byte(c.g, g) && byte(c.b, b) && byte(c.a, a)) {
    char buf[16];
    // Full alpha is left off: opaque red is #ff0000, and with alpha 128 it is #ff000080.
    if (a == 255) std::snprintf(buf, sizeof buf, "#%02x%02x%02x", r, g, b);
    else std::snprintf(buf, sizeof buf, "#%02x%02x%02x%02x", r, g, b, a);
    return ojson(buf);
  }
  return ojson::array({float_json(c.r), float_json(c.g), float_json(c.b), float_json(c.a)});
}

// Serves one document: it remembers the first problem met and caches a default component per
// class.
class DocumentWriter {
 public:
  // `root`: the template root that references are written from; null for a scene.
  explicit DocumentWriter(const GameObject* root) : root_(root), scratch_(nullptr, "Defaults", false) {}

  ojson entry(const GameObject& o);
  const std::string& problem() const { return problem_; }

 private:
  ojson value(const Value& v);
  void header(ojson& j, const GameObject& o, const GameObject* base);
  ojson component_entry(const Component& c, const Component* base, const PairMap& pairs);
  ojson components(const GameObject& o, const GameObject* base, const PairMap& pairs);
  void template_changes(ojson& j, const GameObject& o, const GameObject& proto, ojson& overrides,
                        const std::string& path, const PairMap& pairs);
  const Component& defaults_of(const ClassInfo& info);
  // Keeps only the first reason. Writing goes on, and save_checked() later refuses the text
  // because of it.
  void note(const std::string& why) {
    if (problem_.empty()) problem_ = why;
  }

  const GameObject* root_;
  Scene scratch_;  // fresh components, for their default field values
  // Points at components owned by the objects of scratch_, one per class.
  std::map<const ClassInfo*, Component*> defaults_;
  std::string problem_;
};

ojson DocumentWriter::value(const Value& v) {
  struct Visitor {
    DocumentWriter& w;
    ojson operator()(std::monostate) const { return nullptr; }
    ojson operator()(bool b) const { return b; }
    ojson operator()(std::int32_t i) const { return i; }
    ojson operator()(float f) const { return float_json(f); }
    ojson operator()(double d) const { return d; }
    ojson operator()(const std::string& s) const { return s; }
    ojson operator()(Vec2 v) const { return ojson::array({float_json(v.x), float_json(v.y)}); }
    ojson operator()(Vec3 v) const { return vec3_json(v); }
    ojson operator()(Quat q) const { return rotation_json(q); }
    ojson operator()(Color c) const { return color_json(c); }
    ojson operator()(const Curve& c) const {
      ojson keys = ojson::array();
      for (const auto& k : c.keys())
        keys.push_back(ojson::array({float_json(k.time), float_json(k.value), float_json(k.in_tangent), float_json(k.out_tangent)}));
      return keys;
    }
    ojson operator()(const ObjectRef& r) const {
      // An empty reference becomes null; others become a path counted from root_.
      return r.handle ? ojson(object_path(r.handle.get(), w.root_)) : ojson(nullptr);
    }
    ojson operator()(const ComponentRef& r) const {
      if (!r.handle) return nullptr;
      return ojson{{"ref", object_path(&r.handle->game_object(), w.root_)}, {"component", r.handle->class_name()}};
    }
    ojson operator()(const AssetRef& a) const {
      if (!a) return nullptr;
      // The key wins over a description. A description is itself JSON text, so it is parsed and
      // embedded as a value instead of a quoted string. An asset with neither becomes null and is
      // noted as a problem.
      if (!a->key().empty()) return a->key();
      if (!a->description().empty()) return ojson::parse(a->description());
      w.note(std::string("an asset of kind ") + a->kind() + " made while the game ran has no file or description");
      return nullptr;
    }
    ojson operator()(const ValueList& l) const {
      ojson out = ojson::array();
      for (const auto& e : l) out.push_back(w.value(e));
      return out;
    }
  };
  return std::visit(Visitor{*this}, v.storage());
}

// Gives a component nobody has changed, whose field values are the defaults of its class. It is
// made on first use, on an object of its own in scratch_, and reused for the rest of the document.
const Component& DocumentWriter::defaults_of(const ClassInfo& info) {
  auto it = defaults_.find(&info);
  if (it != defaults_.end()) return *it->second;
  GameObject* holder = scratch_.create_object(info.name());
  Component* c = holder->add_component(info);
  if (!c) c = &holder->transform();
  defaults_[&info] = c;
  return *c;
}

// Writes the object's own properties where they differ from `base`, its counterpart in the
// template, or from the plain defaults when there is none.
void DocumentWriter::header(ojson& j, const GameObject& o, const GameObject* base) {
  const std::string tag = base ? base->tag() : "Untagged";
  const int layer = base ? base->layer() : 0;
  const bool active = base ? base->active_self() : true;
  const bool is_static = base ? base->is_static() : false;
  const Vec3 pos = base ? base->transform().local_position() : Vec3::zero();
  const Quat rot = base ? base->transform().local_rotation() : Quat::identity();
  const Vec3 scale = base ? base->transform().local_scale() : Vec3::one();
  const Transform& t = o.transform();
  // Exact, without tolerance, so even the smallest move is saved.
  auto differs = [](Vec3 a, Vec3 b) { return a.x != b.x || a.y != b.y || a.z != b.z; };
  if (o.tag() != tag) j["tag"] = o.tag();
  if (o.layer() != layer) j["layer"] = o.layer();
  if (o.active_self() != active) j["active"] = o.active_self();
  if (o.is_static() != is_static) j["static"] = o.is_static();
  if (differs(t.local_position(), pos)) j["position"] = vec3_json(t.local_position());
  // A rotation whose quaternion only changed sign also counts as different here.
  if (!same_bits(t.local_rotation(), rot)) j["rotation"] = rotation_json(t.local_rotation());
  if (differs(t.local_scale(), scale)) j["scale"] = vec3_json(t.local_scale());
}

// "type" is always written, so an entry of size 1 means that nothing differs; components() relies
// on that.
ojson DocumentWriter::component_entry(const Component& c, const Component* base, const PairMap& pairs) {
  static const PairMap kNoPairs;
  const Component& reference = base ? *base : defaults_of(c.class_info());
  ojson j;
  j["type"] = c.class_name();
  if (c.enabled() != reference.enabled()) j["enabled"] = c.enabled();
  for (const FieldInfo* f : c.class_info().all_fields()) {
    const Value v = f->get(c);
    // With a template, `pairs` lets a reference to a prototype's part count as equal to one to the
    // matching part of the copy. Against fresh defaults there is nothing to pair.
    if (!same_field_value(f->get(reference), v, base ? pairs : kNoPairs)) j[f->name] = value(v);
  }
  return j;
}

ojson DocumentWriter::components(const GameObject& o, const GameObject* base, const PairMap& pairs) {
  // The k-th entry of a class in the list changes the k-th component of that class of a
  // template copy: earlier ones of the class are listed (perhaps empty) to keep the count.
  std::vector<ojson> entries;
  std::vector<const ClassInfo*> classes;
  std::map<const ClassInfo*, int> seen;
  // For each class, one past the position of its last entry that has to be written.
  std::map<const ClassInfo*, size_t> last_needed;
  const auto& list = o.components();
  // Starts at 1 because the first component is the transform, which header() writes.
  for (size_t i = 1; i < list.size(); ++i) {
    const Component& c = *list[i];
    const int k = seen[&c.class_info()]++;
    const Component* counterpart = nullptr;
    if (base) {
      // Finds the k-th component of the same class in the template. Null means this one was added
      // to the copy.
      int n = 0;
      for (size_t b = 1; b < base->components().size(); ++b)
        if (&base->components()[b]->class_info() == &c.class_info() && n++ == k) {
          counterpart = base->components()[b].get();
          break;
        }
    }
    ojson e = component_entry(c, counterpart, pairs);
    // Suppose the template has two components of one class. If only the second changed, this ends
    // at 2 and both are written, the first with just its type. If only the first changed, it stays
    // at 1 and the second is left out.
    if (!counterpart || e.size() > 1) last_needed[&c.class_info()] = entries.size() + 1;
    entries.push_back(std::move(e));
    classes.push_back(&c.class_info());
  }
  if (base) {
    std::map<const ClassInfo*, int> in_base;
    for (size_t b = 1; b < base->components().size(); ++b) in_base[&base->components()[b]->class_info()]++;
    // The file has no way to say that a component was removed, so a lower count than the
    // template's is a problem.
    for (auto& [info, count] : in_base)
      if (seen[info] < count) note(object_path(&o, nullptr) + ": a " + info->name() + " of its template was removed");
  }
  ojson out = ojson::array();
  for (size_t i = 0; i < entries.size(); ++i) {
    // A class without a mark is unchanged throughout and is left out.
    auto it = last_needed.find(classes[i]);
    if (it != last_needed.end() && i < it->second) out.push_back(std::move(entries[i]));
  }
  return out;
}

// Writes the changes of `o` itself into `j`, and those of the parts below it into the flat
// `overrides`, keyed by path from the instance's root, such as "Arm/Hand".
void DocumentWriter::template_changes(ojson& j, const GameObject& o, const GameObject& proto, ojson& overrides,
                                      const std::string& path, const PairMap& pairs) {
  // The root has an empty path, and entry() has already written its name.
  if (!path.empty() && o.name() != proto.name()) j["name"] = o.name();
  header(j, o, &proto);
  if (ojson comps = components(o, &proto, pairs); !comps.empty()) j["components"] = std::move(comps);
  const auto& mine = o.transform().children();
  const auto& theirs = proto.transform().children();
  // Children are matched by position, so with some missing the rest cannot be told apart.
  if (mine.size() < theirs.size()) {
    note(object_path(&o, nullptr) + ": a part of its template was removed");
    return;
  }
  for (size_t i = 0; i < theirs.size(); ++i) {
    const GameObject& child = mine[i]->game_object();
    const GameObject& proto_child = theirs[i]->game_object();
    // Built from the prototype's names, so a renamed part is still listed under the name the
    // template knows.
    const std::string child_path = path.empty() ? proto_child.name() : path + "/" + proto_child.name();
    ojson change = ojson::object();
    // Deeper parts write their overrides during this call, so they come before their parent's.
    template_changes(change, child, proto_child, overrides, child_path, pairs);
    if (!change.empty()) {
      // Children added below a part come with its changes; keep its other changes first.
      ojson& slot = overrides[child_path];
      for (auto it = change.begin(); it != change.end(); ++it) slot[it.key()] = it.value();
    }
  }
  ojson added = ojson::array();
  // Children beyond the template's own were added to this copy and are written in full, as
  // templates or plain objects.
  for (size_t i = theirs.size(); i < mine.size(); ++i) added.push_back(entry(mine[i]->game_object()));
  if (!added.empty()) j["children"] = std::move(added);
}

// Writes an object and everything below it. One whose template has a key becomes a reference to
// that template plus its changes; any other is written out whole.
ojson DocumentWriter::entry(const GameObject& o) {
  ojson j;
  j["name"] = o.name();
  if (const auto& source = o.template_source(); source && !source->key().empty()) {
    j["template"] = source->key();
    PairMap pairs;
    // Maps each prototype object to the copy's object at the same position. A std::function
    // because the lambda calls itself.
    std::function<void(const GameObject&, const GameObject&)> pair = [&](const GameObject& p, const GameObject& c) {
      pairs[&p] = &c;
      const auto& pc = p.transform().children();
      const auto& cc = c.transform().children();
      // Stops at the shorter list: added or missing children have no partner.
      for (size_t i = 0; i < pc.size() && i < cc.size(); ++i) pair(pc[i]->game_object(), cc[i]->game_object());
    };
    // The map must be complete before any field is compared, since a reference may lead to any
    // part of the tree.
    pair(source->prototype(), o);
    ojson overrides = ojson::object();
    template_changes(j, o, source->prototype(), overrides, "", pairs);
    if (!overrides.empty()) j["overrides"] = std::move(overrides);
    return j;
  }
  header(j, o, nullptr);
  if (ojson comps = components(o, nullptr, {}); !comps.empty()) j["components"] = std::move(comps);
  ojson children = ojson::array();
  for (Transform* ch : o.transform().children()) children.push_back(entry(ch->game_object()));
  if (!children.empty()) j["children"] = std::move(children);
  return j;
}

// One line with a space after each colon and comma, as people write JSON.
std::string inline_text(const ojson& j) {
  if (!j.is_object() && !j.is_array()) return j.dump();
  std::string out = j.is_object() ? "{" : "[";
  bool first = true;
  for (auto it = j.begin(); it != j.end(); ++it) {
    if (!first) out += ", ";
    first = false;
    // The key goes through the JSON library so that quotes in it are escaped. Only an object's
    // iterator has a key; asking an array's throws.
    if (j.is_object()) out += ojson(it.key()).dump() + ": ";
    out += inline_text(it.value());
  }
  return out + (j.is_object() ? "}" : "]");
}

// Indented text: what fits on a line stays on one, like the files people write.
void pretty(const ojson& j, int indent, std::string& out) {
  const std::string flat = inline_text(j);
  const bool container = j.is_object() || j.is_array();
  // An array of plain values stays on one line however long it is.
  bool only_scalars = j.is_array();
  if (j.is_array())
    for (const auto& e : j)
      if (e.is_object() || e.is_array()) only_scalars = false;
  // At indent 4 a value of up to 106 characters stays on its line; the key in front of it is not
  // counted.
  if (!container || j.empty() || only_scalars || flat.size() + size_t(indent) <= 110) {
    out += flat;
    return;
  }
  const std::string pad(size_t(indent + 2), ' ');
  out += j.is_object() ? "{\n" : "[\n";
  bool first = true;
  for (auto it = j.begin(); it != j.end(); ++it) {
    if (!first) out += ",\n";
    first = false;
    out += pad;
    if (j.is_object()) out += ojson(it.key()).dump() + ": ";
    pretty(it.value(), indent + 2, out);
  }
  out += "\n" + std::string(size_t(indent), ' ') + (j.is_object() ? "}" : "]");
}

std::string document_text(const ojson& doc) {
  std::string out;
  pretty(doc, 0, out);
  out += "\n";
  return out;
}

}  // namespace

// Gives the text as it is, without the rebuild and comparison that save_scene_file() adds.
std::string scene_document_text(const std::vector<GameObject*>& roots) {
  DocumentWriter w(nullptr);
  ojson objects = ojson::array();
  for (GameObject* o : roots) objects.push_back(w.entry(*o));
  ojson doc;
  doc["objects"] = std::move(objects);
  return document_text(doc);
}

// References are written as paths from `root`, not from the scene it stands in.
std::string template_document_text(const GameObject& root) {
  DocumentWriter w(&root);
  return document_text(w.entry(root));
}

namespace {

// Builds the text again and compares it with what it was written from.
// `engine` loads the assets the text names (that of the scene written from).
bool check_document(Engine* engine, const std::string& text, const std::vector<GameObject*>& originals,
                    bool is_template, const std::string& label, std::string& error) {
  // Builds into a scene of its own that is never started, then compares its roots with the
  // originals.
  std::string why;
  auto doc = parse_json_text(text, label, why);
  if (!doc) {
    error = why;
    return false;
  }
  Scene check(engine, "Check", false);
  // Must exist before the build starts, or the builder's messages would be missed.
  LogCapture builder_log;  // the first line the builder logs explains the difference
  if (is_template) {
    if (!build_template(check, *doc, label)) {
      error = "the template does not build again";
      return false;
    }
  } else if (!build_scene(check, *doc, label)) {
    error = "the scene does not build again";
    return false;
  }
  const std::string difference = first_difference(originals, check.roots());
  if (!difference.empty()) {
    error = "a scene file cannot express this (" + difference + ")";
    // The difference tells what was lost, and the builder's first error often tells why.
    if (!builder_log.errors().empty()) error += "; " + builder_log.errors().front();
    return false;
  }
  return true;
}

// The disk is not touched until both the writer's own problem and the rebuilt copy have been
// checked, so a refused save leaves the old file as it was.
bool save_checked(Engine* engine, const std::string& text, const std::string& problem,
                  const std::vector<GameObject*>& originals, bool is_template, const std::filesystem::path& file,
                  std::string& error) {
  if (!problem.empty()) {
    error = "a scene file cannot express this (" + problem + ")";
    return false;
  }
  if (!check_document(engine, text, originals, is_template, file.string(), error)) return false;
  return replace_file_atomically(file, text, error);
}

}  // namespace

bool save_scene_file(const Scene& scene, const std::filesystem::path& file, std::string& error) {
  DocumentWriter w(nullptr);
  ojson objects = ojson::array();
  const auto roots = scene.roots();
  for (GameObject* o : roots) objects.push_back(w.entry(*o));
  ojson doc;
  doc["objects"] = std::move(objects);
  return save_checked(scene.engine(), document_text(doc), w.problem(), roots, false, file, error);
}

namespace {

// The root counts as inside its own tree; a null object does not.
bool inside_tree(const GameObject* o, const GameObject& root) {
  for (; o; o = o->parent())
    if (o == &root) return true;
  return false;
}

// The value with references that lead outside `root` emptied; counts them.
Value without_outside_references(const Value& v, const GameObject& root, int& dropped) {
  if (auto r = v.get_if<ObjectRef>(); r && r->handle && !inside_tree(r->handle.get(), root)) {
    ++dropped;
    return Value(ObjectRef{});
  }
  if (auto r = v.get_if<ComponentRef>(); r && r->handle && !inside_tree(&r->handle->game_object(), root)) {
    ++dropped;
    return Value(ComponentRef{});
  }
  if (auto l = v.get_if<ValueList>()) {
    // A dropped element stays in the list as an empty reference, so the others keep their
    // positions.
    ValueList out;
    for (const auto& e : *l) out.push_back(without_outside_references(e, root, dropped));
    return Value(std::move(out));
  }
  return v;
}

}  // namespace

bool save_template_file(const GameObject& root, const std::filesystem::path& file, std::string& error) {
  // A copy out of any scene's life, with what points outside it emptied.
  Engine* engine = root.scene() ? root.scene()->engine() : nullptr;
  Scene scratch(engine, "Template", false);
  // The references are emptied on this copy, so the caller's object keeps its own.
  GameObject* copy = scratch.instantiate(root, root.transform().local_position(), root.transform().local_rotation());
  int dropped = 0;
  scratch.for_each_object([&](GameObject& o) {
    for (std::size_t i = 1; i < o.components().size(); ++i) {
      Component& c = *o.components()[i];
      for (const FieldInfo* f : c.class_info().all_fields()) {
        const int before = dropped;
        // Measured against the copy: a reference that leads to the original tree counts as outside
        // too.
        const Value v = without_outside_references(f->get(c), *copy, dropped);
        // Fields that lost nothing are not set again.
        if (dropped != before) f->set(c, v);
      }
    }
  });
  if (dropped > 0)
    log_info(std::to_string(dropped) + (dropped == 1 ? " reference" : " references") + " from " + root.name() +
             (dropped == 1 ? " to objects outside it is" : " to objects outside it are") + " left empty in " +
             file.filename().string());
  // The copy is the root that paths are written from, and the check below compares against it as
  // well.
  DocumentWriter w(copy);
  const std::string text = document_text(w.entry(*copy));
  return save_checked(engine, text, w.problem(), {copy}, true, file, error);
}

namespace {
// Must match the mark that replace_file_atomically() puts into its temporary names.
constexpr std::string_view kSavingMark = ".saving-";

// The process that writes this file, when it is one of ours being written.
std::optional<pid_t> saving_process(const std::filesystem::path& file) {
  // ".level.json.saving-1234" gives 1234. The last mark counts, so a file name that contains the
  // mark itself still works.
  const std::string name = file.filename().string();
  const std::size_t mark = name.rfind(kSavingMark);
  // Needs the leading dot, the mark and at least one character after it.
  if (name.size() < 2 || name[0] != '.' || mark == std::string::npos || mark + kSavingMark.size() >= name.size())
    return std::nullopt;
  pid_t pid = 0;
  for (std::size_t i = mark + kSavingMark.size(); i < name.size(); ++i) {
    // The limit is tested before each multiplication, so the number stays at or below 1000000009
    // and fits a 32-bit pid.
    if (name[i] < '0' || name[i] > '9' || pid > 100000000) return std::nullopt;
    pid = pid * 10 + (name[i] - '0');
  }
  return pid;
}
}  // namespace

// Searches the subfolders too and returns the files it deleted. A folder that cannot be opened
// gives an empty list.
std::vector<std::filesystem::path> remove_stale_save_files(const std::filesystem::path& folder) {
  std::vector<std::filesystem::path> removed;
  std::error_code ec;
  std::filesystem::recursive_directory_iterator it(folder, ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    if (!it->is_regular_file(ec)) continue;
    const auto pid = saving_process(it->path());
    // Process 0 must not reach kill(), where it means the caller's whole process group. Files
    // under our own id may belong to a save in progress.
    if (!pid || *pid <= 0 || *pid == ::getpid()) continue;
    // A process that still runs may be writing it now.
    if (::kill(*pid, 0) == 0 || errno == EPERM) continue;
    // Has its own error code: a file that cannot be deleted is just not listed, and the walk goes
    // on.
    std::error_code rm;
    if (std::filesystem::remove(it->path(), rm)) removed.push_back(it->path());
  }
  return removed;
}

bool replace_file_atomically(const std::filesystem::path& file, const std::string& text, std::string& error) {
  std::error_code ec;
  // A bare name such as level.json has no parent, so the current folder is used.
  const std::filesystem::path dir = file.has_parent_path() ? file.parent_path() : std::filesystem::path(".");
  std::filesystem::create_directories(dir, ec);
  // Placed in the target's folder because a rename replaces a file in one step only within one
  // file system. The process id keeps two programs saving the same file apart.
  const std::filesystem::path temp = dir / ("." + file.filename().string() + ".saving-" + std::to_string(::getpid()));
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) {
    error = file.string() + ": cannot be written";
    return false;
  }
  size_t done = 0;
  bool ok = true;
  while (ok && done < text.size()) {
    // One call may take only part of the text, so the loop continues from what was accepted.
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0) ok = false;
    else done += size_t(n);
  }
  // The contents must be on disk before the rename; otherwise a power cut could leave the final
  // name on an incomplete file.
  ok = ok && ::fsync(fd) == 0;
  // close() stands first so that it runs even after a failed write, and its own error counts as
  // well.
  ok = (::close(fd) == 0) && ok;
  if (ok) {
    std::filesystem::rename(temp, file, ec);
    ok = !ec;
  }
  if (!ok) {
    // The target still has its old contents here; only the temporary goes.
    std::filesystem::remove(temp, ec);
    error = file.string() + ": cannot be written";
    return false;
  }
  // The rename itself reaches the disk with the folder.
  if (const int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
  return true;
}

}  // namespace engine
