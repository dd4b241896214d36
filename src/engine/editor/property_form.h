// The picked object's form: its name, whether it is on, its place, turn and size, and
// each component with every registered field as a widget of the field's type (switches
// for booleans, fields for numbers and text, one field per axis of a vector, a swatch
// and four fields for a colour, lists for enumerations, a picker with "none" for
// references, the key or description of an asset, the items of a list). Every change is
// one edit of the session, undone on its own.
#pragma once

#include <functional>
#include <set>
#include <string>

#include "engine/core/field_traits.h"
#include "engine/core/object.h"
#include "engine/core/value.h"
#include "engine/math/rect.h"

namespace engine {

class Component;
class EditorSession;
class GameObject;
struct FieldInfo;

namespace editor {

class Gui;

class PropertyForm {
 public:
  // Where the file puts an object, when the view shows it elsewhere.
  using Placed = std::function<Vec3(const GameObject&)>;
  // Why a typed value was not taken ("12x is not a float").
  using Report = std::function<void(const std::string&)>;

  void draw(Gui& gui, Rect area, EditorSession& session, const Placed& placed, const Report& report);

 private:
  struct Context;
  float object_header(Context& c, GameObject& o, float y);
  float transform_rows(Context& c, GameObject& o, float y);
  float component_rows(Context& c, Component& comp, std::size_t index, float y);
  float field_rows(Context& c, Component& comp, const FieldInfo& f, const std::string& id, float y);
  // One value's widget; true when the designer made a new one (in `out`).
  bool value_widget(Context& c, const std::string& id, Rect r, const TypeDesc& type,
                    const std::vector<std::string>& choices, const Value& value, Value& out);
  bool vector_widget(Context& c, const std::string& id, Rect r, const Value& value, Value& out);
  bool reference_widget(Context& c, const std::string& id, Rect r, const TypeDesc& type, const Value& value,
                        Value& out);

  float content_height_ = 0;
  Handle<GameObject> shown_;  // the object the form showed last
  std::set<std::string> folded_;     // components folded, by class and position
  std::set<std::string> lists_open_;
};

}  // namespace editor
}  // namespace engine
