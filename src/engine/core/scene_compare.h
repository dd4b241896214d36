// Value-for-value comparison of object trees: names, tags, layers, flags, local poses,
// template origins, components and every registered field. Saving a scene checks with
// it that the file builds back into the same objects; tests use it for round trips.
#pragma once

#include <string>
#include <unordered_map>
#include <vector>

namespace engine {

class GameObject;
class Scene;
class Value;

// Objects of one tree paired with their counterparts in another.
using ObjectPairs = std::unordered_map<const GameObject*, const GameObject*>;

// Whether two field values are the same: references count as the same when they point
// at paired objects (or at the same object outside the pairs), assets when they have the
// same file or description, rotations within a float's rounding.
bool same_field_value(const Value& a, const Value& b, const ObjectPairs& pairs);

// The first difference between the two scenes' root objects (with their trees), as one
// line naming the object path and what differs; empty when they are the same.
std::string first_difference(const Scene& a, const Scene& b);
// The same for two lists of root objects (a template root, a part of a scene).
std::string first_difference(const std::vector<GameObject*>& a, const std::vector<GameObject*>& b);

}  // namespace engine
