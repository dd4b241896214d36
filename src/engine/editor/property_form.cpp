/*
 * Draws the picked object as a form whose widgets are called anew each frame: a widget's return
 * value tells of a change, which goes to the session within that same frame. Control runs down
 * from the header to the components, their fields and at last one widget per value, while a
 * running y comes back from each level to say where the next row starts. The value widgets leave
 * the object alone and hand a new value up through `out`. Between frames the form keeps just its
 * folds, the object last shown and the height of its content.
 */
#include "engine/editor/property_form.h"

#include <algorithm>

#include "engine/core/assets.h"
#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/core/registry.h"
#include "engine/core/scene.h"
#include "engine/editor/editor_session.h"
#include "engine/editor/field_words.h"
#include "engine/editor/gui.h"

namespace engine::editor {

namespace {

constexpr float kRow = theme::kRow;
constexpr float kGap = 2;

std::string number_text(float v) { return Value(v).to_display(); }

// The parts of a vector-like value and their names.
std::vector<float> parts_of(const Value& v) {
  if (auto p = v.get_if<Vec2>()) return {p->x, p->y};
  if (auto p = v.get_if<Vec3>()) return {p->x, p->y, p->z};
  // A rotation is edited as three Euler angles rather than the quaternion's four numbers, so
  // with_part has to build it back through Quat::euler in the same order.
  if (auto p = v.get_if<Quat>()) {
    const Vec3 e = p->euler_angles();
    return {e.x, e.y, e.z};
  }
  if (auto p = v.get_if<Color>()) return {p->r, p->g, p->b, p->a};
  return {};
}

// Splits the value with parts_of, replaces one part and builds the same type again: part 1 of (1,
// 2, 3) set to 5 gives (1, 5, 3). For a rotation the other two angles are those read back from the
// quaternion, which need not be the numbers typed earlier. An index past the parts, or a value
// without parts, gives the value back unchanged.
Value with_part(const Value& v, std::size_t i, float x) {
  std::vector<float> p = parts_of(v);
  if (i >= p.size()) return v;
  p[i] = x;
  if (v.is<Vec2>()) return Value(Vec2(p[0], p[1]));
  if (v.is<Vec3>()) return Value(Vec3(p[0], p[1], p[2]));
  if (v.is<Quat>()) return Value(Quat::euler(p[0], p[1], p[2]));
  if (v.is<Color>()) return Value(Color(p[0], p[1], p[2], p[3]));
  return v;
}

// What + puts into an empty list. An element type without a case here, such as a list within a
// list, starts as an empty Value.
Value default_of(const TypeDesc& t) {
  switch (t.type) {
    case ValueType::Bool: return Value(false);
    case ValueType::Int: return Value(0);
    case ValueType::Float: return Value(0.0f);
    case ValueType::Double: return Value(0.0);
    case ValueType::String: return Value(std::string());
    case ValueType::Vec2: return Value(Vec2());
    case ValueType::Vec3: return Value(Vec3());
    case ValueType::Quat: return Value(Quat::identity());
    case ValueType::Color: return Value(Color::white());
    case ValueType::Object: return Value(ObjectRef{});
    case ValueType::Component: return Value(ComponentRef{});
    case ValueType::Asset: return Value(AssetRef{});
    default: return Value{};
  }
}

}  // namespace

// What the row methods share during one draw. It holds references to draw's arguments, so it must
// not outlive that call.
struct PropertyForm::Context {
  Gui& gui;
  EditorSession& session;
  const Report& report;
  float x, width;
  // Labels take 42% of the width up to 150: a form 300 wide gives them 126 and leaves 174 for the
  // value, one 400 wide stops at 150 and leaves 250.
  float label_width() const { return std::min(150.0f, width * 0.42f); }
  Rect label(float y) const { return Rect(x, y, label_width() - 4, kRow); }
  Rect value(float y) const { return Rect(x + label_width(), y + 1, width - label_width(), kRow - 2); }
};

void PropertyForm::draw(Gui& gui, Rect area, EditorSession& session, const Placed& placed, const Report& report) {
  GameObject* o = session.picked();
  if (!o) {
    gui.text(Rect(area.x + 8, area.y + 4, area.width - 16, kRow), "Nothing picked: click an object", theme::kDim);
    gui.text(Rect(area.x + 8, area.y + 4 + kRow, area.width - 16, kRow), "in the view, the hierarchy or the palette",
             theme::kDim);
    return;
  }
  if (o != shown_.get()) {
    // Another object's fields start from their top.
    shown_ = o;
    gui.scroll_to("form", 0, 0);
  }
  Context c{gui, session, report, area.x + 8, area.width - 18};
  // The object's name and switch stay in view above its scrolled fields.
  const float header_bottom = object_header(c, *o, area.y + 4);
  gui.fill(Rect(area.x, header_bottom - 2, area.width, 1), theme::kBorder);
  const Rect fields(area.x, header_bottom, area.width, area.y_max() - header_bottom);
  // The height comes from the previous frame, since this frame's rows are not laid out yet; a fold
  // or a longer list reaches the scroll range one frame later.
  const float offset = gui.begin_scroll("form", fields, content_height_);
  // Rows start higher by the scrolled amount: with fields.y at 100 and an offset of 40 the first
  // one sits at 62, partly above the visible area.
  float y = fields.y + 2 - offset;
  // The transform comes first: where it is placed, as the file has it.
  const Vec3 at = placed ? placed(*o) : o->transform().position();
  {
    gui.text(Rect(c.x, y, c.width, kRow), "Transform", theme::kAccent, TextAnchor::MiddleLeft, theme::kFont, true);
    y += kRow;
    // One variable serves the three rows because it is read only right after a widget returned
    // true, which means that widget has just filled it with a value of the type it was given.
    Value out;
    gui.text(c.label(y), "position", theme::kText);
    if (vector_widget(c, "form/position", c.value(y), Value(at), out)) session.move_to(*o, *out.get_if<Vec3>());
    y += kRow;
    gui.text(c.label(y), "rotation", theme::kText);
    if (vector_widget(c, "form/rotation", c.value(y), Value(o->transform().rotation()), out))
      session.set_rotation(*o, *out.get_if<Quat>());
    y += kRow;
    gui.text(c.label(y), "scale", theme::kText);
    if (vector_widget(c, "form/scale", c.value(y), Value(o->transform().local_scale()), out))
      session.set_scale(*o, *out.get_if<Vec3>());
    y += kRow + 4;
  }
  // Starts at 1, so the component at index 0 gets no header, switch or field rows of its own.
  for (std::size_t i = 1; i < o->components().size(); ++i) y = component_rows(c, *o->components()[i], i, y);
  // Adding the offset back makes the height independent of scrolling: 300 of rows from y 62 end at
  // 362, and 362 + 40 - 100 + 8 gives 310, the rows plus 2 above and 8 below.
  content_height_ = y + offset - fields.y + 8;
  gui.end_scroll();
}

// Returns the y below its three rows, which draw uses as the top of the scrolled area; a row added
// here moves the fields down by itself.
float PropertyForm::object_header(Context& c, GameObject& o, float y) {
  Gui& gui = c.gui;
  bool on = o.active_self();
  if (gui.checkbox("form/active", Rect(c.x, y + 1, 22, kRow - 2), on)) c.session.set_active(o, on);
  std::string name;
  if (gui.text_field("form/name", Rect(c.x + 24, y + 1, c.width - 24, kRow - 2), o.name(), name, "name")) {
    // A refused name leaves nothing to restore here: the field is given o.name() again in the next
    // frame.
    if (!c.session.rename(o, name)) c.report("A name cannot be empty or hold a '/'");
  }
  y += kRow + kGap;
  gui.text(Rect(c.x, y, c.width, kRow), Gui::fit(object_path(o), c.width), theme::kDim);
  y += kRow - 4;
  const auto& source = o.template_source();
  gui.text(Rect(c.x, y, c.width, kRow),
           Gui::fit(source && !source->key().empty() ? "copy of " + source->key() : "no template", c.width), theme::kDim);
  return y + kRow + 4;
}

float PropertyForm::component_rows(Context& c, Component& comp, std::size_t index, float y) {
  Gui& gui = c.gui;
  // The index tells apart two components of the same class. The key does not name the object, so a
  // fold carries over to the next picked object that has the same class at the same index.
  const std::string key = std::to_string(index) + ":" + comp.class_name();
  // Read before the button, so a click changes the set now while the arrow and the rows below
  // follow in the next frame.
  const bool folded = folded_.count(key) > 0;
  gui.fill(Rect(c.x - 4, y, c.width + 8, kRow), theme::kPanelDark, 3);
  if (gui.button("form/" + key + "/fold", Rect(c.x, y + 1, 18, kRow - 2), folded ? "▸" : "▾")) {
    if (folded) folded_.erase(key);
    else folded_.insert(key);
  }
  bool enabled = comp.enabled();
  if (gui.checkbox("form/" + key + "/enabled", Rect(c.x + 20, y + 1, 22, kRow - 2), enabled))
    c.session.set_enabled(comp, enabled);
  gui.text(Rect(c.x + 44, y, c.width - 44, kRow), comp.class_name(), enabled ? theme::kAccent : theme::kDim,
           TextAnchor::MiddleLeft, theme::kFont, true);
  y += kRow + kGap;
  if (folded) return y;
  // Ids grow by one part per level, as in form/1:Door/speed, and items or axes add their number;
  // they must stay distinct, as the open lists are remembered by them.
  for (const FieldInfo* f : comp.class_info().all_fields()) y = field_rows(c, comp, *f, "form/" + key + "/" + f->name, y);
  return y + 4;
}

// Draws one field and returns the y below it. It works on a copy of the value, and a change goes
// back whole through set_field, even when just one item of a list was edited.
float PropertyForm::field_rows(Context& c, Component& comp, const FieldInfo& f, const std::string& id, float y) {
  Gui& gui = c.gui;
  const Value value = f.get(comp);
  // A list whose element type is unknown skips this branch and ends up in value_widget's default
  // case, shown as text.
  if (f.type.type == ValueType::List && f.type.element) {
    // A list: its length and, unfolded, one row per item, with + and − at the end.
    const ValueList* items = value.get_if<ValueList>();
    // A value that holds no list counts as an empty one, which keeps the item loop and the −
    // button from reaching through a null pointer.
    const std::size_t n = items ? items->size() : 0;
    const bool open = lists_open_.count(id) > 0;
    if (gui.button(id + "/fold", Rect(c.x, y + 1, 16, kRow - 2), open ? "▾" : "▸")) {
      if (open) lists_open_.erase(id);
      else lists_open_.insert(id);
    }
    gui.text(Rect(c.x + 18, y, c.width - 18, kRow), f.name + " (" + std::to_string(n) + ")", theme::kText);
    y += kRow;
    if (!open) return y;
    for (std::size_t i = 0; i < n; ++i) {
      gui.text(Rect(c.x + 18, y, c.label_width() - 22, kRow), std::to_string(i), theme::kDim);
      Value out;
      // Items are passed no choices, so an Int or String item gets a text field even if the field
      // itself has a list of names.
      if (value_widget(c, id + "/" + std::to_string(i), c.value(y), *f.type.element, {}, (*items)[i], out)) {
        ValueList changed = *items;
        changed[i] = out;
        if (!c.session.set_field(comp, f.name, Value(changed))) c.report("The list " + f.name + " did not take that");
        // `items` still holds the list from before the edit, so drawing stops here; the remaining
        // items and the buttons come back in the next frame, read from the component again.
        return y + kRow;
      }
      y += kRow;
    }
    const float w = 28;
    if (gui.button(id + "/add", Rect(c.x + c.label_width(), y + 1, w, kRow - 2), "+")) {
      ValueList changed = items ? *items : ValueList{};
      // A new item repeats the last one, so [1, 4] becomes [1, 4, 4]; only an empty list needs
      // default_of.
      changed.push_back(changed.empty() ? default_of(*f.type.element) : changed.back());
      c.session.set_field(comp, f.name, Value(changed));
    }
    if (gui.button(id + "/remove", Rect(c.x + c.label_width() + w + 4, y + 1, w, kRow - 2), "−", n > 0)) {
      ValueList changed = *items;
      changed.pop_back();
      c.session.set_field(comp, f.name, Value(changed));
    }
    return y + kRow;
  }
  gui.text(c.label(y), Gui::fit(f.name, c.label_width() - 4), theme::kText);
  Value out;
  if (value_widget(c, id, c.value(y), f.type, f.choices, value, out)) {
    if (!c.session.set_field(comp, f.name, out)) c.report(comp.class_name() + "." + f.name + " did not take that value");
  }
  return y + kRow;
}

// Draws one text field per part and rebuilds the whole value from the part that was typed. `out`
// is written only when the result is true.
bool PropertyForm::vector_widget(Context& c, const std::string& id, Rect r, const Value& value, Value& out) {
  const std::vector<float> parts = parts_of(value);
  if (parts.empty()) return false;
  float x = r.x;
  bool changed = false;
  if (value.is<Color>()) {
    // A swatch of the colour before its four numbers.
    const Color col = value.get<Color>();
    // Alpha is set to 1 here so that a transparent colour can still be seen in the swatch.
    c.gui.fill(Rect(x, r.y + 1, 18, r.height - 2), Color(col.r, col.g, col.b, 1), 3);
    c.gui.frame(Rect(x, r.y + 1, 18, r.height - 2), theme::kBorder);
    x += 22;
  }
  // Equal cells with gaps of 2 between them: three parts in a width of 154 get (154 - 4) / 3 = 50
  // each, starting at 0, 52 and 104. For a colour, x has already moved past the swatch.
  const float w = (r.x_max() - x - 2 * float(parts.size() - 1)) / float(parts.size());
  for (std::size_t i = 0; i < parts.size(); ++i) {
    std::string typed;
    const Rect cell(x + float(i) * (w + 2), r.y, w, r.height);
    if (c.gui.text_field(id + "/" + std::to_string(i), cell, number_text(parts[i]), typed)) {
      auto v = parse_value(typed, ValueType::Float);
      if (!v) {
        c.report("\"" + typed + "\" is not a number");
        continue;
      }
      out = with_part(value, i, *v->as_float());
      changed = true;
    }
  }
  return changed;
}

// Offers the scene's fitting objects by path and turns the chosen path back into an object or one
// of its components. Choosing "none" counts as a change and gives an empty Value.
bool PropertyForm::reference_widget(Context& c, const std::string& id, Rect r, const TypeDesc& type, const Value& value,
                                    Value& out) {
  GameObject* target = value_to_object(value);
  const std::string caption = target ? target->name() : "none";
  Scene* scene = &c.session.scene();
  // The list is passed as a function, so the walk over the scene is left to the dropdown; the type
  // is captured by copy and does not depend on the caller's reference.
  auto items = [scene, type]() {
    std::vector<std::string> list{"none"};
    scene->for_each_object([&](GameObject& o) {
      bool fits = type.type == ValueType::Object;
      // An object field takes every object; for a component field one fitting component is enough,
      // and the loop stops there.
      for (std::size_t i = 0; !fits && i < o.components().size(); ++i)
        fits = type.component_fits && type.component_fits(o.components()[i].get());
      if (fits) list.push_back(object_path(o));
    });
    return list;
  };
  int index = 0;
  std::string item;
  if (!c.gui.dropdown(id, r, caption, items, index, item)) return false;
  if (item == "none") {
    out = Value{};
    return true;
  }
  GameObject* o = scene->find_path(item);
  if (!o) return false;
  if (type.type == ValueType::Object) {
    out = Value(o);
    return true;
  }
  // The first fitting component is taken, so with two that fit on one object the later one cannot
  // be chosen here.
  for (const auto& comp : o->components())
    if (type.component_fits && type.component_fits(comp.get())) {
      out = Value(comp.get());
      return true;
    }
  return false;
}

// Picks the widget by the declared type, not by what the value holds at the moment. False means no
// change or a refused text, and the caller then leaves the field as it is.
bool PropertyForm::value_widget(Context& c, const std::string& id, Rect r, const TypeDesc& type,
                                const std::vector<std::string>& choices, const Value& value, Value& out) {
  Gui& gui = c.gui;
  switch (type.type) {
    case ValueType::Bool: {
      bool b = value.as_bool().value_or(false);
      if (!gui.checkbox(id, Rect(r.x, r.y, 24, r.height), b)) return false;
      out = Value(b);
      return true;
    }
    case ValueType::Int:
    case ValueType::String:
      if (!choices.empty()) {
        // An enumeration: its names in a list.
        std::string caption = value.to_display();
        if (type.type == ValueType::Int) {
          // An Int enumeration stores the index of its name: with the choices Idle and Walk, 1
          // shows Walk. A missing or out-of-range number such as 5 keeps the plain display text as
          // its caption.
          const int i = value.as_int().value_or(-1);
          if (i >= 0 && i < int(choices.size())) caption = choices[size_t(i)];
        }
        int chosen = -1;
        if (!gui.dropdown(id, r, caption, choices, chosen)) return false;
        out = type.type == ValueType::Int ? Value(chosen) : Value(choices[size_t(chosen)]);
        return true;
      }
      // Without choices, an Int or String is typed as text like the types below.
      [[fallthrough]];
    case ValueType::Float:
    case ValueType::Double:
    case ValueType::Asset: {
      std::string typed;
      if (!gui.text_field(id, r, field_value_words(value), typed)) return false;
      std::string why;
      // The typed words are read according to the field's type; on failure `why` holds the reason,
      // which is reported here, so the caller has nothing more to say.
      auto v = field_value_from_words(c.session.engine(), type, typed, why);
      if (!v) {
        c.report(why);
        return false;
      }
      out = *v;
      return true;
    }
    case ValueType::Vec2:
    case ValueType::Vec3:
    case ValueType::Quat:
    case ValueType::Color: return vector_widget(c, id, r, value, out);
    case ValueType::Object:
    case ValueType::Component: return reference_widget(c, id, r, type, value, out);
    default:
      // Curves and values of any kind are shown, not edited here.
      gui.text(Rect(r.x + 4, r.y, r.width - 4, r.height), Gui::fit(value.to_display(), r.width - 4), theme::kDim);
      return false;
  }
}

}  // namespace engine::editor
