/*
 * Keeps a chosen index into a list of options and shows it in a caption, with a popup list drawn
 * straight into overlay vertices. The popup has no child objects: visible_items(), list_rect() and
 * item_rect() work out its geometry in screen pixels, y up, on each call, and both drawing and hit
 * testing use them, so the two agree. first_item_ maps a visible row to an option. Changes to the
 * options or the value go through refresh_shown_value() to keep the caption in step.
 */
#include "engine/ui/dropdown.h"

#include <algorithm>
#include <cmath>

#include "engine/core/game_object.h"
#include "engine/render/screen.h"
#include "engine/text/glyph_atlas.h"
#include "engine/ui/mesh.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/text.h"
#include "engine/ui/ui_system.h"

namespace engine {

namespace {
constexpr float kPadding = 4;  // canvas units around the items
constexpr float kGap = 2;

// Pixels per canvas unit, from the smaller axis so that uneven scaling does not inflate the list.
// The absolute value copes with mirrored axes, and the lower bound keeps the result positive.
float unit_of(const RectTransform& rt) {
  const ScreenFrame f = rt.screen_frame();
  return std::max(1e-4f, std::min(std::fabs(f.scale.x), std::fabs(f.scale.y)));
}
}  // namespace

// Out-of-range values are clamped: 7 among three options becomes 2. Setting the current value
// again rewrites the caption but runs no listeners. On a change, value and caption are both
// updated before listeners run, so they see the new state.
void Dropdown::set(int v, bool notify) {
  if (options.empty()) return;
  const int clamped = std::clamp(v, 0, int(options.size()) - 1);
  if (clamped == value_) {
    refresh_shown_value();
    return;
  }
  value_ = clamped;
  refresh_shown_value();
  if (notify) on_value_changed.invoke(*this, "on_value_changed", value_);
}

// Clamps the old index to the new list without notifying, even when the chosen index changes.
void Dropdown::set_options(std::vector<std::string> list) {
  options = std::move(list);
  value_ = options.empty() ? 0 : std::clamp(value_, 0, int(options.size()) - 1);
  refresh_shown_value();
}

void Dropdown::add_options(const std::vector<std::string>& list) {
  options.insert(options.end(), list.begin(), list.end());
  // Needed when the list was empty before: index 0 now has an option to show.
  refresh_shown_value();
}

void Dropdown::clear_options() {
  options.clear();
  value_ = 0;
  refresh_shown_value();
}

void Dropdown::refresh_shown_value() {
  Text* caption = caption_text.get();
  if (!caption) return;
  caption->set_text(value_ >= 0 && value_ < int(options.size()) ? options[size_t(value_)] : std::string());
}

// The chosen option is centred where the ends allow. With 20 options and 6 visible, value 10
// starts the list at 7, while value 19 would give 16 and is held to 14, the last full page.
void Dropdown::show() {
  if (expanded_ || options.empty() || !is_active_and_enabled() || !is_interactable()) return;
  expanded_ = true;
  hovered_item_ = -1;
  // Open with the chosen option in view.
  first_item_ = std::clamp(value_ - visible_items() / 2, 0, std::max(0, int(options.size()) - visible_items()));
  if (auto* ui = UiSystem::find(engine())) ui->open_popup(*this);
}

void Dropdown::hide() {
  if (!expanded_) return;
  // Cleared before the popup is closed, so a further hide() from inside that call would return at
  // once.
  expanded_ = false;
  if (auto* ui = UiSystem::find(engine())) ui->close_popup(*this);
}

bool Dropdown::on_pointer_click(const PointerEvent&) {
  if (!is_active_and_enabled() || !is_interactable()) return false;
  if (expanded_) hide();
  else show();
  return true;
}

// An item_height of zero or less takes the control's own height. The 4-pixel minimum also keeps
// the division in visible_items() away from zero.
float Dropdown::item_pixels() const {
  const RectTransform& rt = rect();
  const float h = item_height > 0 ? item_height * unit_of(rt) : rt.screen_rect().height;
  return std::max(4.0f, h);
}

// Uses the larger of the spaces below and above the control. On a 720-pixel screen with the
// control at y 300 to 340 and a unit of 1, room is 380 - 8 - 2 = 370, so nine 40-pixel rows fit.
// At least one row shows however tight the space, unless there are no options.
int Dropdown::visible_items() const {
  const Rect r = rect().screen_rect();
  const float pad = kPadding * unit_of(rect());
  const float room = std::max(r.y, float(Screen::of(engine()).height()) - r.y_max()) - 2 * pad - kGap;
  const int fit = std::max(1, int(room / item_pixels()));
  return std::min(int(options.size()), fit);
}

// Prefers to open below, and flips above only when the list would cross the bottom edge and fits
// there. Nine 40-pixel rows make h = 368; under a control at y 300 to 340 that starts at -70, so
// on a 720-pixel screen it goes to 342 instead. When neither side fits, it is pushed up to start
// at 0.
Rect Dropdown::list_rect() const {
  const Rect r = rect().screen_rect();
  const float pad = kPadding * unit_of(rect());
  const float h = float(visible_items()) * item_pixels() + 2 * pad;
  float y = r.y - kGap - h;
  if (y < 0 && r.y_max() + kGap + h <= float(Screen::of(engine()).height())) y = r.y_max() + kGap;
  return Rect(r.x, std::max(0.0f, y), r.width, h);
}

Rect Dropdown::item_rect(int visible_index) const {
  const Rect list = list_rect();
  const float pad = kPadding * unit_of(rect());
  const float item = item_pixels();
  // Row 0 is the topmost; y grows upwards, so later rows are subtracted from the top edge.
  return Rect(list.x + pad, list.y_max() - pad - float(visible_index + 1) * item, list.width - 2 * pad, item);
}

// Returns an index into the options, not a row number, and -1 over the padding or outside the
// list.
int Dropdown::item_at(Vec2 p) const {
  if (!expanded_) return -1;
  const int n = visible_items();
  for (int i = 0; i < n; ++i)
    if (item_rect(i).contains(p)) return first_item_ + i;
  return -1;
}

void Dropdown::choose_item(int index) {
  if (index < 0 || index >= int(options.size())) return;
  // The list closes before the value changes. An invalid index, such as the -1 from item_at(), has
  // already returned and leaves it open.
  hide();
  set_value(index);
}

// Positive steps move towards the first option. Steps are rounded to whole rows, so 0.4 does
// nothing, and the limit stops the list at its last full page.
void Dropdown::scroll_list(float steps) {
  const int limit = std::max(0, int(options.size()) - visible_items());
  first_item_ = std::clamp(first_item_ - int(std::lround(steps)), 0, limit);
}

void Dropdown::populate_list(std::vector<OverlayVertex>& out) {
  if (!expanded_) return;
  const float unit = unit_of(rect());
  const Rect list = list_rect();
  ui_mesh::soft_shadow(out, Rect(list.x, list.y - 3 * unit, list.width, list.height), 8 * unit, 14 * unit,
                       Color(0, 0, 0, 0.45f));
  ui_mesh::rounded(out, list, 8 * unit, ui_mesh::Paint::solid(list_color));
  ui_mesh::rounded_outline(out, list, 8 * unit, std::max(1.0f, unit), ui_mesh::Paint::solid(Color(1, 1, 1, 0.08f)));

  const OverlayImage* atlas = GlyphAtlas::instance().image().get();
  // Layouts are kept between calls and rebuilt when the texts, the scale or the atlas image
  // differ. A replaced atlas image matters because the quads hold texture coordinates computed for
  // the old one.
  if (laid_out_options_ != options || laid_out_unit_ != unit || laid_out_atlas_ != atlas ||
      item_layouts_.size() != options.size()) {
    item_layouts_.clear();
    TextLayoutSettings s;
    s.pixel_size = std::max(1, int(std::lround(float(item_font_size) * unit)));
    s.alignment = TextAnchor::MiddleLeft;
    s.wrap = false;
    const Rect first = item_rect(0);
    // Each text is laid out in a rectangle at the origin, and the row's position is added when
    // drawing, so scrolling needs no new layout.
    for (const auto& o : options)
      item_layouts_.push_back(layout_text(decode_utf8(o), Rect(0, 0, first.width - first.height, first.height), s));
    laid_out_options_ = options;
    laid_out_unit_ = unit;
    laid_out_atlas_ = GlyphAtlas::instance().image().get();
  }
  const int n = visible_items();
  for (int i = 0; i < n; ++i) {
    const int index = first_item_ + i;
    // set_options() does not move first_item_, so a list shortened while scrolled could otherwise
    // index past its end.
    if (index >= int(options.size())) break;
    const Rect r = item_rect(i);
    if (index == hovered_item_) ui_mesh::rounded(out, r, 5 * unit, ui_mesh::Paint::solid(highlight_color));
    if (index == value_) {
      const float icon = r.height * 0.5f;
      ui_mesh::icon(out, ui_mesh::Icon::Check, Rect(r.x_max() - icon - 8 * unit, r.y + (r.height - icon) * 0.5f, icon, icon),
                    item_text_color);
    }
    // Rounds the text origin to whole pixels, so glyphs keep their alignment to the pixel grid
    // when the row lies at a fraction.
    const Vec2 origin{std::floor(r.x + 10 * unit + 0.5f), std::floor(r.y + 0.5f)};
    for (const GlyphQuad& q : item_layouts_[size_t(index)].quads) {
      Rect a = q.area;
      a.x += origin.x;
      a.y += origin.y;
      ui_mesh::quad(out, a, q.uv, ui_mesh::Paint::solid(item_text_color));
    }
  }
}

void Dropdown::on_enable() {
  Selectable::on_enable();
  // The value may have been stored unchecked by set_stored_value(), so it is brought into range
  // here, without notifying.
  if (!options.empty()) value_ = std::clamp(value_, 0, int(options.size()) - 1);
  refresh_shown_value();
}

void Dropdown::on_disable() {
  // Closes the popup first, so that a disabled dropdown does not leave its list open.
  hide();
  Selectable::on_disable();
}

// Until the component is live the number is kept as given, with no clamping, caption update or
// event; on_enable() puts it in range later.
void Dropdown::set_stored_value(int v) {
  if (live()) set_value(v);
  else value_ = v;
}

void Dropdown::describe(ClassBuilder<Dropdown>& c) {
  c.field("caption_text", &Dropdown::caption_text)
      .field("options", &Dropdown::options)
      .property("value", &Dropdown::stored_value, &Dropdown::set_stored_value)
      .property("on_value_changed", &Dropdown::calls, &Dropdown::set_calls)
      .field("item_font_size", &Dropdown::item_font_size)
      .field("item_height", &Dropdown::item_height)
      .field("list_color", &Dropdown::list_color)
      .field("item_text_color", &Dropdown::item_text_color)
      .field("highlight_color", &Dropdown::highlight_color)
      .op("set_value", &Dropdown::set_value)
      .op("show", &Dropdown::show)
      .op("hide", &Dropdown::hide);
}

}  // namespace engine
