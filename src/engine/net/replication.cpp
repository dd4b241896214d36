/*
 * Moves component state and call arguments between engine values and wire bytes. State is written
 * by walking a class's replicated fields in a fixed order: all of them for the initial form,
 * otherwise a mask and the fields it names. Call arguments follow the call's parameter list in the
 * same way. Both rest on write_wire_value and read_wire_value, which must mirror each other type
 * by type, since the bytes carry no type tags. write_state leaves the dirty bits raised;
 * clear_dirty is a separate step for the sender.
 */
#include "engine/net/replication.h"

#include "engine/core/game_object.h"
#include "engine/net/network_identity.h"
#include "engine/core/scene.h"

namespace engine::net {

namespace {

std::uint32_t net_id_of(const GameObject* o) {
  // 0 means none on the wire, so a null object and one without a network identity look the same to
  // the receiver.
  if (!o) return 0;
  const auto* identity = o->get_component<NetworkIdentity>();
  return identity ? identity->net_id() : 0;
}

// The least number of bytes one element of `type` takes, to bound array counts.
std::size_t min_wire_bytes(const TypeDesc& type) {
  switch (type.type) {
    case ValueType::Float: return 4;
    case ValueType::Double: return 8;
    case ValueType::Vec2: return 8;
    case ValueType::Vec3: return 12;
    case ValueType::Quat:
    case ValueType::Color: return 16;
    case ValueType::List: return 2;
    // This must stay a lower bound: a figure too small only loosens the check on counts, one too
    // large would refuse valid arrays.
    default: return 1;
  }
}

// Null for a component outside a scene; object references are then read as none instead of
// failing.
const NetworkObjects* objects_of(const Component& c) {
  Scene* scene = c.game_object().scene();
  return scene ? &network_objects(*scene) : nullptr;
}

}  // namespace

// The value must hold exactly the type the slot names; otherwise nothing is written for it and the
// result is false. The comma expressions write first and then yield true.
bool write_wire_value(WireWriter& w, const TypeDesc& type, const Value& v) {
  switch (type.type) {
    case ValueType::Bool:
      if (auto b = v.get_if<bool>()) return w.write_bool(*b), true;
      return false;
    case ValueType::Int:
      if (auto i = v.get_if<std::int32_t>()) return w.write_packed_i32(*i), true;
      return false;
    case ValueType::Float:
      if (auto f = v.get_if<float>()) return w.write_f32(*f), true;
      return false;
    case ValueType::Double:
      if (auto d = v.get_if<double>()) return w.write_f64(*d), true;
      return false;
    case ValueType::String:
      // Unlike the cases above, the writer's own result is passed on, so a string can be refused
      // here.
      if (auto s = v.get_if<std::string>()) return w.write_string(*s);
      return false;
    case ValueType::Vec2:
      if (auto p = v.get_if<Vec2>()) return w.write_vec2(*p), true;
      return false;
    case ValueType::Vec3:
      if (auto p = v.get_if<Vec3>()) return w.write_vec3(*p), true;
      return false;
    case ValueType::Quat:
      if (auto p = v.get_if<Quat>()) return w.write_quat(*p), true;
      return false;
    case ValueType::Color:
      if (auto p = v.get_if<Color>()) return w.write_color(*p), true;
      return false;
    case ValueType::Object:
    case ValueType::Component:
      if (v.is_none()) return w.write_packed_u32(0), true;
      if (v.is<ObjectRef>() || v.is<ComponentRef>()) return w.write_packed_u32(net_id_of(v.as_object())), true;
      return false;
    case ValueType::List: {
      const ValueList* list = v.get_if<ValueList>();
      if (!type.element) return false;
      const std::size_t n = list ? list->size() : 0;  // a missing array travels as an empty one
      // Checked before the count is narrowed to 16 bits, and before any byte of the list is
      // written.
      if (n > WireWriter::kMaxArrayCount) return false;
      w.write_u16(std::uint16_t(n));
      // When an element fails, the count and the earlier elements are already in the writer, so
      // the caller must drop the message.
      for (std::size_t i = 0; i < n; ++i)
        if (!write_wire_value(w, *type.element, (*list)[i])) return false;
      return true;
    }
    case ValueType::None:
    case ValueType::Curve:
    case ValueType::Asset:
    case ValueType::Any: return false;
  }
  return false;
}

// `out` is assigned only once its value has been read whole: the && skips the assignment after a
// failed read, and a list is built aside and moved in last.
bool read_wire_value(WireReader& r, const TypeDesc& type, const NetworkObjects* objects, Value& out) {
  switch (type.type) {
    case ValueType::Bool: {
      bool b = false;
      return r.read_bool(b) && (out = b, true);
    }
    case ValueType::Int: {
      std::int32_t i = 0;
      return r.read_packed_i32(i) && (out = int(i), true);
    }
    case ValueType::Float: {
      float f = 0;
      return r.read_f32(f) && (out = f, true);
    }
    case ValueType::Double: {
      double d = 0;
      return r.read_f64(d) && (out = d, true);
    }
    case ValueType::String: {
      std::string s;
      return r.read_string(s) && (out = std::move(s), true);
    }
    case ValueType::Vec2: {
      Vec2 p;
      return r.read_vec2(p) && (out = p, true);
    }
    case ValueType::Vec3: {
      Vec3 p;
      return r.read_vec3(p) && (out = p, true);
    }
    case ValueType::Quat: {
      Quat q;
      return r.read_quat(q) && (out = q, true);
    }
    case ValueType::Color: {
      Color c;
      return r.read_color(c) && (out = c, true);
    }
    case ValueType::Object:
    case ValueType::Component: {
      // A component reference names its object; it reads as that object's component of the
      // slot's class, or as none when the object has none (as it would write back).
      std::uint32_t id = 0;
      if (!r.read_packed_u32(id)) return false;
      // Id 0, or no table to look in, reads as none and is not an error.
      GameObject* o = id && objects ? objects->find_object(id) : nullptr;
      if (type.type == ValueType::Object) return out = object_to_value(o), true;
      Component* fit = nullptr;
      // The wire names only the object, so the first component that fits is taken. A reference to
      // the second of two components of one class arrives as the first.
      if (o && type.component_fits)
        for (const auto& c : o->components())
          if (type.component_fits(c.get()) && !fit) fit = c.get();
      out = component_to_value(fit);
      return true;
    }
    case ValueType::List: {
      // The reader is marked failed as well, so a caller that checks only the reader's state still
      // notices.
      if (!type.element) return r.fail(), false;
      std::uint16_t n = 0;
      // The element's least size goes in with the count, so that an implausible count is turned
      // down before the reserve below.
      if (!r.read_count(n, min_wire_bytes(*type.element))) return false;
      ValueList list;
      list.reserve(n);
      for (std::uint16_t i = 0; i < n; ++i) {
        Value e;
        if (!read_wire_value(r, *type.element, objects, e)) return false;
        list.push_back(std::move(e));
      }
      out = std::move(list);
      return true;
    }
    case ValueType::None:
    case ValueType::Curve:
    case ValueType::Asset:
    case ValueType::Any: r.fail(); return false;
  }
  r.fail();
  return false;
}

std::uint32_t dirty_mask(const Component& c) {
  std::uint32_t mask = 0;
  for (const FieldInfo* f : c.class_info().replicated_fields())
    if (f->is_dirty(c)) mask |= f->dirty_bit;
  return mask;
}

void clear_dirty(Component& c) {
  for (const FieldInfo* f : c.class_info().replicated_fields()) f->clear_dirty(c);
}

bool write_state(const Component& c, WireWriter& w, bool initial) {
  const auto& fields = c.class_info().replicated_fields();
  // False here leaves the writer untouched, whereas an unchanged component further down also
  // returns false but has already written its zero mask.
  if (fields.empty()) return false;
  if (initial) {
    // The initial form carries no mask: the receiver takes every field, in this same order.
    for (const FieldInfo* f : fields) write_wire_value(w, f->type, f->get(c));
    return true;
  }
  const std::uint32_t mask = dirty_mask(c);
  w.write_packed_u32(mask);
  if (!mask) return false;
  for (const FieldInfo* f : fields)
    if (mask & f->dirty_bit) write_wire_value(w, f->type, f->get(c));
  return true;
}

bool read_state(Component& c, WireReader& r, bool initial) {
  const auto& fields = c.class_info().replicated_fields();
  if (fields.empty()) return r.ok();
  // Shifting a 32-bit one by 32 is undefined, hence the separate case. Three fields give (1 << 3)
  // - 1 = 7.
  const std::uint32_t all = fields.size() >= 32 ? ~0u : (1u << fields.size()) - 1;
  std::uint32_t mask = all;
  // For the initial form the read is skipped and the mask stays at all fields.
  if (!initial && !r.read_packed_u32(mask)) return false;
  // A bit beyond the last field has no type to decode it by, so the rest of the message could not
  // be followed.
  if (mask & ~all) return r.fail(), false;
  const NetworkObjects* objects = objects_of(c);
  // Decode everything first, so that a message cut short changes nothing.
  std::vector<Value> values(fields.size());
  for (std::size_t i = 0; i < fields.size(); ++i)
    if ((mask & fields[i]->dirty_bit) && !read_wire_value(r, fields[i]->type, objects, values[i])) return false;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (!(mask & fields[i]->dirty_bit)) continue;
    fields[i]->set(c, values[i]);
    // Setting a value can raise its dirty bit; lowering it keeps a value received from the peer
    // from counting as a local change.
    fields[i]->clear_dirty(c);
  }
  return true;
}

bool write_call_arguments(WireWriter& w, const OperationInfo& call, std::span<const Value> args) {
  // Nothing on the wire says how many arguments follow, so the count must match the parameters
  // exactly.
  if (args.size() != call.params.size()) return false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    Value converted;
    // Converted to the parameter's type first, because write_wire_value does not convert.
    if (!convert_argument(args[i], call.params[i], converted) || !write_wire_value(w, call.params[i], converted))
      return false;
  }
  return true;
}

bool read_call_arguments(WireReader& r, const OperationInfo& call, const NetworkObjects* objects,
                         std::vector<Value>& out) {
  // Clearing before resizing empties each slot, so a reused vector keeps no argument of an earlier
  // call. After a false return the slots not yet read are still empty.
  out.clear();
  out.resize(call.params.size());
  for (std::size_t i = 0; i < call.params.size(); ++i)
    if (!read_wire_value(r, call.params[i], objects, out[i])) return false;
  return r.ok();
}

}  // namespace engine::net
