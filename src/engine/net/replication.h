// The wire forms of networked behaviours, driven by what the class registry knows of
// each class: values encoded by their type descriptors, a component's replicated state
// in its initial and update forms, and the arguments of remote calls.
//
// Encodings: bool one byte; int a packed integer (its 32-bit pattern, so -1 reads back
// as -1); float and double 4 and 8 bytes; string a packed byte length and the bytes;
// Vec2/Vec3/Quat/Color their 32-bit floats in order (x y z w, r g b a); a reference to
// an object or component the network id of its object (packed, 0 for none); an array a
// 16-bit count, then its elements.
//
// State: the initial form is every replicated field in order, with no mask. The update
// form is the dirty mask as a packed integer, then each field whose bit is set, in
// order; with no bit set it is the packed 0 alone and reports that nothing changed. A
// class without replicated fields writes nothing in either form.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "engine/core/registry.h"
#include "engine/core/value.h"
#include "engine/net/wire_reader.h"
#include "engine/net/wire_writer.h"

namespace engine::net {

class NetworkObjects;

// False when the value does not fit the type or the type does not travel (curves,
// assets, "any"), or a string or array is too long.
bool write_wire_value(WireWriter& w, const TypeDesc& type, const Value& v);
// References resolve through `objects` (none or an unknown id: an empty reference).
bool read_wire_value(WireReader& r, const TypeDesc& type, const NetworkObjects* objects, Value& out);

// The component's dirty mask: bit i set when its i-th replicated field changed.
std::uint32_t dirty_mask(const Component& c);
void clear_dirty(Component& c);

// Writes the initial or the update form; true when data was written (the update form
// with no bit set reports false).
bool write_state(const Component& c, WireWriter& w, bool initial);
// Reads a form written by write_state into the component. A malformed or truncated
// form (or a mask with bits the class does not have) changes nothing and returns false.
// The fields read are not left dirty on the receiving peer.
bool read_state(Component& c, WireReader& r, bool initial);

// Converts the arguments to the call's parameter types and writes them in order; false
// (nothing useful written) when they do not fit.
bool write_call_arguments(WireWriter& w, const OperationInfo& call, std::span<const Value> args);
// Reads the arguments of a call made on an object of `objects`' scene.
bool read_call_arguments(WireReader& r, const OperationInfo& call, const NetworkObjects* objects,
                         std::vector<Value>& out);

}  // namespace engine::net
