/*
 * Builds widget object trees in code. The make functions create objects through make_widget, add
 * graphics with add_image or make_text, lay out the inner parts with place or stretch, then add
 * the control component and give it handles to those parts. They return the component, not the
 * object, and leave the widget's own rectangle for the caller to place, except for the backdrop,
 * which fills its parent. Colours come mostly from the one shared theme.
 */
#include "engine/ui/builders.h"

#include "engine/core/game_object.h"
#include "engine/core/scene.h"
#include "engine/ui/button.h"
#include "engine/ui/canvas.h"
#include "engine/ui/dropdown.h"
#include "engine/ui/image.h"
#include "engine/ui/input_field.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/scroll_rect.h"
#include "engine/ui/scrollbar.h"
#include "engine/ui/slider.h"
#include "engine/ui/text.h"
#include "engine/ui/toggle.h"
#include "engine/ui/ui_system.h"

namespace engine::ui {

// The theme is built on the first call and is the same constant object afterwards, so references
// to it stay valid.
const Theme& theme() {
  static const Theme t;
  return t;
}

// The size is a delta on top of the span between the anchors: with equal anchors it is the size
// itself, with anchors apart a negative value leaves a margin.
void place(GameObject& widget, Vec2 anchor_min, Vec2 anchor_max, Vec2 pivot, Vec2 position, Vec2 size) {
  RectTransform& rt = RectTransform::ensure(widget);
  rt.set_anchors(anchor_min, anchor_max);
  rt.set_pivot(pivot);
  rt.set_size_delta(size);
  rt.set_anchored_position(position);
}

void place_at(GameObject& widget, Vec2 anchor, Vec2 position, Vec2 size) {
  place(widget, anchor, anchor, {0.5f, 0.5f}, position, size);
}

// An inset of 4 gives a size delta of -8, which the centred pivot splits into 4 units on each
// side.
void stretch(GameObject& widget, float inset) {
  place(widget, {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {-2 * inset, -2 * inset});
}

// Registers the UI classes first, so callers need no setup of their own. The parent must belong to
// a scene, as its scene is used unchecked.
GameObject* make_widget(GameObject& parent, const std::string& name) {
  register_ui_classes();
  GameObject* o = parent.scene()->create_object(name, &parent);
  RectTransform::ensure(*o);
  return o;
}

GameObject* make_canvas(Scene& scene, const std::string& name, Vec2 reference_resolution) {
  register_ui_classes();
  GameObject* o = scene.create_object(name);
  RectTransform::ensure(*o);
  Canvas* c = o->add_component<Canvas>();
  // Set after the component is added, so code that runs during add_component sees the default
  // resolution.
  c->reference_resolution = reference_resolution;
  return o;
}

namespace {

// Equal colours switch the gradient off and give a flat fill. The raycast setting is left alone,
// so purely decorative images need it turned off by the caller.
Image* add_image(GameObject& o, Color top, Color bottom, Image::Shape shape, float radius) {
  Image* img = o.add_component<Image>();
  img->set_color(top);
  img->gradient = !(top == bottom);
  img->gradient_color = bottom;
  img->shape = shape;
  img->corner_radius = radius;
  return img;
}

}  // namespace

Image* make_backdrop(GameObject& canvas) {
  GameObject* o = make_widget(canvas, "Backdrop");
  stretch(*o);
  Image* img = add_image(*o, theme().backdrop_top, theme().backdrop_bottom, Image::Shape::Rectangle, 0);
  // Keeps the full-screen image from taking pointer hits.
  img->set_raycast_target(false);
  return img;
}

Image* make_panel(GameObject& parent, const std::string& name) {
  GameObject* o = make_widget(parent, name);
  Image* img = add_image(*o, theme().panel_top, theme().panel_bottom, Image::Shape::Rounded, theme().panel_radius);
  img->outline_width = 1;
  img->outline_color = theme().panel_outline;
  img->shadow_size = 28;
  img->shadow_offset = {0, -8};
  img->shadow_color = theme().shadow;
  return img;
}

Text* make_text(GameObject& parent, const std::string& name, const std::string& text, int size, TextAnchor alignment,
                bool bold) {
  GameObject* o = make_widget(parent, name);
  Text* t = o->add_component<Text>();
  t->set_text(text);
  t->font_size = size;
  t->alignment = alignment;
  t->bold = bold;
  t->set_color(theme().text);
  // Labels let the pointer through, so a click on a button's text reaches the button behind it.
  t->set_raycast_target(false);
  return t;
}

Button* make_button(GameObject& parent, const std::string& name, const std::string& label, bool accent) {
  GameObject* o = make_widget(parent, name);
  const Theme& th = theme();
  Image* img = add_image(*o, accent ? th.accent_top : th.secondary_top, accent ? th.accent_bottom : th.secondary_bottom,
                         Image::Shape::Rounded, th.control_radius);
  img->shadow_size = 10;
  img->shadow_offset = {0, -3};
  img->shadow_color = Color(0, 0, 0, 0.35f);
  img->outline_width = 1;
  img->outline_color = Color(1, 1, 1, accent ? 0.18f : 0.08f);
  Button* b = o->add_component<Button>();
  // The background image, not the label, becomes the graphic that the control acts on.
  b->target_graphic = Handle<Graphic>(img);
  Text* t = make_text(*o, "Text", label, th.label_size, TextAnchor::MiddleCenter, true);
  stretch(t->game_object(), 4);
  t->shadow_color = Color(0, 0, 0, 0.35f);
  return b;
}

// The fill and the handle each sit in an area of their own, so that their anchors can be expressed
// as fractions of that area.
Slider* make_slider(GameObject& parent, const std::string& name, float min, float max, float value, bool whole) {
  const Theme& th = theme();
  GameObject* o = make_widget(parent, name);
  // The track takes the pointer; the fill and handle show the value.
  GameObject* background = make_widget(*o, "Background");
  place(*background, {0, 0.5f}, {1, 0.5f}, {0.5f, 0.5f}, {0, 0}, {0, 10});
  Image* track = add_image(*background, th.field, th.field, Image::Shape::Pill, 0);
  track->outline_width = 1;
  track->outline_color = Color(1, 1, 1, 0.06f);

  GameObject* fill_area = make_widget(*o, "Fill Area");
  // The same 10-unit band as the track, so the fill lies exactly over it.
  place(*fill_area, {0, 0.5f}, {1, 0.5f}, {0.5f, 0.5f}, {0, 0}, {0, 10});
  GameObject* fill = make_widget(*fill_area, "Fill");
  // Starts with no width, both horizontal anchors being at the left edge; the slider receives this
  // rectangle as fill_rect below.
  place(*fill, {0, 0}, {0, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0});
  add_image(*fill, th.accent_top, th.accent_bottom, Image::Shape::Pill, 0)->set_raycast_target(false);

  // The area is 22 units narrower than the slider, 11 at each end. The 24-unit handle centred on
  // an end of it therefore sticks out by just 1 unit.
  GameObject* handle_area = make_widget(*o, "Handle Slide Area");
  // No height of its own: the handle keeps its size whatever the slider's height.
  place(*handle_area, {0, 0.5f}, {1, 0.5f}, {0.5f, 0.5f}, {0, 0}, {-22, 0});
  GameObject* handle = make_widget(*handle_area, "Handle");
  place(*handle, {0, 0.5f}, {0, 0.5f}, {0.5f, 0.5f}, {0, 0}, {24, 24});
  Image* knob = add_image(*handle, th.handle, Color(0.82f, 0.85f, 0.92f, 1), Image::Shape::Pill, 0);
  knob->shadow_size = 8;
  knob->shadow_offset = {0, -2};
  knob->shadow_color = Color(0, 0, 0, 0.45f);

  Slider* s = o->add_component<Slider>();
  s->fill_rect = Handle<RectTransform>(RectTransform::of(*fill));
  s->handle_rect = Handle<RectTransform>(RectTransform::of(*handle));
  s->target_graphic = Handle<Graphic>(knob);
  // Range and whole-number mode come before the value, so that the value meets its final limits
  // and not the defaults. Setting it without notifying keeps listeners quiet during building.
  s->set_min_value(min);
  s->set_max_value(max);
  s->set_whole_numbers(whole);
  s->set_value_without_notify(value);
  // A full-size hit area: the track alone is thin.
  Image* hit = o->add_component<Image>();
  hit->set_color(Color(1, 1, 1, 0.001f));
  return s;
}

Toggle* make_toggle(GameObject& parent, const std::string& name, const std::string& label, bool on, ToggleGroup* group) {
  const Theme& th = theme();
  GameObject* o = make_widget(parent, name);
  GameObject* box = make_widget(*o, "Background");
  // Anchor and pivot are both at the left middle, so the 28-unit box is flush with the left edge
  // whatever the widget's height.
  place(*box, {0, 0.5f}, {0, 0.5f}, {0, 0.5f}, {0, 0}, {28, 28});
  Image* frame = add_image(*box, th.field, th.field, Image::Shape::Rounded, 7);
  frame->outline_width = 1.5f;
  frame->outline_color = th.field_outline;
  GameObject* check = make_widget(*box, "Checkmark");
  // Leaves a mark of 22 units inside the 28-unit box.
  stretch(*check, 3);
  Image* mark = add_image(*check, th.accent_top, th.accent_top, Image::Shape::Check, 0);
  mark->set_raycast_target(false);
  Text* t = make_text(*o, "Label", label, th.label_size, TextAnchor::MiddleLeft);
  // Shifting by 20 and narrowing by 40 moves just the left edge: in a toggle 200 wide the label
  // runs from 40 to 200, 12 units clear of the box.
  place(t->game_object(), {0, 0}, {1, 1}, {0.5f, 0.5f}, {20, 0}, {-40, 0});
  t->set_color(th.text);

  Toggle* toggle = o->add_component<Toggle>();
  toggle->target_graphic = Handle<Graphic>(frame);
  toggle->graphic = Handle<Graphic>(mark);
  toggle->set_is_on_without_notify(on);
  // Without a group the toggle stands alone. The state is already set when it joins one.
  if (group) toggle->set_group(Handle<ToggleGroup>(group));
  Image* hit = o->add_component<Image>();
  hit->set_color(Color(1, 1, 1, 0.001f));
  // The mark is shown or hidden through its tint's alpha, set here so that it matches the starting
  // state.
  mark->set_tint(Color(1, 1, 1, on ? 1.0f : 0.0f));
  return toggle;
}

Dropdown* make_dropdown(GameObject& parent, const std::string& name, const std::vector<std::string>& options) {
  const Theme& th = theme();
  GameObject* o = make_widget(parent, name);
  Image* field = add_image(*o, th.field, th.field, Image::Shape::Rounded, th.control_radius);
  field->outline_width = 1.5f;
  field->outline_color = th.field_outline;
  Text* caption = make_text(*o, "Label", "", th.label_size, TextAnchor::MiddleLeft);
  // In a dropdown 200 wide the caption runs from 10 to 166, and the arrow from 170 to 190, so long
  // captions have their own space.
  place(caption->game_object(), {0, 0}, {1, 1}, {0.5f, 0.5f}, {-12, 0}, {-44, 0});
  GameObject* arrow = make_widget(*o, "Arrow");
  place(*arrow, {1, 0.5f}, {1, 0.5f}, {0.5f, 0.5f}, {-20, 0}, {20, 20});
  add_image(*arrow, th.text_dim, th.text_dim, Image::Shape::ArrowDown, 0)->set_raycast_target(false);

  Dropdown* d = o->add_component<Dropdown>();
  d->target_graphic = Handle<Graphic>(field);
  d->caption_text = Handle<Text>(caption);
  d->item_font_size = th.label_size;
  // Comes after caption_text is wired, so the caption is already known when the options arrive.
  d->set_options(options);
  return d;
}

InputField* make_input_field(GameObject& parent, const std::string& name, const std::string& placeholder) {
  const Theme& th = theme();
  GameObject* o = make_widget(parent, name);
  Image* field = add_image(*o, th.field, th.field, Image::Shape::Rounded, th.control_radius);
  field->outline_width = 1.5f;
  field->outline_color = th.field_outline;
  Text* hint = make_text(*o, "Placeholder", placeholder, th.label_size, TextAnchor::MiddleLeft);
  place(hint->game_object(), {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {-28, 0});
  hint->set_color(th.placeholder);
  Text* text = make_text(*o, "Text", "", th.label_size, TextAnchor::MiddleLeft);
  // The same rectangle as the placeholder, 14 units in from each side, so typed text begins where
  // the hint did.
  place(text->game_object(), {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {-28, 0});

  InputField* f = o->add_component<InputField>();
  f->target_graphic = Handle<Graphic>(field);
  f->text_component = Handle<Text>(text);
  f->placeholder = Handle<Graphic>(hint);
  // Keeps the entry on one line; clipping then stops text longer than the field from drawing past
  // its edges.
  text->wrap = false;
  text->set_clips_to_rect(true);
  return f;
}

Scrollbar* make_scrollbar(GameObject& parent, const std::string& name, bool vertical) {
  const Theme& th = theme();
  GameObject* o = make_widget(parent, name);
  add_image(*o, Color(0, 0, 0, 0.25f), Color(0, 0, 0, 0.25f), Image::Shape::Pill, 0);
  GameObject* area = make_widget(*o, "Sliding Area");
  stretch(*area, 2);
  GameObject* handle = make_widget(*area, "Handle");
  // The handle starts out filling the sliding area; the bar receives it as handle_rect below.
  place(*handle, {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0});
  Image* knob = add_image(*handle, th.secondary_top, th.secondary_bottom, Image::Shape::Pill, 0);
  // Replaces the theme colour given just above. The gradient must go off too, or the lower colour
  // would still be the theme's.
  knob->set_color(Color(0.55f, 0.62f, 0.75f, 0.9f));
  knob->gradient = false;
  Scrollbar* bar = o->add_component<Scrollbar>();
  bar->handle_rect = Handle<RectTransform>(RectTransform::of(*handle));
  bar->target_graphic = Handle<Graphic>(knob);
  bar->direction = vertical ? SlideDirection::BottomToTop : SlideDirection::LeftToRight;
  // A starting size, set once handle_rect is in place.
  bar->set_size(0.3f);
  return bar;
}

// The viewport and the bars are siblings, with the content inside the viewport, so scrolling the
// content leaves the bars where they are.
ScrollRect* make_scroll_view(GameObject& parent, const std::string& name, bool horizontal, bool vertical) {
  GameObject* o = make_widget(parent, name);
  add_image(*o, Color(0, 0, 0, 0.2f), Color(0, 0, 0, 0.2f), Image::Shape::Rounded, theme().control_radius);
  GameObject* viewport = make_widget(*o, "Viewport");
  // Keeps 4 units free on each side, or 18 on a side with a bar. In a view 300 wide with a
  // vertical bar, the viewport runs from 4 to 282 and the bar from 284 to 296.
  place(*viewport, {0, 0}, {1, 1}, {0, 1}, {4, -4}, {vertical ? -22.0f : -8.0f, horizontal ? -22.0f : -8.0f});
  // The mask is on the viewport and not on the outer object, so it clips the content but not the
  // bars.
  viewport->add_component<RectMask>();
  // Without horizontal scrolling the content stretches to the viewport's width; with it, the width
  // starts at 1000. Either way the height starts at 600, and callers resize it to suit what they
  // put in.
  GameObject* content = make_widget(*viewport, "Content");
  // Content grows from the top-left corner.
  place(*content, {0, 1}, {horizontal ? 0.0f : 1.0f, 1}, {0, 1}, {0, 0}, {horizontal ? 1000.0f : 0.0f, 600});
  ScrollRect* sr = o->add_component<ScrollRect>();
  sr->content = Handle<RectTransform>(RectTransform::of(*content));
  sr->viewport = Handle<RectTransform>(RectTransform::of(*viewport));
  sr->horizontal = horizontal;
  sr->vertical = vertical;
  if (horizontal) {
    Scrollbar* bar = make_scrollbar(*o, "Scrollbar Horizontal", false);
    // With both bars present each is shortened by 26 instead of 8, so they don't overlap in the
    // bottom-right corner.
    place(bar->game_object(), {0, 0}, {1, 0}, {0, 0}, {4, 4}, {vertical ? -26.0f : -8.0f, 12});
    sr->set_horizontal_scrollbar(Handle<Scrollbar>(bar));
  }
  if (vertical) {
    Scrollbar* bar = make_scrollbar(*o, "Scrollbar Vertical", true);
    place(bar->game_object(), {1, 0}, {1, 1}, {1, 1}, {-4, -4}, {12, horizontal ? -26.0f : -8.0f});
    sr->set_vertical_scrollbar(Handle<Scrollbar>(bar));
  }
  return sr;
}

}  // namespace engine::ui
