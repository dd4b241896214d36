/*
 * Compares object trees in two passes and reports the first mismatch as one line of text, an empty
 * string meaning they match. The first pass walks both trees in step and pairs objects by
 * position, stopping where child counts differ. The second walks them again in the same order and
 * compares each pair's own data. Pairing has to be finished first, because a field may refer to an
 * object anywhere in the trees, and the second pass indexes both child lists by one counter.
 */
#include "engine/core/scene_compare.h"

#include <cmath>
#include <unordered_map>

#include "engine/core/assets.h"
#include "engine/core/game_object.h"
#include "engine/core/registry.h"
#include "engine/core/scene.h"

namespace engine {

namespace {

using ObjectMap = ObjectPairs;

// Climbs from the object to its root and puts each name in front, so B under A gives "/A/B".
std::string path_of(const GameObject& o) {
  std::string out;
  for (const GameObject* p = &o; p; p = p->parent()) out = "/" + p->name() + out;
  return out;
}

// Pairs the objects of both trees by their place in the hierarchy.
std::string pair_trees(const GameObject& a, const GameObject& b, ObjectMap& map) {
  map[&a] = &b;
  const auto& ca = a.transform().children();
  const auto& cb = b.transform().children();
  // compare_object relies on this check when it walks the children of both sides with one index.
  if (ca.size() != cb.size())
    return path_of(a) + ": " + std::to_string(ca.size()) + " children against " + std::to_string(cb.size());
  for (size_t i = 0; i < ca.size(); ++i)
    if (auto d = pair_trees(ca[i]->game_object(), cb[i]->game_object(), map); !d.empty()) return d;
  return {};
}

// q and -q turn an object the same way, so b is tried with both signs: (0, 0, 0, 1) matches (0, 0,
// 0, -1) through s = -1.
bool same_rotation(Quat a, Quat b) {
  // A quaternion read back from a file is normalized again, which may move its last bit.
  auto near = [](Quat p, Quat q, float s) {
    return std::fabs(p.x - s * q.x) <= 1e-6f && std::fabs(p.y - s * q.y) <= 1e-6f && std::fabs(p.z - s * q.z) <= 1e-6f &&
           std::fabs(p.w - s * q.w) <= 1e-6f;
  };
  return near(a, b, 1) || near(a, b, -1);
}

bool same_asset(const AssetRef& a, const AssetRef& b) {
  if (a == b) return true;
  if (!a || !b) return false;
  if (std::string(a->kind()) != b->kind()) return false;
  // One key is enough to decide: an asset with a key never equals one without. Descriptions count
  // only when both keys are empty, and two empty descriptions do not match.
  if (!a->key().empty() || !b->key().empty()) return a->key() == b->key();
  return !a->description().empty() && a->description() == b->description();
}

}  // namespace

bool same_field_value(const Value& a, const Value& b, const ObjectPairs& map) {
  if (a.type() != b.type()) return false;
  if (auto r = a.get_if<ObjectRef>()) {
    const GameObject* ta = r->handle.get();
    const GameObject* tb = b.get<ObjectRef>().handle.get();
    // A reference to a paired object must lead to its counterpart, not to the same object. Null is
    // not in the map, so it falls to the plain comparison and equals only null.
    auto it = map.find(ta);
    return it != map.end() ? it->second == tb : ta == tb;
  }
  if (auto r = a.get_if<ComponentRef>()) {
    const Component* ca = r->handle.get();
    const Component* cb = b.get<ComponentRef>().handle.get();
    if (!ca || !cb) return ca == cb;
    auto it = map.find(&ca->game_object());
    if (it == map.end()) return ca == cb;
    if (&cb->game_object() != it->second) return false;
    // Components have no pairs of their own, so their positions in the two component lists are
    // compared: the third on one object matches the third on its counterpart.
    const auto& la = ca->game_object().components();
    const auto& lb = cb->game_object().components();
    size_t ia = 0, ib = 0;
    while (ia < la.size() && la[ia].get() != ca) ++ia;
    while (ib < lb.size() && lb[ib].get() != cb) ++ib;
    return ia == ib;
  }
  if (auto l = a.get_if<ValueList>()) {
    const auto& m = b.get<ValueList>();
    if (l->size() != m.size()) return false;
    for (size_t i = 0; i < l->size(); ++i)
      if (!same_field_value((*l)[i], m[i], map)) return false;
    return true;
  }
  // Rotations, floats, assets and curves need rules of their own, so they are handled before the
  // general comparison at the end.
  if (auto q = a.get_if<Quat>()) return same_rotation(*q, b.get<Quat>());
  if (auto v = a.get_if<Vec3>()) {
    const Vec3 w = b.get<Vec3>();
    return v->x == w.x && v->y == w.y && v->z == w.z;
  }
  // NaN is unequal to itself, so without the second test a field holding NaN would differ from its
  // own copy.
  if (auto f = a.get_if<float>()) return *f == b.get<float>() || (std::isnan(*f) && std::isnan(b.get<float>()));
  if (auto s = a.get_if<AssetRef>()) return same_asset(*s, b.get<AssetRef>());
  if (auto c = a.get_if<Curve>()) {
    const auto& ka = c->keys();
    const auto& kb = b.get<Curve>().keys();
    if (ka.size() != kb.size()) return false;
    for (size_t i = 0; i < ka.size(); ++i)
      if (ka[i].time != kb[i].time || ka[i].value != kb[i].value || ka[i].in_tangent != kb[i].in_tangent ||
          ka[i].out_tangent != kb[i].out_tangent)
        return false;
    return true;
  }
  return a == b;
}

namespace {

bool exact(Vec3 a, Vec3 b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

// Expects a map filled by pair_trees for all the roots. Cheap object data is checked before the
// components, and the children come last, so a parent's difference is reported before its
// children's.
std::string compare_object(const GameObject& a, const GameObject& b, const ObjectMap& map) {
  const std::string where = path_of(a) + ": ";
  if (a.name() != b.name()) return where + "named \"" + b.name() + "\"";
  if (a.tag() != b.tag()) return where + "tag \"" + a.tag() + "\" against \"" + b.tag() + "\"";
  if (a.layer() != b.layer()) return where + "layer " + std::to_string(a.layer()) + " against " + std::to_string(b.layer());
  if (a.active_self() != b.active_self()) return where + "active flag differs";
  if (a.is_static() != b.is_static()) return where + "static flag differs";
  const Transform& ta = a.transform();
  const Transform& tb = b.transform();
  if (!exact(ta.local_position(), tb.local_position()))
    return where + "position " + Value(ta.local_position()).to_display() + " against " + Value(tb.local_position()).to_display();
  if (!same_rotation(ta.local_rotation(), tb.local_rotation())) return where + "rotation differs";
  if (!exact(ta.local_scale(), tb.local_scale())) return where + "scale differs";
  // No template and a template with an empty key both count as the empty string here.
  const auto* sa = a.template_source().get();
  const auto* sb = b.template_source().get();
  if ((sa ? sa->key() : std::string()) != (sb ? sb->key() : std::string())) return where + "made from another template";
  const auto& la = a.components();
  const auto& lb = b.components();
  if (la.size() != lb.size())
    return where + std::to_string(la.size()) + " components against " + std::to_string(lb.size());
  // Starts at 1 because the transform takes the first slot and its pose is compared above.
  for (size_t i = 1; i < la.size(); ++i) {
    const Component& ca = *la[i];
    const Component& cb = *lb[i];
    // Once both share one ClassInfo, the field list of ca can be read from cb as well.
    if (&ca.class_info() != &cb.class_info()) return where + "component " + ca.class_name() + " against " + cb.class_name();
    if (ca.enabled() != cb.enabled()) return where + ca.class_name() + " enabled differs";
    for (const FieldInfo* f : ca.class_info().all_fields()) {
      const Value va = f->get(ca);
      const Value vb = f->get(cb);
      if (!same_field_value(va, vb, map))
        return where + ca.class_name() + "." + f->name + " is " + va.to_display() + " against " + vb.to_display();
    }
  }
  const auto& ca = ta.children();
  const auto& cb = tb.children();
  for (size_t i = 0; i < ca.size(); ++i)
    if (auto d = compare_object(ca[i]->game_object(), cb[i]->game_object(), map); !d.empty()) return d;
  return {};
}

}  // namespace

std::string first_difference(const std::vector<GameObject*>& a, const std::vector<GameObject*>& b) {
  if (a.size() != b.size()) return std::to_string(a.size()) + " root objects against " + std::to_string(b.size());
  ObjectMap map;
  // Every root is paired before any is compared, since a field under the first root may point into
  // the second.
  for (size_t i = 0; i < a.size(); ++i)
    if (auto d = pair_trees(*a[i], *b[i], map); !d.empty()) return d;
  for (size_t i = 0; i < a.size(); ++i)
    if (auto d = compare_object(*a[i], *b[i], map); !d.empty()) return d;
  return {};
}

// Roots are matched by their order, so the same objects in another order count as different.
std::string first_difference(const Scene& a, const Scene& b) { return first_difference(a.roots(), b.roots()); }

}  // namespace engine
